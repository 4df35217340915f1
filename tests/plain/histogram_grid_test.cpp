// The histogram grid: the search of the field values, the progress lines,
// the quantisation to the range steps and the capacity guard.
#include "numeric/numeric.h"
#include "support/fatal.h"
#include "plain/plain.h"
#include "plain/plan.h"
#include "planning/planning.h"
#include "format/capacities.h"
#include "ground/bin_count.h"
#include "ground/density.h"
#include "format/density_integral.h"
#include "ground/run_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The plan's values from h0 to h_max with the plain range table of `losses`
// percent and the area ratio `ratio`.
plan_values plan_for(double losses, double h0, double h_max, double ratio = 1.05)
{
    plan_values v;
    v.H0 = h0;
    v.H_max = h_max;
    v.ratio = ratio;
    v.ranges = plain_range_steps(h0, h_max, losses, range_bounds(h0, h_max));
    return v;
}

plan_values ten_percent(double h0, double h_max, double ratio = 1.05)
{
    return plan_for(10.0, h0, h_max, ratio);
}

} // namespace

TEST(HistogramGrid, SplitIntegralMatchesClosedForm)
{
    // The three pieces together, to 1e-6 relative.
    const double fields[] = {0.1, 1.0, 7.0, 50.0, 100.0, 107.7, 150.0, 1000.0, 1e4, 1e6};
    for (double field : fields) {
        H = field;
        EXPECT_NEAR(split_integral(H), o1format::density_integral(field), 1e-6 * o1format::density_integral(field))
            << "H=" << field;
    }
}

TEST(HistogramGrid, FirstStepFromZero)
{
    // H0 = 0: the reference integral is 2 and the first candidate 0.1, whose
    // integral 1.8127 is already below 2/factor for both ratios; the
    // bisection then starts between 0 and 0.1.  For 1.05 its first midpoint
    // 0.05 is accepted (miss -0.08 %); for 1.1 the fifth, 31/32 of 0.1.  For
    // 1.1033 the integral at 0.1 lies only 0.003 % below the target, but the
    // upper bound itself is never accepted: the seventh midpoint, 127/128 of 0.1.
    // H_max just above H0: two histograms.
    struct step_case {
        double ratio;
        double expected;
    };
    const step_case cases[] = {{1.05, (0.0 + 0.1) * 0.5}, {1.1, 0.1 * 31 / 32}, {1.1033, 0.1 * 127 / 128}};
    for (const step_case &c : cases) {
        plan_values v = ten_percent(0.0, 0.01, c.ratio);
        std::vector<double> grid(o1format::H_histogram_capacity, -1.0);
        testing::internal::CaptureStdout();
        int count = histogram_grid(v, grid.data(), o1format::H_histogram_capacity);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_EQ(count, 1);
        EXPECT_EQ(grid[0], 0.0);
        EXPECT_NEAR(grid[1], c.expected, 1e-16) << "factor=" << c.ratio;
        EXPECT_EQ(H, grid[1]);
        EXPECT_EQ(grid[2], -1.0);
    }

    // A value equal to H_max ends the grid: the last value is at or above it.
    plan_values v = ten_percent(0.0, (0.0 + 0.1) * 0.5);
    std::vector<double> grid(o1format::H_histogram_capacity);
    EXPECT_EQ(histogram_grid(v, grid.data(), o1format::H_histogram_capacity), 1);
    EXPECT_EQ(grid[1], v.H_max);
}

TEST(HistogramGrid, NeighboursKeepTheRatioAndProgressIsReported)
{
    // Each value's split integral lies within 0.1 % (plus the 1e-6 of the
    // integration) of the previous value's integral divided by factor; a
    // progress line for count = 10, 20, 30 and no other.
    plan_values v = ten_percent(0.0, 3.0);
    std::vector<double> grid(o1format::H_histogram_capacity);
    testing::internal::CaptureStdout();
    int count = histogram_grid(v, grid.data(), o1format::H_histogram_capacity);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(count, 30);
    ASSERT_LT(count, 40);
    EXPECT_EQ(H, grid[count]);
    std::string expected;
    for (int k = 10; k <= count; k += 10) {
        char line[100];
        std::snprintf(line, sizeof line, "count=%d, H_result=%f\n", k, grid[k]);
        expected += line;
    }
    EXPECT_EQ(out, expected);
    for (int k = 0; k < count; k++) {
        EXPECT_GT(grid[k + 1], grid[k]);
        EXPECT_LT(grid[k], v.H_max);
        double target = o1format::density_integral(grid[k]) / v.ratio;
        H = grid[k + 1];
        EXPECT_LT(std::fabs(split_integral(H) - target), (0.001 + 2e-6) * target) << "k=" << k;
    }
    EXPECT_GE(grid[count], v.H_max);
}

TEST(HistogramGrid, QuantisationToTheRangeSteps)
{
    // Loss 10 %, H0 = 0.03: steps 0.04 below 100, 5 to 1000, 50 to 10000.
    plan_values v = ten_percent(0.03, 5000.0);
    ASSERT_EQ(v.ranges.N_DH, 3);
    struct quantise_case {
        double value;
        double expected;
    };
    const quantise_case cases[] = {
        {0.03, 0.0},                  // histogram 0 goes below H0
        {0.05, 1 * 0.04},
        {0.12 - 5e-9, 3 * 0.04},      // lifted by the nudge
        {0.12 - 2e-8, 2 * 0.04},      // too far below for the nudge
        {100.0 - 5e-9, 100.0},        // to 100 with 0.04, then stays with 5
        {537.2, 107 * 5.0},
        {1000.0 - 5e-9, 1000.0},      // onto the bound, then range 3
        {1234.5, 24 * 50.0},
        {12000.0, 12000.0},           // in no range: unchanged
    };
    std::vector<double> grid;
    for (const quantise_case &c : cases)
        grid.push_back(c.value);
    quantise_grid(v.ranges, grid.data(), static_cast<int>(grid.size()) - 1);
    for (std::size_t k = 0; k < grid.size(); k++)
        EXPECT_EQ(grid[k], cases[k].expected) << "value " << cases[k].value;

    // Loss 3 %: steps 0.012 and 1.5, and 100 is no multiple of 0.012.  A value
    // on the bound belongs to the upper range.
    v = plan_for(3.0, 0.0, 500.0);
    ASSERT_EQ(v.ranges.N_DH, 2);
    grid = {100.0, 100.0 - 5e-9, 150.2};
    quantise_grid(v.ranges, grid.data(), 2);
    EXPECT_EQ(grid[0], 66 * 1.5);
    EXPECT_EQ(grid[1], 8333 * 0.012);
    EXPECT_EQ(grid[2], 100 * 1.5);
}

TEST(HistogramGrid, LastValueAtHmaxOneHundredIsNotQuantised)
{
    // One range [95, 100): the last value lies at or above 100 = Hn[1].
    plan_values v = ten_percent(95.0, 100.0);
    ASSERT_EQ(v.ranges.N_DH, 1);
    std::vector<double> grid(o1format::H_histogram_capacity);
    int count = histogram_grid(v, grid.data(), o1format::H_histogram_capacity);
    ASSERT_GE(count, 1);
    const double last = grid[count];
    ASSERT_GE(last, 100.0);
    quantise_grid(v.ranges, grid.data(), count);
    EXPECT_EQ(grid[count], last);
    EXPECT_EQ(grid[0], 2375 * 0.04);
    for (int k = 0; k < count; k++) {
        double steps = grid[k] / 0.04;
        EXPECT_NEAR(steps, std::round(steps), 1e-9) << "k=" << k;
    }
}

TEST(HistogramGrid, CapacityGuard)
{
    // From 0 to 0.06 the grid is 0, 0.05 and one value above 0.06: three
    // places are enough, two end the run before the third value is stored.
    plan_values v = ten_percent(0.0, 0.06);
    std::vector<double> three(3);
    EXPECT_EQ(histogram_grid(v, three.data(), 3), 2);

    std::vector<double> two(2);
    EXPECT_EQ(fatal_message_of([&v, &two] { histogram_grid(v, two.data(), 2); }),
              "!!! Too many histograms: increase the losses or decrease H_max");
}
