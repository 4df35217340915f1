// The command line: --help and --version, the answers as options against
// the same answers in the dialog, the working directory, and the faults of
// a command line, each refused before any file is touched.
#include "faults/dialog_texts.h"
#include "kinds/kinds.h"
#include "o1tables/sampler.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string data_dir = O1_TEST_DATA;

const std::string readme = O1_SOURCE_DIR "/README.md";

// The program's own texts, as it prints them.
struct own_texts {
    std::string help, version;
    // What follows the line of a fault: the synopsis and the pointer to --help.
    std::string usage;
};

struct scratch_run {
    program_run run;
    scratch_run(const std::string &input, const std::string &args) : run(run_program_in(make_scratch(), input, args))
    {
    }
    ~scratch_run() { remove_scratch(run.dir); }
};

} // namespace

namespace {

own_texts read_own_texts()
{
    own_texts t;
    scratch_run help("", "--help"), version("", "--version");
    t.help = help.run.out;
    t.version = version.run.out;
    std::size_t blank = t.help.find("\n\n");
    t.usage = t.help.substr(0, blank == std::string::npos ? 0 : blank + 1) + "(o1tables --help tells more)\n";
    return t;
}

const own_texts &texts()
{
    static const own_texts t = read_own_texts();
    return t;
}

} // namespace

TEST(CommandLine, HelpAndVersion)
{
    const own_texts &t = texts();
    // The help: the synopsis, the options with their short forms, the exit
    // statuses and where to report problems.
    EXPECT_EQ(t.help.rfind("Usage: o1tables [--kind=NAME | --tight] [--h0=X --hmax=Y --loss=Z] [--dir=DIR]\n"
                           "  or:  o1tables --help | --version\n\n",
                           0),
              0u)
        << t.help;
    EXPECT_EQ(listed_options(t.help),
              (std::vector<std::string>{"--h0", "--hmax", "--loss", "--kind", "--tight", "--dir", "--help", "--version"}));
    // Every kind of table has its line under --kind, by its name.
    for (const table_kind *kind : every_kind())
        EXPECT_NE(t.help.find("\n                       " + std::string(kind->name) + " "), std::string::npos)
            << kind->name;
    for (const char *line : {"\n  -h, --help ", "\n  -V, --version ", "\nExit status:\n", "\nReport bugs to "})
        EXPECT_NE(t.help.find(line), std::string::npos) << line;
    // The README's table of options lists every option of the help.
    std::string text = read_file(readme);
    std::size_t from = text.find("\n## Options\n");
    ASSERT_NE(from, std::string::npos);
    std::string options_table = text.substr(from, text.find("\n## ", from + 1) - from);
    for (const std::string &option : listed_options(t.help))
        EXPECT_NE(options_table.find("`" + option), std::string::npos) << option << " is not in the README";

    // Wherever they stand, before any fault later on the line; long names
    // shortened to what names one option alone.
    for (const char *args : {"--help", "-h", "--tight --help", "--help --h0 abc", "--h0 abc --help", "--he",
                             "--hmax=2 -h --foo"}) {
        scratch_run r("", args);
        EXPECT_EQ(r.run.status, 0) << args;
        EXPECT_EQ(r.run.out, t.help) << args;
        EXPECT_EQ(r.run.err, "") << args;
        EXPECT_TRUE(names_in(r.run.dir).empty()) << args;
    }
    for (const char *args : {"--version", "-V", "--vers", "--tight -V"}) {
        scratch_run r("", args);
        EXPECT_EQ(r.run.status, 0) << args;
        EXPECT_EQ(r.run.out, "o1tables " O1TABLES_VERSION "\n"
                             "Copyright (c) the o1tables developers.\n"
                             "License MIT: free to use, copy, change and share, with no warranty;\n"
                             "the LICENSE file that comes with o1tables gives the terms.\n")
            << args;
        EXPECT_EQ(r.run.err, "") << args;
        EXPECT_TRUE(names_in(r.run.dir).empty()) << args;
    }
    std::string license = read_file(O1_SOURCE_DIR "/LICENSE");
    EXPECT_EQ(license.rfind("MIT License\n\nCopyright (c) the o1tables developers\n\n", 0), 0u) << license;
}

// The options as getopt_long reads them: "--name=value" or "--name value",
// a long name shortened to a prefix that names it alone, in any order.
TEST(CommandLine, SpellingsOfTheSameOptionsGiveTheSameRun)
{
    scratch_run plain("", "--h0 0 --hmax 2 --loss 100");
    ASSERT_EQ(plain.run.status, 0) << plain.run.err;
    scratch_run tight("", "--tight --h0 0 --hmax 2 --loss 100");
    ASSERT_EQ(tight.run.status, 0) << tight.run.err;
    const struct {
        const char *args;
        const scratch_run &same_as;
    } rows[] = {
        {"--h0=0 --hmax=2 --loss=100", plain},
        {"--loss 100 --hm=2 --h0 0", plain},
        {"--h0=0 --hmax 2 --lo=100 --", plain},
        {"--ti --h0=0 --hmax=2 --loss=100", tight},
        {"--kind=tight --h0=0 --hmax=2 --loss=100", tight},
        {"--ki tight --h0=0 --hmax=2 --loss=100", tight},
        {"--kind plain --h0=0 --hmax=2 --loss=100", plain},
    };
    for (const auto &c : rows) {
        scratch_run r("", c.args);
        EXPECT_EQ(r.run.status, 0) << c.args << r.run.err;
        EXPECT_EQ(r.run.err, "") << c.args;
        EXPECT_EQ(r.run.out, c.same_as.run.out) << c.args;
        EXPECT_EQ(read_file(r.run.dir + "/O1.res"), read_file(c.same_as.run.dir + "/O1.res")) << c.args;
    }
}

// The three answers as options give the files of the dialog byte for byte;
// the console is the dialog's with each answer after its prompt and no
// confirmation question.
TEST(CommandLine, OptionsAnswerTheDialog)
{
    const struct {
        const char *answers; // H0, H_max and the loss
        const char *h0;
        const char *h_max;
        const char *loss;
        const char *kind;
    } rows[] = {
        {"0 2 100", "0", "2", "100", ""},
        {"0 200 10", "0", "200", "10", ""},
        {"0.5 150 7", "0.5", "1.5e2", "7.000", ""},
        {"0 2 100", "0", "2", "100", "--tight"},
        {"0 200 10", "0", "200", "10", "--tight"},
    };
    for (const auto &c : rows) {
        SCOPED_TRACE(std::string(c.answers) + " " + c.kind);
        scratch_run dialog(std::string(c.answers) + " 1\n", c.kind);
        ASSERT_EQ(dialog.run.status, 0) << dialog.run.err;
        std::string options =
            std::string(c.kind) + " --h0 " + c.h0 + " --hmax " + c.h_max + " --loss " + c.loss;
        // An empty standard input: a run that read from it would end.
        scratch_run given("", options);
        ASSERT_EQ(given.run.status, 0) << given.run.err;
        EXPECT_EQ(given.run.err, "");
        for (const char *file : {"O1.res", "temp1.tmp", "temp2.tmp"})
            EXPECT_TRUE(read_file(given.run.dir + "/" + file) == read_file(dialog.run.dir + "/" + file)) << file;
        EXPECT_NO_THROW(o1tables::load_table(given.run.dir + "/O1.res"));

        std::string expected = dialog.run.out;
        auto echo = [&expected](const std::string &prompt, const std::string &answer) {
            std::size_t at = expected.find(prompt);
            ASSERT_NE(at, std::string::npos) << prompt;
            expected.insert(at + prompt.size(), answer + "\n");
        };
        echo(ask_H0, c.h0);
        echo(ask_H_max, c.h_max);
        echo(ask_loss, c.loss);
        std::size_t question = expected.find(ask_go_on);
        ASSERT_NE(question, std::string::npos);
        expected.erase(question, ask_go_on.size());
        EXPECT_EQ(given.run.out, expected);
    }
}

// A value that the dialog would refuse is a fault of the command line:
// the dialog's own refusal after the option, found before the dialog
// starts and before --dir makes or enters a directory.
TEST(CommandLine, RefusedValuesTouchNothing)
{
    const struct {
        const char *args;
        std::string fault;
    } rows[] = {
        {"--h0 100 --hmax 200 --loss 10", "--h0 100: " + bad_H0},
        {"--h0 -1 --hmax 200 --loss 10", "--h0 -1: " + bad_H0},
        {"--h0 nan --hmax 200 --loss 10", "--h0 nan: " + bad_H0},
        {"--h0 5 --hmax 5 --loss 10", "--hmax 5: " + bad_H_max},
        {"--h0 0 --hmax inf --loss 10 --tight", "--hmax inf: " + bad_H_max},
        {"--h0 0 --hmax 1e999 --loss 10", "--hmax 1e999: " + bad_H_max},
        {"--h0 0 --hmax 200 --loss 0.5", "--loss 0.5: " + loss_below_1},
        {"--h0 0 --hmax 200 --loss 1e999", "--loss 1e999: " + loss_not_finite},
        {"--h0 200 --hmax 300 --loss 10 --dir made/here", "--h0 200: " + bad_H0},
        {"--dir made/here --h0 0 --hmax 200 --loss 500", "--loss 500: !!! The loss must be <= 300 %\n"},
        // The loss is judged for the kind named.
        {"--kind tight --h0 0 --hmax 200 --loss 20000", "--loss 20000: !!! The loss must be <= 10000 %\n"},
    };
    for (const auto &c : rows) {
        scratch_run r("0\n200\n10\n1\n", c.args);
        EXPECT_EQ(r.run.status, 2) << c.args;
        EXPECT_EQ(r.run.out, "") << c.args;
        // The refusal without its "!!! ".
        std::string fault = c.fault;
        fault.erase(fault.find("!!! "), 4);
        EXPECT_EQ(r.run.err, "o1tables: " + fault + texts().usage) << c.args;
        EXPECT_TRUE(names_in(r.run.dir).empty()) << c.args;
    }
}

// A command line that cannot be read: one line naming the fault, then the
// usage, status 2, nothing on the console and no file in the directory.
TEST(CommandLine, FaultsInTheCommandLine)
{
    const struct {
        const char *args;
        const char *fault;
    } rows[] = {
        {"foo", "unexpected argument foo (o1tables takes options only)"},
        {"--h0 0 --hmax 2 --loss 100 -- --tight", "unexpected argument --tight (o1tables takes options only)"},
        {"--foo", "unknown option --foo"},
        {"--tightly", "unknown option --tightly"},
        {"-t", "unknown option -t"},
        {"-xh", "unknown option -x"},
        {"--h 0", "--h is ambiguous: it may be --help, --h0 or --hmax"},
        {"--tight=yes", "--tight takes no value"},
        {"--help=all", "--help takes no value"},
        {"--tight --tight", "--tight is given twice"},
        {"--h0 0 --hmax 2 --loss 100 --h0=1", "--h0 is given twice"},
        {"--dir a --dir b", "--dir is given twice"},
        {"--h0", "--h0 needs a value"},
        {"--h0 0 --hmax 2 --loss", "--loss needs a value"},
        {"--dir", "--dir needs a value"},
        {"--h0 abc --hmax 2 --loss 100", "--h0 \"abc\" is not a number"},
        {"--h0 0 --hmax 2x --loss 100", "--hmax \"2x\" is not a number"},
        {"--h0 0 --hmax 2 --loss ''", "--loss \"\" is not a number"},
        // A number is the whole word, with no blank before or after.
        {"--h0 ' 1' --hmax 2 --loss 100", "--h0 \" 1\" is not a number"},
        {"--h0 '1 ' --hmax 2 --loss 100", "--h0 \"1 \" is not a number"},
        {"--h0 0 --hmax 2", "--h0, --hmax and --loss go together: --loss is missing"},
        {"--loss 10", "--h0, --hmax and --loss go together: --h0 is missing"},
        {"--dir ''", "--dir needs a directory name"},
        {"--dir=", "--dir needs a directory name"},
        {"--kind=loose", "--kind \"loose\" is no kind of table (--help lists them)"},
        {"--kind ''", "--kind \"\" is no kind of table (--help lists them)"},
        {"--kind", "--kind needs a value"},
        {"--kind tight --kind plain", "--kind is given twice"},
        {"--tight --kind=tight", "--tight is --kind=tight: give one of them"},
        {"--kind=plain --h0 0 --hmax 2 --loss 100 --tight", "--tight is --kind=tight: give one of them"},
    };
    for (const auto &c : rows) {
        scratch_run r("0\n2\n100\n1\n", c.args);
        EXPECT_EQ(r.run.status, 2) << c.args;
        EXPECT_EQ(r.run.out, "") << c.args;
        EXPECT_EQ(r.run.err, std::string("o1tables: ") + c.fault + "\n" + texts().usage) << c.args;
        EXPECT_TRUE(names_in(r.run.dir).empty()) << c.args;
    }
}

// A number of any length is a number: here 1200 zeros after the point and
// a 1, whose double is 0.
TEST(CommandLine, LongNumbersAreNumbers)
{
    std::string h0 = "0." + std::string(1200, '0') + "1";
    scratch_run r("", "--h0 " + h0 + " --hmax 2 --loss 100");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(r.run.out.find(h0 + "\n"), std::string::npos);
}

// --dir: the files go to that directory, made with its parents when
// missing; the directory the run starts in gets nothing.
TEST(CommandLine, WorkingDirectory)
{
    for (const char *dir : {"tables", "new/deeper/tables", "."}) {
        SCOPED_TRACE(dir);
        scratch_run r("", std::string("--dir ") + dir + " --h0 0 --hmax 2 --loss 100");
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        std::string there = r.run.dir + "/" + dir;
        EXPECT_EQ(names_in(there), (std::vector<std::string>{"O1.res", "temp1.tmp", "temp2.tmp"}));
        EXPECT_EQ(read_file(there + "/O1.res"), read_file(data_dir + "/plan_0_2_100/O1.res"));
        if (std::string(dir) != ".") {
            EXPECT_EQ(names_in(r.run.dir).size(), 1u);
        }
    }
    // The dialog works there too.
    scratch_run dialog("0\n2\n100\n1\n", "--dir out");
    EXPECT_EQ(dialog.run.status, 0) << dialog.run.err;
    EXPECT_EQ(dialog.run.out, read_file(data_dir + "/plan_0_2_100/console.txt"));
    EXPECT_EQ(read_file(dialog.run.dir + "/out/O1.res"), read_file(data_dir + "/plan_0_2_100/O1.res"));

    // A directory that cannot be made is a failed run, status 1 (.io/in is
    // the file that holds the run's input).
    scratch_run blocked("", "--dir .io/in/tables --h0 0 --hmax 2 --loss 100");
    EXPECT_EQ(blocked.run.status, 1);
    EXPECT_EQ(blocked.run.out, "");
    EXPECT_EQ(blocked.run.err, fatal("!!! cannot make the directory .io/in/tables: Not a directory"));

    // A symbolic link to a directory that does not exist is said to be one.
    std::string dir = make_scratch();
    fs::create_directory_symlink("missing/place", dir + "/link");
    program_run linked = run_program_in(dir, "", "--dir link --h0 0 --hmax 2 --loss 100");
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.out, "");
    EXPECT_EQ(linked.err,
              fatal("!!! cannot make the directory link: it is a symbolic link to missing/place, which does not exist"));
    EXPECT_FALSE(fs::exists(dir + "/missing"));
    remove_scratch(dir);
}
