// The plain map at an index whose lowest field value lies a double below
// its histogram: 39 steps of 0.012 are 0.468, but the double below it
// divides to 39 as well, so index 39 starts a double below a histogram at
// 0.468, within o1format::served_margin.
#include "plain/plan.h"
#include "format/lookup_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(PlainMap, AHistogramPrintedADoubleAboveWhereItsIndexStartsServesIt)
{
    plan_values v;
    v.H0 = 0.0;
    v.H_max = 1.0;
    v.ratio = 1.015;
    v.ranges.N_DH = 1;
    v.ranges.Hn[1] = 100.0;
    v.ranges.D_Hn[1] = 0.012;
    const double at_39 = 39 * 0.012;
    ASSERT_EQ(at_39, 0.468);
    ASSERT_EQ(o1format::lowest_of_index(o1format::lookup_line{1.0, 0, 0.012}, 39), std::nextafter(at_39, 0.0));

    std::vector<double> H_histogram = {0.0, at_39, 0.9};
    int cst[100];
    compute_offsets(v, cst);
    EXPECT_EQ(cst[1], 0);
    std::vector<map_entry> H_map;
    build_h_map(v, H_histogram.data(), 2, cst, H_map);
    ASSERT_EQ(H_map.size(), 84u); // indices 0 .. 83, the last below 1
    for (int m = 0; m < 84; m++) {
        EXPECT_EQ(H_map[static_cast<std::size_t>(m)].index, m);
        EXPECT_EQ(H_map[static_cast<std::size_t>(m)].histogram, m < 39 ? 0 : m < 75 ? 1 : 2) << m;
    }
}
