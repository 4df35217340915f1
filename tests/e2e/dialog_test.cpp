// The console dialog as a user sees it: whole transcripts of scripted runs.
#include "support/run_program.h"

#include <gtest/gtest.h>

namespace {

// Feeds scripted answers to the program's standard input and compares the exit status, standard
// output and standard error with exact text. The expected text comes from transcripts stored under
// the test data. The transcript of the small plan is cut at the confirm question into a pass and a
// second phase, and the tests join these pieces again to predict dialogs that refuse an answer or
// start over. Each run has its own scratch directory, which goes away with the object that holds
// the run.
const std::string data_dir = O1_TEST_DATA;
// The prompts end without a newline, because the answer is typed on the same line. They also serve
// as search keys in the stored transcript, so they must match it byte for byte, runs of spaces
// included.
const std::string loss_prompt = "give the % of losses to accept (>=1%); example: 10 for 10%  -> %losses=";
const std::string h0_prompt = "give Hinitial (H0);    example: 0.(normal)           -> H0=";
const std::string confirm = "Do you want to continue (0=No, 1=yes)? (1) ->  ";
// Expected on standard error when a run ends for want of input, after the line that names the
// unanswered question.
const std::string closing = "...now exiting to system...\n";

// The console of "0 2 100 1": one pass, then phase two.
std::string small_run_console()
{
    return read_file(data_dir + "/plan_0_2_100/console.txt");
}

// The part of that console up to and including the confirm question.
std::string small_pass()
{
    std::string all = small_run_console();
    return all.substr(0, all.find(confirm) + confirm.size());
}

// Starts right after the question, with no newline first: piped answers are not echoed into the
// output. small_pass() + small_phase_two() is therefore the whole stored console.
std::string small_phase_two()
{
    std::string all = small_run_console();
    return all.substr(all.find(confirm) + confirm.size());
}

// Holds one finished run and removes its directory at the end of the scope, so any file of the run
// must be read before then. The unnamed namespace keeps this type apart from the one of the same
// name in command_line_test.cpp, whose constructor also takes arguments.
struct scratch_run {
    program_run run;
    explicit scratch_run(const std::string &input) : run(run_program_in(make_scratch(), input)) {}
    ~scratch_run() { remove_scratch(run.dir); }
};

} // namespace

// The stored transcript is first held against literals, then the live run against the transcript.
// A stored file replaced by wrong output thus fails here, even if the program agrees with it.
TEST(Dialog, SmallPlanTranscriptBeginsWithTheBannerAndEndsWithTheClosingLines)
{
    // Checked by hand: the banner (empty line, frame, x line, empty line), the
    // three prompts on one line, one range row in each table, the estimate
    // 4 * 28 * 7 / 1e6 = 0.000784 printed as 0.001, five histogram lines and
    // the closing block.
    std::string console = small_run_console();
    const std::string opening = "\n"
                                      "   -----------------------------------------------------------\n"
                                      "   | O(1)  random number: P= exp(H.x-H).dx                   |\n"
                                      "   -----------------------------------------------------------\n"
                                      "                                  x -> [-1,1[ \n"
                                      "\n"
                                      "give Hinitial (H0);    example: 0.(normal)           -> H0=";
    EXPECT_EQ(console.substr(0, opening.size()), opening);
    EXPECT_NE(console.find("\nFor the moment H real is mapped to :\n"
                           "\tif(0.000000<H<2.000000 ) j=cst+(int)(H/0.400000);\n"
                           "\n"
                           "The calculs will be done for H between\n"
                           "\tH0=0.000000 -> H_max=2.000000 with losses=100.000000%\n"
                           "The parametrization for H real is: \n"
                           "\tif(0.000000<H<2.000000 ) j=cst+(int)(H/0.400000);\n"
                           "\n"
                           "\n"
                           "this can take a while ...\n"
                           "     -----------------------------------\n"
                           "\n"
                           "The size of the file \"O1.res\" will be of 0.001 Mo\n"
                           "if the size of the file is too important, increase the losses or decrease H_max\n"
                           "\n" +
                           confirm + "     -----------------------------------\n\n"),
              std::string::npos);
    // Equality, not a search: nothing may follow the closing block.
    EXPECT_EQ(small_phase_two(), "     -----------------------------------\n"
                                 "\n"
                                 "Histogram=0, H=0.000000, number of pts=7, loss=0.100000%\n"
                                 "Histogram=1, H=0.400000, number of pts=7, loss=6.043437%\n"
                                 "Histogram=2, H=0.800000, number of pts=7, loss=12.612500%\n"
                                 "Histogram=3, H=1.600000, number of pts=7, loss=23.123000%\n"
                                 "Histogram=4, H=2.400000, number of pts=7, loss=32.132000%\n"
                                 "\n"
                                 "     ---------------------------------------------------\n"
                                 "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY\n"
                                 "You must COPY THE FIRST LINES of O1.res in your program\n"
                                 "You can remove the files temp1.tmp and temp2.tmp\n"
                                 "     ---------------------------------------------------\n"
                                 "\n");

    scratch_run r("0\n2\n100\n1\n");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(r.run.out, console);
}

TEST(Dialog, AnswersOnOneLineReadTheSameAsOnSeparateLines)
{
    scratch_run r("0 2 100 1\n");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, small_run_console());
}

TEST(Dialog, ThreeRangesInBothTables)
{
    // H0 = 0, H_max = 2000, loss 10: steps 0.04, 5 and 50; the input ends at
    // the confirm question, which ends the run.
    scratch_run r("0\n2000\n10\n");
    EXPECT_EQ(r.run.status, 1);
    EXPECT_EQ(r.run.err, "!!! the input has ended: no answer for the question\n" + closing);
    EXPECT_EQ(r.run.out, read_file(data_dir + "/plan_0_2000_10/console.txt"));
    // One string for both tables, so the ranges announced first and those finally used must be the
    // same text.
    const std::string rows = "\tif(0.000000<H<100.000000 ) j=cst+(int)(H/0.040000);\n"
                             "\tif(100.000000<H<1000.000000 ) j=cst+(int)(H/5.000000);\n"
                             "\tif(1000.000000<H<2000.000000 ) j=cst+(int)(H/50.000000);\n";
    EXPECT_NE(r.run.out.find("For the moment H real is mapped to :\n" + rows + "\nThe calculs will be done for H between\n"
                             "\tH0=0.000000 -> H_max=2000.000000 with losses=10.000000%\n"
                             "The parametrization for H real is: \n" +
                             rows + "\n\nthis can take a while ...\ncount=10, H_result="),
              std::string::npos);
    // Progress lines at count 10, 20, ..., 170 only.
    int progress = 0;
    // The expected count grows with each line found: the third must begin with "count=30,
    // H_result=". A skipped, repeated or disordered count fails, and the comma keeps "count=10"
    // from matching "count=100".
    for (const std::string &line : split_lines(r.run.out))
        if (line.rfind("count=", 0) == 0) {
            EXPECT_EQ(line.rfind("count=" + std::to_string(10 * ++progress) + ", H_result=", 0), 0u) << line;
        }
    EXPECT_EQ(progress, 17);
    EXPECT_NE(r.run.out.find("The size of the file \"O1.res\" will be of 0.498 Mo\n"), std::string::npos);
}

TEST(Dialog, RefusedAnswersAreAskedAgainAlone)
{
    struct row {
        const char *input;
        std::string before;   // the transcript up to the refused answer
        std::string refusal;  // what the program prints, then the prompt again
    };
    std::string pass = small_pass();
    // The offset just past the prompt, where a refusal appears because the answer itself leaves no
    // trace in the output.
    std::size_t loss_at = pass.find(loss_prompt) + loss_prompt.size();
    std::size_t h0_at = pass.find(h0_prompt) + h0_prompt.size();
    // 0.5 is a number but out of range, abc is no number, and each gets its own refusal. "x y z"
    // expects one refusal, not three: the rest of a refused line is dropped.
    const row rows[] = {
        {"0\n2\n0.5\n100\n1\n", pass.substr(0, loss_at), "!!! The loss must be >= 1 %\n" + loss_prompt},
        {"0\n2\nabc\n100\n1\n", pass.substr(0, loss_at), "!!! not a number, give it again\n" + loss_prompt},
        {"x y z\n0\n2\n100\n1\n", pass.substr(0, h0_at), "!!! not a number, give it again\n" + h0_prompt},
    };
    for (const row &c : rows) {
        scratch_run r(c.input);
        EXPECT_EQ(r.run.status, 0) << c.input;
        // The pass is a prefix of the whole console, so an offset taken in one holds in the other.
        // After the refusal the transcript resumes there, which shows that the answers already
        // accepted are not asked for again.
        EXPECT_EQ(r.run.out, c.before + c.refusal + small_run_console().substr(c.before.size())) << c.input;
    }
}

TEST(Dialog, OnlyTheAnswerOneGoesOn)
{
    // 0 and 2 both start the dialog again from the banner; the second pass
    // is the same as the first.
    scratch_run r("0\n2\n100\n0\n0\n2\n100\n2\n0\n2\n100\n1\n");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, small_pass() + small_pass() + small_pass() + small_phase_two());
}

TEST(Dialog, TheEndOfTheInputEndsTheRun)
{
    // Each row supplies one more answer than the row before, so the input runs out at each of the
    // four questions in turn. The second field is the wording the error message uses for that
    // question.
    const struct {
        const char *input;
        const char *question;
    } rows[] = {{"", "H0"}, {"0\n", "H_max"}, {"0\n2\n", "the losses"}, {"0\n2\n100\n", "the question"}};
    for (const auto &c : rows) {
        scratch_run r(c.input);
        EXPECT_EQ(r.run.status, 1) << c.input;
        EXPECT_EQ(r.run.err, std::string("!!! the input has ended: no answer for ") + c.question + "\n" + closing);
    }
}
