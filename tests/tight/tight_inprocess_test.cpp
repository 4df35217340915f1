// Tight plans with a loss of 1 %, whose result files run to tens of
// megabytes: the dialog and the planning run in-process and write the two
// planning files; the envelopes are built from those files as phase two
// builds them, and the plan is checked without writing O1.res.
#include "plan_check.h"
#include "support/run_program.h"
#include "envelope/tight_envelope.h"
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "planning/tight_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Runs one tight planning pass with `answers` on the standard input and the
// console going to a file; leaves temp1.tmp and temp2.tmp in the working
// directory.
void plan_in_process(const std::string &answers)
{
    write_file("answers", answers);
    std::fflush(stdout);
    int console = dup(1);
    ASSERT_NE(std::freopen("answers", "r", stdin), nullptr);
    ASSERT_NE(std::freopen("console", "w", stdout), nullptr);
    tight_mode = true;
    in_out();
    factor = 1.0 + 0.5 * factor;
    std::vector<double> H_histogram(H_histogram_capacity);
    std::vector<map_entry> H_map;
    tight_planning(H_histogram.data(), H_histogram_capacity, H_map);
    tight_mode = false;
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
}

// What phase two would write, from the planning files, as read back.
o1_result result_from_plan()
{
    o1_result r;
    FILE *numbers = std::fopen("temp2.tmp", "r");
    EXPECT_NE(numbers, nullptr);
    int histograms = 0;
    double ratio = 0.0;
    EXPECT_EQ(std::fscanf(numbers, "%lf %lf\n", &r.H0, &r.H_max), 2);
    EXPECT_EQ(std::fscanf(numbers, "%d %lf\n", &histograms, &ratio), 2);
    r.loss = (ratio - 1.0) * 200.0;
    r.Nd_poi = tight_nd_poi(ratio, r.H_max);
    r.N_histogram = histograms - 1;
    std::vector<double> x(static_cast<std::size_t>(r.Nd_poi) + 1);
    std::vector<double> f1(static_cast<std::size_t>(r.Nd_poi));
    for (int k = 0; k < histograms; k++) {
        int number;
        o1_record rec;
        EXPECT_EQ(std::fscanf(numbers, "%d %lf\n", &number, &rec.H), 2);
        double a0;
        tight_build_histogram(rec.H, r.Nd_poi, x.data(), f1.data(), &a0, &rec.a);
        rec.number = k;
        rec.Nd_poi = r.Nd_poi;
        rec.loss = six_decimals((rec.a / a0 - 1.0) * 100.0);
        rec.x = x;
        r.records.push_back(std::move(rec));
    }
    std::fclose(numbers);
    std::vector<std::string> lines = split_lines(read_file("temp1.tmp"));
    std::size_t line = 0;
    std::string error;
    EXPECT_TRUE(read_o1_lookup(lines, &line, r, &error)) << error;
    r.N_H_max = static_cast<int>(r.map_index.size()) + 5;
    return r;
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
    plan_in_process(answers);
    o1_result r = result_from_plan();
    EXPECT_EQ(r.Nd_poi, 1666);
    plan_summary s = check_tight_plan(r, c.H0, c.H_max, c.loss);
    EXPECT_GT(s.worst_loss, 0.9 * c.loss);
    std::printf("H0=%g H_max=%g loss=%g%%: %d histograms of %d bins, %zu map entries, worst loss %.4f%% at H=%g\n", c.H0,
                c.H_max, c.loss, r.N_histogram + 1, r.Nd_poi, r.map_index.size(), s.worst_loss, s.worst_h);
}

INSTANTIATE_TEST_SUITE_P(Table, TightOnePercent,
                         ::testing::Values(inprocess_case{0.0, 200.0, 1.0}, inprocess_case{0.0, 2000.0, 1.0},
                                           inprocess_case{0.0, 1e6, 1.0}),
                         [](const ::testing::TestParamInfo<inprocess_case> &info) {
                             char text[64];
                             std::snprintf(text, sizeof text, "Hmax_%.0f", info.param.H_max);
                             return std::string(text);
                         });
