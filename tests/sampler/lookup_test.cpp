// The path from H to the histogram, the grid over the bits of H + 1 and the
// ranges, the quotient and the map as arrays, against the lookup code's
// index and the map pairs on and next to every multiple of the steps and
// every end of a grid cell of the program's own tables.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using o1tables::lookup_range;

// m and the four doubles on each side of it.
void add_around(double m, std::vector<double> &Hs)
{
    double below = m, above = m;
    Hs.push_back(m);
    for (int i = 0; i < 4; i++) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, 1e300);
        Hs.push_back(below);
        Hs.push_back(above);
    }
}

// H on k * step (computed several ways, as the rounding of each may land on
// either side of the true multiple) and the doubles around it.
std::vector<double> near_multiples(double step, long k)
{
    std::vector<double> Hs;
    for (double m : {static_cast<double>(k) * step, step * static_cast<double>(k) / 1.0,
                     (static_cast<double>(k) - 0.5) * step + 0.5 * step, static_cast<double>(k) / (1.0 / step)})
        add_around(m, Hs);
    return Hs;
}

// Field values on and next to every multiple of the steps of t's ranges,
// and on and next to the ends of the cells of a grid of `bits` mantissa
// bits (where H + 1 crosses from one cell to the next).
std::vector<double> probes(const o1tables::table &t, int bits)
{
    std::vector<double> Hs;
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        const lookup_range &g = t.ranges[j];
        double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
        for (long k = static_cast<long>(low / g.step); k <= static_cast<long>(g.bound / g.step) + 1; k++)
            for (double H : near_multiples(g.step, k))
                Hs.push_back(H);
    }
    const int shift = 52 - bits;
    const std::uint64_t one = std::bit_cast<std::uint64_t>(1.0);
    for (std::uint64_t c = 1;; c++) {
        double end = std::bit_cast<double>((c + (one >> shift)) << shift) - 1.0;
        if (end > t.H_max)
            break;
        add_around(end, Hs);
    }
    std::erase_if(Hs, [&](double H) { return !(H >= t.H0 && H < t.H_max); });
    return Hs;
}

// The histogram of the draws' path (the grid, and the lookup code's own
// path that the grid's crowded cells take) against the lookup code's index
// and the map, at every probe; the cells are those of that histogram.
void expect_the_lookup_codes_histograms(const o1tables::table &t, const o1tables::detail::draw_table &d)
{
    const std::size_t row = static_cast<std::size_t>(t.Nd_poi + 2);
    long compared = 0;
    for (double H : probes(t, d.grid.bits)) {
        int index = o1tables::lookup_index(t, H);
        ASSERT_GE(index, t.first_index) << H;
        int expected = t.histogram_of[static_cast<std::size_t>(index - t.first_index)];
        ASSERT_EQ(o1tables::histogram_for(t, H), expected) << H;
        ASSERT_EQ(o1tables::detail::block_for(d, H), d.cells.data() + static_cast<std::size_t>(expected) * row)
            << H << " grid bits " << d.grid.bits;
        ASSERT_EQ(o1tables::detail::row_by_lookup_code(d, H), static_cast<std::size_t>(expected) * row) << H;
        compared++;
    }
    EXPECT_GT(compared, 100) << t.H_max;
}

const std::vector<const std::string *> &tables()
{
    static const std::vector<const std::string *> texts = {&default_text(), &raised_text(), &skipping_text(),
                                                           &small_text(), &tight_600_text()};
    return texts;
}

// The grid that the loader builds: one change of histogram at most per cell.
TEST(Lookup, TheHistogramOfEveryFieldValueIsTheOneOfTheLookupCodeAndTheMap)
{
    for (const std::string *text : tables()) {
        auto t = o1tables::read_table(*text);
        const o1tables::detail::draw_table &d = o1tables::detail::draw_part(*t);
        for (const o1tables::detail::grid_cell &c : d.grid.cells)
            ASSERT_NE(c.row[0], o1tables::detail::grid_cell::exact) << t->H_max;
        expect_the_lookup_codes_histograms(*t, d);
    }
}

// Coarser grids, whose cells see the histogram change several times and
// send those field values to the lookup code's path: the same histograms.
TEST(Lookup, CoarseGridsSendCrowdedCellsToTheLookupCode)
{
    for (const std::string *text : tables()) {
        auto t = o1tables::read_table(*text);
        for (int bits : {1, 3}) {
            o1tables::detail::draw_table d = o1tables::detail::draw_part(*t);
            d.grid = o1tables::detail::make_grid(*t, bits, bits);
            ASSERT_EQ(d.grid.bits, bits);
            expect_the_lookup_codes_histograms(*t, d);
            if (text == &tight_600_text()) {
                EXPECT_TRUE(std::any_of(d.grid.cells.begin(), d.grid.cells.end(), [](const auto &c) {
                    return c.row[0] == o1tables::detail::grid_cell::exact;
                }));
            }
        }
    }
}

} // namespace
