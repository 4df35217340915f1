// The command line: --help and --version, the answers as options against
// the same answers in the dialog, the working directory, and the faults of
// a command line, each refused before any file is touched.
#include "faults/dialog_texts.h"
#include "o1tables/sampler.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string data_dir = O1_TEST_DATA;

const std::string usage = "usage: o1tables [--tight] [--h0 X --hmax Y --loss Z] [--dir DIR]\n";

const std::string help =
    usage +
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

struct scratch_run {
    program_run run;
    scratch_run(const std::string &input, const std::string &args) : run(run_program_in(make_scratch(), input, args))
    {
    }
    ~scratch_run() { remove_scratch(run.dir); }
};

} // namespace

TEST(CommandLine, HelpAndVersion)
{
    for (const char *args : {"--help", "-h", "--tight --help", "--help --h0 abc"}) {
        scratch_run r("", args);
        EXPECT_EQ(r.run.status, 0) << args;
        EXPECT_EQ(r.run.out, help) << args;
        EXPECT_EQ(r.run.err, "") << args;
        EXPECT_TRUE(names_in(r.run.dir).empty()) << args;
    }
    scratch_run r("", "--version");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, "o1tables " O1TABLES_VERSION "\n");
    EXPECT_EQ(r.run.err, "");
    EXPECT_TRUE(names_in(r.run.dir).empty());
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

// A value that the dialog would refuse and ask again ends the run: the
// console up to its prompt, the dialog's own refusal on the error stream.
TEST(CommandLine, RefusedValuesEndTheRun)
{
    const struct {
        const char *args;
        std::string out;
        std::string err;
    } rows[] = {
        {"--h0 100 --hmax 200 --loss 10", banner + ask_H0 + "100\n", bad_H0},
        {"--h0 -1 --hmax 200 --loss 10", banner + ask_H0 + "-1\n", bad_H0},
        {"--h0 nan --hmax 200 --loss 10", banner + ask_H0 + "nan\n", bad_H0},
        {"--h0 5 --hmax 5 --loss 10", banner + ask_H0 + "5\n" + ask_H_max + "5\n", bad_H_max},
        {"--h0 0 --hmax inf --loss 10 --tight", banner + ask_H0 + "0\n" + ask_H_max + "inf\n", bad_H_max},
        {"--h0 0 --hmax 200 --loss 0.5", banner + ask_H0 + "0\n" + ask_H_max + "200\n" + ask_loss + "0.5\n",
         loss_below_1},
        {"--h0 0 --hmax 200 --loss 1e999", banner + ask_H0 + "0\n" + ask_H_max + "200\n" + ask_loss + "1e999\n",
         loss_not_finite},
    };
    for (const auto &c : rows) {
        scratch_run r("0\n200\n10\n1\n", c.args);
        EXPECT_EQ(r.run.status, 2) << c.args;
        EXPECT_EQ(r.run.out, c.out) << c.args;
        EXPECT_EQ(r.run.err, c.err) << c.args;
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
        {"foo", "unknown option foo"},
        {"--foo", "unknown option --foo"},
        {"--tigh", "unknown option --tigh"},
        {"-t", "unknown option -t"},
        {"tight", "unknown option tight"},
        {"--h0=0 --hmax 2 --loss 100", "unknown option --h0=0"},
        {"--tight --tight", "--tight is given twice"},
        {"--h0 0 --hmax 2 --loss 100 --h0 1", "--h0 is given twice"},
        {"--dir a --dir b", "--dir is given twice"},
        {"--h0", "--h0 needs a value"},
        {"--h0 0 --hmax 2 --loss", "--loss needs a value"},
        {"--dir", "--dir needs a value"},
        {"--h0 abc --hmax 2 --loss 100", "--h0 \"abc\" is not a number"},
        {"--h0 0 --hmax 2x --loss 100", "--hmax \"2x\" is not a number"},
        {"--h0 0 --hmax 2 --loss ''", "--loss \"\" is not a number"},
        {"--h0 0 --hmax 2", "--h0, --hmax and --loss go together: --loss is missing"},
        {"--loss 10", "--h0, --hmax and --loss go together: --h0 is missing"},
        {"--dir ''", "--dir needs a directory name"},
    };
    for (const auto &c : rows) {
        scratch_run r("0\n2\n100\n1\n", c.args);
        EXPECT_EQ(r.run.status, 2) << c.args;
        EXPECT_EQ(r.run.out, "") << c.args;
        EXPECT_EQ(r.run.err, std::string("o1tables: ") + c.fault + "\n" + usage) << c.args;
        EXPECT_TRUE(names_in(r.run.dir).empty()) << c.args;
    }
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
}
