// Tight plans with a loss of 1 %, whose result files run to tens of
// megabytes: the dialog, the planning and phase two run in-process, and the
// sampler library loads the O1.res they write.
#include "plan_check.h"
#include "support/run_program.h"
#include "kinds/kinds.h"
#include "planning/planning.h"
#include "result/result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Runs one tight planning pass with `answers` (and the confirmation) on the
// standard input, then phase two, with the console going to a file; leaves
// temp1.tmp, temp2.tmp and O1.res in the working directory.
void run_in_process(const std::string &answers)
{
    write_file("answers", answers + "1\n");
    std::fflush(stdout);
    int console = dup(1);
    ASSERT_NE(std::freopen("answers", "r", stdin), nullptr);
    ASSERT_NE(std::freopen("console", "w", stdout), nullptr);
    planning_outcome planned = planning_pass(tight_kind);
    EXPECT_EQ(planned.answer, 1);
    EXPECT_EQ(main_2(tight_kind, &planned.files, planned.envelopes), 0);
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
}

} // namespace

struct inprocess_case {
    double H0;
    double H_max;
    double loss;
};

void PrintTo(const inprocess_case &c, std::ostream *os)
{
    *os << "H0=" << c.H0 << " H_max=" << c.H_max << " loss=" << c.loss;
}

class TightOnePercent : public ::testing::TestWithParam<inprocess_case> {};

TEST_P(TightOnePercent, KeepsTheLossAtEveryFieldValue)
{
    const inprocess_case c = GetParam();
    in_scratch scratch;
    char answers[128];
    std::snprintf(answers, sizeof answers, "%.17g\n%.17g\n%.17g\n", c.H0, c.H_max, c.loss);
    run_in_process(answers);
    std::shared_ptr<const o1tables::table> t = load_result("O1.res");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Nd_poi, 1666);
    plan_summary s = check_tight_plan(*t, read_file("temp1.tmp"), c.H0, c.H_max, c.loss);
    EXPECT_GT(s.worst_loss, 0.9 * c.loss);
    std::printf("H0=%g H_max=%g loss=%g%%: %d histograms of %d bins, %d map entries, worst loss %.4f%% at H=%g\n", c.H0,
                c.H_max, c.loss, t->N_histogram + 1, t->Nd_poi, t->map_size, s.worst_loss, s.worst_h);
}

INSTANTIATE_TEST_SUITE_P(Table, TightOnePercent,
                         ::testing::Values(inprocess_case{0.0, 200.0, 1.0}, inprocess_case{0.0, 2000.0, 1.0},
                                           inprocess_case{0.0, 1e6, 1.0}),
                         [](const ::testing::TestParamInfo<inprocess_case> &info) {
                             char text[64];
                             std::snprintf(text, sizeof text, "Hmax_%.0f", info.param.H_max);
                             return std::string(text);
                         });
