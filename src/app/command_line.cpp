// The command line of o1tables.  Each option may stand once; the three
// answers go together, so that a run either asks all its questions or none.
#include "command_line.h"
#include "kinds/kinds.h"
#include "options/options.h"

#include <array>
#include <string>
#include <string_view>

#ifndef O1TABLES_VERSION
#error "O1TABLES_VERSION must be defined (the package version, from the build)"
#endif

namespace {

// The help, with a line for every kind of table.
std::string help_text()
{
    std::string kinds;
    for (const table_kind *kind : every_kind()) {
        std::string name = kind->name;
        // The name is padded to eight columns so that the summaries line up: a name of five
        // letters gets three spaces. One of eight letters or more still gets a single space, so it
        // never runs into its summary.
        kinds += "                       " + name + std::string(name.size() < 8 ? 8 - name.size() : 1, ' ') +
                 kind->summary + "\n";
    }
    // The default is named from the front of every_kind(), while command_line starts with
    // plain_kind. The list must therefore not be empty and must keep plain_kind first for this
    // text to stay true.
    return "\n"
           "Plans and writes the tables of O1.res, for drawing x in [-1,1[ with the\n"
           "density exp(H.x-H) at any field value H from H0 up to H_max; the plan goes\n"
           "to temp1.tmp and temp2.tmp on the way.  Without --h0, --hmax and --loss the\n"
           "program asks H0, H_max and the loss on the console, and asks for a\n"
           "confirmation before it builds the tables.\n"
           "\n"
           "Options:\n"
           "      --h0=X         answers H0, the smallest field value\n"
           "      --hmax=Y       answers H_max, the largest field value\n"
           "      --loss=Z       answers the % of losses to accept\n"
           "                     (the three go together; with them no question waits\n"
           "                     for an answer and the tables are built without a\n"
           "                     confirmation)\n"
           "      --kind=NAME    plans tables of the kind NAME (" +
           std::string(every_kind().front()->name) + " by default):\n" +
           kinds +
           "      --tight        plans tight tables: every field value keeps the loss\n"
           "                     (the same as --kind=tight)\n"
           "      --dir=DIR      works in the directory DIR, made if missing (by\n"
           "                     default in the current directory); one run at a time\n"
           "                     in a directory\n" O1OPTIONS_HELP_AND_VERSION
           "\n"
           "A value follows its option as --h0=X or as --h0 X; a long option may be\n"
           "shortened to any prefix that names it alone; -- ends the options.\n"
           "\n"
           "Exit status:\n"
           "  0 when the tables are written, 1 when the run fails (the reason is on\n"
           "  the error stream), 2 for a fault in the command line.\n";
}

const o1options::program &o1tables_program()
{
    // Both statics are built on the first call and last until exit, so the returned reference
    // stays valid. The help comes first because the program is built from it.
    static const std::string help = help_text();
    static const o1options::program program = {
        "o1tables",
        "o1tables [--kind=NAME | --tight] [--h0=X --hmax=Y --loss=Z] [--dir=DIR]\no1tables --help | --version", help,
        O1TABLES_VERSION};
    return program;
}

// The last field is true for an option that takes a value. An option added here also needs its own
// branch in read_command_line: without one it would share the seen flag of dir and reach the
// number branch with answer at -1, outside the answers array.
const std::array<o1options::option, 6> o1tables_options = {{
    {"kind", 0, true},
    {"tight", 0, false},
    {"h0", 0, true},
    {"hmax", 0, true},
    {"loss", 0, true},
    {"dir", 0, true},
}};

// Works on a copy that keeps whatever was read before the fault, so a caller must test what before
// using any other field.
command_line refused(command_line options, std::string fault)
{
    options.what = command_line::outcome::fault;
    options.fault = std::move(fault);
    return options;
}

// A refusal of the dialog, without its "!!! ".
std::string without_marks(const std::string &refusal)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. A text without the marks passes unchanged.
    return refusal.rfind("!!! ", 0) == 0 ? refusal.substr(4) : refusal;
}

} // namespace

command_line read_command_line(int argc, char **argv)
{
    command_line options;
    o1options::reading words = o1options::read_words(o1tables_options, argc, argv);
    if (words.what != command_line::outcome::proceed) {
        options.what = words.what;
        options.fault = words.fault;
        return options;
    }
    if (!words.operands.empty())
        return refused(options, "unexpected argument " + words.operands.front() + " (o1tables takes options only)");

    // The arrays here share one index: 0 for H0, 1 for H_max, 2 for the loss. The pointers lead
    // into options, so a value stored through them is already in the result.
    given_answer *answers[3] = {&options.answers.H0, &options.answers.H_max, &options.answers.loss};
    const char *const answer_names[3] = {"h0", "hmax", "loss"};
    bool seen_answer[3] = {false, false, false};
    bool seen_kind = false;
    bool seen_tight = false;
    bool seen_dir = false;
    for (const auto &[name, value] : words.options) {
        int answer = -1;
        for (int a = 0; a < 3; a++)
            if (name == answer_names[a])
                answer = a;
        // A reference, so that setting seen below marks the flag of this very option for the next
        // round.
        bool &seen = answer >= 0        ? seen_answer[answer]
                     : name == "kind"  ? seen_kind
                     : name == "tight" ? seen_tight
                                       : seen_dir;
        if (seen)
            return refused(options, "--" + name + " is given twice");
        seen = true;
        // Tested once the new flag is set, so either order is caught, and so is --kind=tight
        // beside --tight.
        if (seen_kind && seen_tight)
            return refused(options, "--tight is --kind=tight: give one of them");
        if (name == "tight") {
            options.kind = &tight_kind;
        } else if (name == "kind") {
            options.kind = kind_named(value);
            if (options.kind == nullptr)
                return refused(options, "--kind \"" + value + "\" is no kind of table (--help lists them)");
        } else if (name == "dir") {
            // An empty dir stands for the current directory, so an empty value would otherwise
            // pass as if --dir had not been given.
            if (value.empty())
                return refused(options, "--dir needs a directory name");
            options.dir = value;
        } else {
            // The number is stored for the checks below; the text keeps the user's own spelling
            // for their messages.
            if (!o1options::real_from_word(value, answers[answer]->value))
                return refused(options, "--" + name + " \"" + value + "\" is not a number");
            answers[answer]->text = value;
        }
    }

    // The flags add up as 0 or 1. With only --hmax and --loss the sum is 2, and the loop names h0,
    // the first one missing.
    int given = seen_answer[0] + seen_answer[1] + seen_answer[2];
    if (given > 0 && given < 3) {
        for (int a = 0; a < 3; a++)
            if (!seen_answer[a])
                return refused(options, std::string("--h0, --hmax and --loss go together: --") + answer_names[a] +
                                            " is missing");
    }
    options.answers_given = given == 3;
    if (options.answers_given) {
        // The dialog's own judgement, before any directory is made or entered.
        int a = 0;
        // Each check runs only if the one before found nothing, since H_max is judged against an
        // H0 that has passed. The index a follows along, so the message names the answer that was
        // refused.
        std::string refusal = h0_refusal(options.answers.H0.value);
        if (refusal.empty()) {
            a = 1;
            // Adding 0.0 turns an H0 of -0 into +0 and leaves every other value as it is.
            refusal = h_max_refusal(options.answers.H_max.value, options.answers.H0.value + 0.0);
        }
        if (refusal.empty()) {
            a = 2;
            // The loss is judged for the chosen kind, which is settled only after the loop, as
            // --kind may follow --loss on the line.
            refusal = loss_refusal(options.answers.loss.value, *options.kind);
        }
        if (!refusal.empty())
            return refused(options, "--" + std::string(answer_names[a]) + " " + answers[a]->text + ": " +
                                        without_marks(refusal));
    }
    return options;
}

int answer_command_line(const command_line &options)
{
    o1options::reading answer;
    answer.what = options.what;
    answer.fault = options.fault;
    return o1options::answer(o1tables_program(), answer);
}
