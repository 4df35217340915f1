// The path from H to the histogram, the ranges, the quotient and the map
// as arrays, against the lookup code's index and the map pairs on and next
// to every multiple of the steps of the program's own tables.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using o1tables::lookup_range;

// H on k * step (computed several ways, as the rounding of each may land on
// either side of the true multiple) and the doubles around it.
std::vector<double> near_multiples(double step, long k)
{
    std::vector<double> Hs;
    for (double m : {static_cast<double>(k) * step, step * static_cast<double>(k) / 1.0,
                     (static_cast<double>(k) - 0.5) * step + 0.5 * step, static_cast<double>(k) / (1.0 / step)}) {
        double below = m, above = m;
        Hs.push_back(m);
        for (int i = 0; i < 4; i++) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            Hs.push_back(below);
            Hs.push_back(above);
        }
    }
    return Hs;
}

// The histogram of the draws' path against the lookup code's index and the
// map, on each table's range bounds, the multiples of its steps and the
// doubles next to them; the cells are those of that histogram.
TEST(Lookup, TheHistogramOfEveryFieldValueIsTheOneOfTheLookupCodeAndTheMap)
{
    for (const std::string *text :
         {&default_text(), &raised_text(), &skipping_text(), &small_text(), &tight_600_text()}) {
        auto t = o1tables::read_table(*text);
        long compared = 0;
        for (std::size_t j = 0; j < t->ranges.size(); j++) {
            const lookup_range &g = t->ranges[j];
            double low = j == 0 ? t->H0 : t->ranges[j - 1].bound;
            long first = static_cast<long>(low / g.step);
            long last = static_cast<long>(g.bound / g.step) + 1;
            std::vector<long> ks;
            for (long k = first; k <= last; k++)
                ks.push_back(k);
            for (long k : ks)
                for (double H : near_multiples(g.step, k)) {
                    if (!(H >= t->H0 && H < t->H_max))
                        continue;
                    int index = o1tables::lookup_index(*t, H);
                    ASSERT_GE(index, t->first_index) << H;
                    int expected = t->histogram_of[static_cast<std::size_t>(index - t->first_index)];
                    ASSERT_EQ(o1tables::histogram_for(*t, H), expected) << H;
                    const o1tables::detail::draw_table &d = o1tables::detail::draw_part(*t);
                    ASSERT_EQ(o1tables::detail::block_for(d, H),
                              d.cells.data() + static_cast<std::size_t>(expected) *
                                                   static_cast<std::size_t>(t->Nd_poi + 2))
                        << H;
                    compared++;
                }
        }
        EXPECT_GT(compared, 100) << t->H_max;
    }
}

} // namespace
