// The program run with --tight: whole transcripts and files for a small
// plan, the promise of the plan for a table of plans, and the refusal of
// other arguments.
#include "plan_check.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The prompts run into each other because the answers come from a redirected standard input and
// are never echoed with their line ends. The histograms start on multiples of the lookup step
// 0.15: number 1 at 5 x 0.15 = 0.75 and number 2 at 11 x 0.15 = 1.65. The test compares the text
// exactly, so even a changed blank fails it.
const char *const small_transcript =
    "\n"
    "   -----------------------------------------------------------\n"
    "   | O(1)  random number: P= exp(H.x-H).dx                   |\n"
    "   -----------------------------------------------------------\n"
    "                                  x -> [-1,1[ \n"
    "\n"
    "give Hinitial (H0);    example: 0.(normal)           -> H0="
    "give Hmaximum (H_max); example: 100.                 -> H_max="
    "give the % of losses to accept (>=1%); example: 10 for 10%  -> %losses=\n"
    "For the moment H real is mapped to :\n"
    "\tif(0.000000<H<2.000000 ) j=cst+(int)(H/0.150000);\n"
    "\n"
    "The calculs will be done for H between\n"
    "\tH0=0.000000 -> H_max=2.000000 with losses=100.000000%\n"
    "The parametrization for H real is: \n"
    "\tif(0.000000<H<2.000000 ) j=cst+(int)(H/0.150000);\n"
    "\n"
    "\n"
    "this can take a while ...\n"
    "the number of pts for each histogram is 9\n"
    "     -----------------------------------\n"
    "\n"
    "The size of the file \"O1.res\" will be of 0.002 Mo\n"
    "if the size of the file is too important, increase the losses or decrease H_max\n"
    "\n"
    "Do you want to continue (0=No, 1=yes)? (1) ->  "
    "     -----------------------------------\n"
    "\n"
    "Histogram=0, H=0.000000, number of pts=9, loss=0.000000%\n"
    "Histogram=1, H=0.750000, number of pts=9, loss=8.487011%\n"
    "Histogram=2, H=1.650000, number of pts=9, loss=17.978799%\n"
    "\n"
    "     ---------------------------------------------------\n"
    "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY\n"
    "You must COPY THE FIRST LINES of O1.res in your program\n"
    "You can remove the files temp1.tmp and temp2.tmp\n"
    "     ---------------------------------------------------\n"
    "\n";

// The closing 14 counts the lookup indices: 2 / 0.15 = 13.3, so they run from 0 to 13. The same
// count opens the map in small_text.
const char *const small_numbers = "0.000000 2.000000\n"
                                  "3 1.500000\n"
                                  "0 0.000000\n"
                                  "1 0.750000\n"
                                  "2 1.650000\n"
                                  "14\n";

// All of temp1.tmp, which also has to appear unchanged inside O1.res. The pairs after the count
// are a lookup index and its histogram: 0 to 4 go to histogram 0, 5 to 10 to histogram 1, and 11
// to 13 to histogram 2. For example, H = 1.0 gives 1.0 / 0.15 = 6.67, so index 6 and histogram 1.
const char *const small_text = "----> 2. copy these lines at the beginning of the subroutine FA_O1 --\n"
                               "--> a. In C \n"
                               "if(h<2.000000 ) j=0+(int)(h/0.150000);\n"
                               "else {printf(\"H must be < 2.000000\\n\"); exit(-1);}\n"
                               "-\n"
                               "--> b. In FORTRAN \n"
                               "IF(h.LT.2.000000D0 ) THEN \n"
                               "\t j=0+int(h/0.150000D0)\n"
                               "ELSE \n"
                               "\tWRITE(6,*) \"H must be < 2.000000\"\n"
                               "\tSTOP\n"
                               "ENDIF\n"
                               "$------------------- end copy ------------------------\n"
                               "14\n"
                               "0 0\n1 0\n2 0\n3 0\n4 0\n5 1\n6 1\n7 1\n8 1\n9 1\n10 1\n11 2\n12 2\n13 2\n";

// N_histogram is the highest histogram number and not the count: the 2 here goes with the three
// histograms 0, 1 and 2. Code that reports a count from a loaded table therefore adds one.
const char *const small_head = "-> O(1) with H0=0.000000 -> H_max=2.000000 and loss=100.000000%\n"
                               "------------------------------------------------------\n"
                               "----> 1. copy these lines (do not remove!) -----------------\n"
                               "--> a. in C: at the beginning of the main program \n"
                               "#define Nd_poi                   9    // nb of points of each histogram\n"
                               "#define N_histogram              2    // nb of histograms\n"
                               "#define N_H_max                 19    // real H -> (int) -> value of H of histogram \n"
                               "-\n"
                               "--> b. in FORTRAN: replace everywhere  \n"
                               "PARAMETER(Nd_poi=9,N_hist=2,N_O_m=19)\n"
                               "-\n";

} // namespace

// H0 = 0, H_max = 2, 100 %: nine bins (seven would leave the envelope more
// than three quarters of the loss at H = 1e6), the step 0.15, and the
// histograms 0, 0.75 and 1.65, each the last index boundary at which the one
// before still keeps an acceptance of 1/2: 2 I(0.75) = 2.07 >= 2 but
// 2 I(0.9) = 1.85 < 2; 2 I(1.65) = 1.167 >= 1.0358 * 1.08487.
TEST(TightRun, SmallPlanWholeTranscriptAndFiles)
{
    std::string dir = make_scratch();
    // The three values are H0, H_max and the loss in percent; the last 1 confirms the plan and
    // lets phase two start.
    program_run run = run_program_in(dir, "0\n2\n100\n1\n", "--tight");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, small_transcript);
    EXPECT_EQ(read_file(dir + "/temp2.tmp"), small_numbers);
    EXPECT_EQ(read_file(dir + "/temp1.tmp"), small_text);

    std::string result = read_file(dir + "/O1.res");
    std::string head = std::string(small_head) + small_text + "2\n";
    // This has to stop the test when the file is too short, because substr throws when its start
    // lies beyond the end of the string.
    ASSERT_GE(result.size(), head.size());
    EXPECT_EQ(result.substr(0, head.size()), head);
    std::vector<std::string> lines = split_lines(result.substr(head.size()));
    ASSERT_EQ(lines.size(), 3u * 11u);
    // Only the start of the line is compared: number, field value, bin count and loss. The last
    // block needs 22 characters because its loss has two digits before the point.
    EXPECT_EQ(lines[0].substr(0, 21), "0 0.000000 9 0.000000");
    EXPECT_EQ(lines[11].substr(0, 21), "1 0.750000 9 8.487011");
    EXPECT_EQ(lines[22].substr(0, 22), "2 1.650000 9 17.978799");
    // The edges must span the whole range of x exactly, from -1 in the first edge line to 1 in the
    // tenth.
    EXPECT_EQ(lines[1], "-1.0000000000000000e+00");
    EXPECT_EQ(lines[10], "1.0000000000000000e+00");

    std::shared_ptr<const o1tables::table> t = load_result(dir + "/O1.res");
    ASSERT_NE(t, nullptr);
    check_tight_plan(*t, result, 0.0, 2.0, 100.0);
    remove_scratch(dir);
}

// A second pass of the dialog builds its own tight table.
TEST(TightRun, AnotherPassRebuildsThePlan)
{
    std::string dir = make_scratch();
    // The first four answers plan H_max = 200 at 10 % and decline it with 0; the next four give
    // the small plan and accept it.
    program_run run = run_program_in(dir, "0\n200\n10\n0\n0\n2\n100\n1\n", "--tight");
    EXPECT_EQ(run.status, 0) << run.err;
    // Shows that the first plan was really worked out before it was declined. Without this, the
    // test could pass on a single pass.
    EXPECT_NE(run.out.find("H_max=200.000000 with losses=10.000000%"), std::string::npos);
    // Equality with the files of a single pass shows that nothing of the larger first plan is left
    // in them.
    EXPECT_EQ(read_file(dir + "/temp2.tmp"), small_numbers);
    EXPECT_EQ(read_file(dir + "/temp1.tmp"), small_text);
    remove_scratch(dir);
}

// A test name for a plan: H0, H_max and the loss, with p for the point.
std::string plan_name(double H0, double H_max, double loss)
{
    // googletest accepts only letters, digits and underscores in a parameter name, and the names
    // must differ within the suite. %g writes 1e6 as 1e+06, which becomes 1e_06, and 0.03 becomes
    // 0p03. A minus sign is not replaced, so the values must print without one.
    char text[96];
    std::snprintf(text, sizeof text, "H0_%g_Hmax_%g_loss_%g", H0, H_max, loss);
    std::string name = text;
    for (char &c : name)
        if (c == '.')
            c = 'p';
        else if (c == '+')
            c = '_';
    return name;
}

// The console before phase two tells the bin count and the size of O1.res
// as they come out: the count exactly, the size to within half a percent
// (the estimate cannot know the loss digits and the signs of the edges).
void expect_real_estimates(const std::string &console, std::size_t result_size, int Nd_poi)
{
    // The line ends on both sides make the number match whole, so that 9 is not found in 90.
    EXPECT_NE(console.find("\nthe number of pts for each histogram is " + std::to_string(Nd_poi) + "\n"),
              std::string::npos);
    const std::string size_line = "The size of the file \"O1.res\" will be of ";
    std::size_t at = console.find(size_line);
    // A failed ASSERT leaves only this helper, which must return void for it, and the calling test
    // goes on.
    ASSERT_NE(at, std::string::npos);
    // strtod stops at the blank before the unit, so the rest of the console text does no harm.
    double estimate = std::strtod(console.c_str() + at + size_line.size(), nullptr);
    double real = static_cast<double>(result_size) / 1e6;
    // The fixed 0.0005 covers the rounding of the printed size to three decimals, which outweighs
    // half a percent for small files. A file of 2 MB may be off by 0.01 + 0.0005 = 0.0105.
    EXPECT_NEAR(estimate, real, 0.005 * real + 0.0005) << "real size " << result_size << " bytes";
}

struct tight_case {
    double H0;
    double H_max;
    double loss;
};

// googletest finds this function through the namespace of its argument, so it must stay in the one
// that holds tight_case. Without it a failing case would be shown as raw bytes.
void PrintTo(const tight_case &c, std::ostream *os)
{
    *os << "H0=" << c.H0 << " H_max=" << c.H_max << " loss=" << c.loss;
}

class TightPlans : public ::testing::TestWithParam<tight_case> {};

TEST_P(TightPlans, KeepTheLossAtEveryFieldValue)
{
    const tight_case c = GetParam();
    char input[128];
    // 17 significant digits bring every double back unchanged, so the program plans with exactly
    // the values that the checks below use.
    std::snprintf(input, sizeof input, "%.17g\n%.17g\n%.17g\n1\n", c.H0, c.H_max, c.loss);
    std::string dir = make_scratch();
    program_run run = run_program_in(dir, input, "--tight", 600);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::shared_ptr<const o1tables::table> t = load_result(dir + "/O1.res");
    ASSERT_NE(t, nullptr);
    // The comparison is exact although the head line prints six decimals, so a loss added to the
    // table must fit in them.
    EXPECT_EQ(t->loss_percent, c.loss);
    std::string result = read_file(dir + "/O1.res");
    plan_summary s = check_tight_plan(*t, result, c.H0, c.H_max, c.loss);
    expect_real_estimates(run.out, result.size(), t->Nd_poi);
    // The plan uses its loss: the worst field value comes close to it.
    EXPECT_GT(s.worst_loss, 0.9 * c.loss);
    std::printf("H0=%g H_max=%g loss=%g%%: %d histograms of %d bins, %d map entries, worst loss %.4f%% at H=%g "
                "(%ld field values)\n",
                c.H0, c.H_max, c.loss, t->N_histogram + 1, t->Nd_poi, t->map_size, s.worst_loss, s.worst_h,
                s.probes);
    remove_scratch(dir);
}

// The plans vary the start of H, its end up to 1e12 and the loss from 1 % to 700 %. At 1 % only
// H_max = 100 is run here; TightOnePercent takes the wider ranges in-process.
INSTANTIATE_TEST_SUITE_P(Table, TightPlans,
                         ::testing::Values(tight_case{0.0, 200.0, 10.0}, tight_case{0.0, 200.0, 100.0},
                                           tight_case{0.0, 2000.0, 3.0}, tight_case{0.0, 2000.0, 100.0},
                                           tight_case{0.0, 1e6, 10.0}, tight_case{0.0, 1e6, 100.0},
                                           tight_case{0.5, 200.0, 7.0}, tight_case{1.5, 2000.0, 7.0},
                                           tight_case{0.03, 1000.5, 20.0}, tight_case{2.0, 1e6, 700.0},
                                           tight_case{0.0, 100.0, 1.0}, tight_case{0.0, 1e12, 10.0}),
                         [](const ::testing::TestParamInfo<tight_case> &info) {
                             return plan_name(info.param.H0, info.param.H_max, info.param.loss);
                         });

