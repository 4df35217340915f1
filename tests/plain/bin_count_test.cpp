// The bin-count rule: the number of bins of every histogram from the ratio
// of neighbouring normalisation integrals.
#include "ground/bin_count.h"
#include "ground/density.h"
#include "ground/run_state.h"

#include <gtest/gtest.h>

TEST(BinCount, TableOfLosses)
{
    // The ratio as main forms it: 1 + 0.5 * (losses / 100).
    struct loss_case {
        double losses;
        int expected;
    };
    const loss_case cases[] = {
        {1, 1666}, {2, 624}, {3, 384}, {10, 104}, {14, 73}, {14.1, 60},
        {20, 38},  {100, 7}, {605, 1}, {604.5, 1}, {1000, 1},
    };
    for (const loss_case &c : cases) {
        double ratio = 1.0 + 0.5 * (c.losses / 100.0);
        EXPECT_EQ(nd_poi_from_factor(ratio), c.expected) << "losses=" << c.losses;
    }
}

TEST(BinCount, RatiosAsReadBackWithSixDecimals)
{
    // Phase two reads the ratio from "%f" text; 1.07 is not above 1.07.
    struct ratio_case {
        double ratio;
        int expected;
    };
    const ratio_case cases[] = {
        {1.005, 1666}, {1.01, 624}, {1.05, 104}, {1.07, 73}, {1.0705, 60}, {1.1, 38}, {1.5, 7}, {4.025, 1},
        {1.002, 1},    // a division by zero: not finite
        {1.001, 1},    // v below 1
        {1.002001, 5000000},
    };
    for (const ratio_case &c : cases)
        EXPECT_EQ(nd_poi_from_factor(c.ratio), c.expected) << "ratio=" << c.ratio;
}
