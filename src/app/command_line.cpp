// The command line of o1tables.  Each option may stand once; the three
// answers go together, so that a run either asks all its questions or none.
#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

const char *const usage = "usage: o1tables [--tight] [--h0 X --hmax Y --loss Z] [--dir DIR]\n";

const char *const help_text =
    "       o1tables --help | --version\n"
    "\n"
    "Plans and writes the tables of O1.res, for drawing x in [-1,1[ with the\n"
    "density exp(H.x-H) at any field value H from H0 up to H_max; the plan goes\n"
    "to temp1.tmp and temp2.tmp on the way.  Without --h0, --hmax and --loss the\n"
    "program asks H0, H_max and the loss on the console, and asks for a\n"
    "confirmation before it builds the tables.\n"
    "\n"
    "  --h0 X      answers H0, the smallest field value\n"
    "  --hmax Y    answers H_max, the largest field value\n"
    "  --loss Z    answers the % of losses to accept\n"
    "              (the three go together; with them no question waits for\n"
    "              an answer and the tables are built without a confirmation)\n"
    "  --tight     plans tight tables: every field value keeps the loss\n"
    "  --dir DIR   works in the directory DIR, made if missing (by default in\n"
    "              the current directory); one run at a time in a directory\n"
    "  --help      prints this help and ends\n"
    "  --version   prints the version and ends\n"
    "\n"
    "Exit status: 0 when the tables are written, 1 when the run fails, 2 for a\n"
    "fault in the command line.\n";

// A fault of the command line: the one line, the usage, status 2.
[[noreturn]] void command_line_fault(const std::string &fault)
{
    std::fprintf(stderr, "o1tables: %s\n%s", fault.c_str(), usage);
    std::exit(2);
}

[[noreturn]] void print_and_end(const char *text)
{
    std::fputs(text, stdout);
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}

} // namespace

command_line read_command_line(int argc, char **argv)
{
    command_line options;
    bool seen_tight = false;
    bool seen_dir = false;
    given_answer *answers[3] = {&options.answers.H0, &options.answers.H_max, &options.answers.loss};
    const char *const answer_options[3] = {"--h0", "--hmax", "--loss"};
    bool seen_answer[3] = {false, false, false};

    for (int i = 1; i < argc; i++) {
        std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            print_and_end(help_text);
        }
        if (option == "--version")
            print_and_end("o1tables " O1TABLES_VERSION "\n");
        if (option == "--tight") {
            if (seen_tight)
                command_line_fault("--tight is given twice");
            seen_tight = true;
            options.tight = true;
            continue;
        }
        int answer = -1;
        for (int a = 0; a < 3; a++)
            if (option == answer_options[a])
                answer = a;
        if (answer < 0 && option != "--dir")
            command_line_fault("unknown option " + std::string(option));
        bool &seen = answer < 0 ? seen_dir : seen_answer[answer];
        if (seen)
            command_line_fault(std::string(option) + " is given twice");
        seen = true;
        if (i + 1 == argc)
            command_line_fault(std::string(option) + " needs a value");
        std::string value = argv[++i];
        if (answer < 0) {
            if (value.empty())
                command_line_fault("--dir needs a directory name");
            options.dir = value;
        } else {
            if (!real_from_text(value, &answers[answer]->value))
                command_line_fault(std::string(option) + " \"" + value + "\" is not a number");
            answers[answer]->text = value;
        }
    }

    int given = seen_answer[0] + seen_answer[1] + seen_answer[2];
    if (given > 0 && given < 3) {
        for (int a = 0; a < 3; a++)
            if (!seen_answer[a])
                command_line_fault(std::string("--h0, --hmax and --loss go together: ") + answer_options[a] +
                                   " is missing");
    }
    options.answers_given = given == 3;
    return options;
}
