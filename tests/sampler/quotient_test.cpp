// The quotient of the fast lookup, a multiplication by 1 / step with a
// division near the integers, against the plain (int)(H / step) of the
// lookup code: equal bit for bit on and next to every multiple of a step,
// on random field values, and through the whole path from H to the
// histogram of the program's own tables.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using o1tables::lookup_range;

lookup_range range_of(double bound, double step)
{
    return lookup_range{bound, 0, step, 1.0 / step};
}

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

TEST(Quotient, EqualsThePlainDivisionOnAndNextToEveryMultipleOfTheStep)
{
    // The printed steps of the program's tables and steps with no short
    // binary form, up to quotients near 2^31.
    struct step_case {
        double step;
        long last; // multiples 0 .. last, then a few near the top
    };
    const step_case cases[] = {{0.04, 100000},   {5.0, 100000},      {0.1, 100000},   {0.01, 100000},
                               {0.000001, 100000}, {1.0 / 3.0, 100000}, {0.007, 100000}, {0.3, 100000},
                               {2.5e-7, 100000}, {123.456789, 1000}};
    long compared = 0;
    for (const step_case &c : cases) {
        lookup_range r = range_of(1e300, c.step);
        std::vector<long> ks;
        for (long k = 0; k <= c.last; k++)
            ks.push_back(k);
        for (long k : {1L << 20, (1L << 30) + 1, 2147483000L, 2147483600L})
            ks.push_back(k);
        for (long k : ks)
            for (double H : near_multiples(c.step, k)) {
                if (!(H >= 0.0) || !(H / c.step < 2147483647.0))
                    continue;
                ASSERT_EQ(o1tables::detail::quotient(r, H), static_cast<int>(H / c.step))
                    << "step " << c.step << " H " << H;
                compared++;
            }
    }
    EXPECT_GT(compared, 3000000);

    // The smallest field values, H = 0 and subnormal ones.
    for (double step : {0.04, 5.0, 1e-300}) {
        lookup_range r = range_of(1e300, step);
        for (double H : {0.0, 4.9406564584124654e-324, 1e-310, 2.2250738585072014e-308, 1e-300})
            EXPECT_EQ(o1tables::detail::quotient(r, H), static_cast<int>(H / step)) << step << " " << H;
    }
}

TEST(Quotient, EqualsThePlainDivisionOnRandomFieldValues)
{
    std::mt19937_64 gen(2026);
    std::uniform_real_distribution<double> log_step(-12.0, 3.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int s = 0; s < 200; s++) {
        double step = std::pow(10.0, log_step(gen));
        lookup_range r = range_of(1e300, step);
        double top = step * std::pow(2.0, 31.0 * unit(gen));
        for (int i = 0; i < 20000; i++) {
            double H = top * unit(gen);
            ASSERT_EQ(o1tables::detail::quotient(r, H), static_cast<int>(H / step)) << step << " " << H;
        }
    }
}

// The histogram of the fast path against the lookup code's index and the
// map, on each table's range bounds, the multiples of its steps and the
// doubles next to them.
TEST(Quotient, TheHistogramOfEveryFieldValueIsTheOneOfTheLookupCodeAndTheMap)
{
    for (const std::string *text : {&default_text(), &raised_text(), &skipping_text(), &small_text()}) {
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
                    compared++;
                }
        }
        EXPECT_GT(compared, 100) << t->H_max;
    }
}

} // namespace
