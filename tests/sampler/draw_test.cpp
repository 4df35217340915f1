// The draws against the exact distribution: Kolmogorov-Smirnov tests with
// fixed seeds, the observed acceptance against the expected one, and the
// counts of the doubles next to 1 against the share of each.
#include "draw_checks.h"
#include "sampler_support.h"

#include "o1tables/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using o1tables::o1_distribution;
using H_value = o1_distribution::param_type;
using draw_checks::exact_cdf;
using draw_checks::ks_p_value;
using draw_checks::significance;
using fill_way = o1tables::detail::fill_way;

// The ways of fill that this processor runs, each tried on its own; the
// test log names them (CI runs those of its machine).
std::vector<fill_way> fill_ways_here()
{
    std::vector<fill_way> ways;
    for (fill_way w : {fill_way::single_draws, fill_way::inversion_avx2, fill_way::inversion_avx512})
        if (o1tables::detail::fill_way_runs(w))
            ways.push_back(w);
    return ways;
}

const char *way_name(fill_way w)
{
    return w == fill_way::single_draws ? "single draws" : w == fill_way::inversion_avx2 ? "AVX2" : "AVX-512";
}

std::vector<double> fill_by(fill_way w, const std::shared_ptr<const o1tables::table> &t, std::mt19937_64 &gen,
                            const std::vector<double> &H)
{
    std::vector<double> x(H.size());
    o1tables::detail::fill_by(w, o1tables::detail::draw_part(*t), o1tables::detail::exponential_layers(), gen,
                              H.data(), x.data(), x.size());
    return x;
}

// The lookup of the test's own: the index from the C line of the range, then
// the map; the expected acceptance from the histogram's record.
double acceptance_from_file(const o1tables::table &t, double H)
{
    std::size_t r = 0;
    while (!(H < t.ranges[r].bound))
        r++;
    int j = t.ranges[r].cst + static_cast<int>(H / t.ranges[r].step);
    int k = t.histogram_of[static_cast<std::size_t>(j - t.first_index)];
    double integral = H == 0.0 ? 2.0 : -std::expm1(-2.0 * H) / H;
    return integral / (t.Nd_poi * t.area[static_cast<std::size_t>(k)]);
}

struct draw_case {
    const char *what;
    const std::string &(*text)();
    double H; // NaN: just below H_max
};

void PrintTo(const draw_case &c, std::ostream *os)
{
    *os << c.what;
}

double case_H(const o1tables::table &t, double H)
{
    return std::isnan(H) ? std::nextafter(t.H_max, 0.0) : H;
}

class Draws : public ::testing::TestWithParam<draw_case> {};

TEST_P(Draws, FollowTheExactDistributionAndAcceptAsExpected)
{
    const draw_case &c = GetParam();
    auto table = o1tables::read_table(c.text());
    const double H = case_H(*table, c.H);
    o1_distribution d(table, H);
    std::mt19937_64 gen(20261218);
    const int n = 200000;
    auto expect_inside = [](const std::vector<double> &sample) {
        for (double x : sample) {
            ASSERT_GE(x, -1.0);
            ASSERT_LT(x, 1.0);
        }
    };
    // At the distribution's H: draws before the row for H is laid (half
    // as many as it takes), then, from twice as many on, those from the
    // row.
    const long before_row = o1tables::detail::draws_before_row;
    std::vector<double> sample(static_cast<std::size_t>(before_row / 2));
    for (double &x : sample)
        x = d(gen);
    expect_inside(sample);
    EXPECT_GT(ks_p_value(sample, H), significance) << c.what << " at H=" << H << " before the row is laid";
    for (long k = before_row / 2; k < 2 * before_row; k++)
        d(gen);
    sample.resize(n);
    for (double &x : sample)
        x = d(gen);
    expect_inside(sample);
    EXPECT_GT(ks_p_value(sample, H), significance) << c.what << " at H=" << H << " from the row laid for H";
    // H passed to each draw.
    for (double &x : sample)
        x = d(gen, H_value(H));
    expect_inside(sample);
    EXPECT_GT(ks_p_value(sample, H), significance) << c.what << " at H=" << H << " passed to the draw";
    // From the table's histogram, counting the trials.
    long trials = 0;
    for (double &x : sample)
        x = d.draw_counted(gen, trials);
    expect_inside(sample);
    EXPECT_GT(ks_p_value(sample, H), significance) << c.what << " at H=" << H << " from the table";
    // The same H for every site of a batch, by fill and by each of its ways.
    const std::vector<double> H_batch(n, H);
    std::vector<double> batch(n);
    d.fill(gen, H_batch, batch);
    expect_inside(batch);
    EXPECT_GT(ks_p_value(batch, H), significance) << c.what << " at H=" << H << " with fill";
    for (fill_way w : fill_ways_here()) {
        batch = fill_by(w, table, gen, H_batch);
        expect_inside(batch);
        EXPECT_GT(ks_p_value(batch, H), significance) << c.what << " at H=" << H << " by " << way_name(w);
    }

    // n draws take trials ~ n / p; the observed share has the standard
    // deviation p sqrt((1 - p) / n).  4 of them: a significance of 6e-5.
    double p = acceptance_from_file(*table, H);
    double observed = n / static_cast<double>(trials);
    EXPECT_NEAR(observed, p, 4.0 * p * std::sqrt((1.0 - p) / n)) << c.what << " at H=" << H;
    EXPECT_DOUBLE_EQ(o1tables::expected_acceptance(*table, H), p);
}

const double near_max = std::nan("");
const double exponential_from = o1tables::detail::exponential_from;
const double fold_always_below = o1tables::detail::fold_always_below;
const double fitted_up_to = o1tables::detail::fitted_up_to;

INSTANTIATE_TEST_SUITE_P(
    AtSeveralH, Draws,
    ::testing::Values(draw_case{"H = H0 = 0, the uniform histogram", default_text, 0.0},
                      draw_case{"H0 = 0.5", raised_text, 0.5},
                      draw_case{"between histograms 8 (0.40) and 9 (0.44)", default_text, 0.42},
                      draw_case{"between histograms 115 (135) and 116 (140) in the second range", default_text, 137.5},
                      draw_case{"at the top of a lookup index, the most loss", default_text,
                                std::nextafter(140.0, 0.0)},
                      draw_case{"just below H_max = 200", default_text, near_max},
                      draw_case{"just below H_max = 150, H0 = 0.5", raised_text, near_max},
                      draw_case{"few wide bins, 87 % loss", small_text, std::nextafter(1.6, 3.0)},
                      draw_case{"a walk that skipped an index", skipping_text, std::nextafter(100.0, 0.0)},
                      draw_case{"--tight to 600, bins whose lower bound is 0", tight_600_text, 580.0},
                      draw_case{"--tight to 600, just below H_max", tight_600_text, near_max},
                      draw_case{"just below the exponential's way, from the table", default_text,
                                std::nextafter(exponential_from, 0.0)},
                      draw_case{"the smallest H of the exponential's way", default_text, exponential_from},
                      draw_case{"just below where every draw is folded no more", default_text,
                                std::nextafter(fold_always_below, 0.0)},
                      draw_case{"where the fold becomes a rare branch", default_text, fold_always_below},
                      draw_case{"the largest H with a row laid for it", tight_1e12_text, fitted_up_to},
                      draw_case{"just above, the exponential's way for good", tight_1e12_text,
                                std::nextafter(fitted_up_to, 2.0 * fitted_up_to)}));

// The test has the power to see a wrong distribution: draws at H = 3 fail
// against the distribution at H = 3.3, and so do the proposals alone (no
// acceptance step) between two histograms.
TEST(DrawsPower, WrongDistributionsFailTheTest)
{
    auto table = o1tables::read_table(default_text());
    std::mt19937_64 gen(5);
    const int n = 200000;
    o1_distribution d(table, 3.0);
    std::vector<double> sample(n);
    for (double &x : sample)
        x = d(gen);
    EXPECT_LT(ks_p_value(sample, 3.3), 1e-6);

    const double H = 137.5;
    const int k = o1tables::histogram_for(*table, H);
    const std::vector<o1tables::envelope_bin> b = o1tables::bins_of(*table, k);
    std::uniform_int_distribution<int> bin(0, table->Nd_poi - 1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double &x : sample) {
        const o1tables::envelope_bin &e = b[bin(gen)];
        x = e.left + u(gen) * e.width;
    }
    EXPECT_LT(ks_p_value(sample, H), 1e-6);
}

// With H changing at every draw, on both sides of the field values where
// the way changes (the table below exponential_from, the fold without a
// branch below fold_always_below), one draw at a time, by fill and by each
// of its ways, the draws at each H still follow their own distribution.
TEST(DrawsVaryingH, EachHFollowsItsDistribution)
{
    auto table = o1tables::read_table(default_text());
    const std::vector<double> Hs = {0.0005, exponential_from, 0.01, 0.4, 0.999, 1.0, 7.0, 137.5, 199.99};
    const int rounds = 100000;
    std::vector<double> H;
    for (int i = 0; i < rounds; i++)
        H.insert(H.end(), Hs.begin(), Hs.end());
    struct way {
        const char *what;
        std::vector<double> x;
    };
    o1_distribution d(table);
    std::mt19937_64 gen(77);
    std::vector<way> ways;
    ways.push_back({"one at a time", std::vector<double>(H.size())});
    for (std::size_t i = 0; i < H.size(); i++)
        ways.back().x[i] = d(gen, H_value(H[i]));
    ways.push_back({"with fill", std::vector<double>(H.size())});
    d.fill(gen, H, ways.back().x);
    for (fill_way w : fill_ways_here())
        ways.push_back({way_name(w), fill_by(w, table, gen, H)});
    for (const way &w : ways) {
        std::vector<std::vector<double>> samples(Hs.size());
        for (std::size_t i = 0; i < w.x.size(); i++)
            samples[i % Hs.size()].push_back(w.x[i]);
        for (std::size_t h = 0; h < Hs.size(); h++)
            EXPECT_GT(ks_p_value(samples[h], Hs[h]), significance) << "H=" << Hs[h] << " " << w.what;
    }
    // The distribution's own H stays where it was.
    EXPECT_EQ(d.H(), 0.0);
}

// fill by each way: one after the other, the single draws d(g, H[i]) with
// the same generator; by inversion, x[i] is the inverse of the
// distribution function at H[i] of the i-th uniform (to the few ulps of the
// vector functions, against the same inversion in scalar code, the uniform
// taken in the middle of its step; where that rounds to 1 the draw is made
// again, after the batch's uniforms, and the comparison stops).  The batch
// ends on a part of a vector and crosses the chunks of uniforms; it holds
// H = 0, H below and above the point where the inversion turns to 2u - 1,
// and vectors of H all above the point where expm1(-2H) is -1 and vectors
// that mix both sides of it.  An array may be drawn in place; the same
// seed gives the same draws.
TEST(DrawsFill, EachWayIsTheSingleDrawsOrTheInversionAtEachH)
{
    auto table = o1tables::read_table(raised_text());
    std::vector<double> H;
    for (int i = 0; i < 5003; i++)
        H.push_back(0.5 + 0.0298 * i);
    auto zero = o1tables::read_table(default_text());
    std::vector<double> H0 = {0.0, 1e-160, 1e-140, 1e-5, 199.9, 199.9, 3.0, 0.0, 0.0, 150.0, 1e-300, 18.7, 19.0, 25.0};
    for (auto [t, fields] : {std::pair(table, &H), std::pair(zero, &H0)}) {
        o1_distribution d(t);
        for (fill_way w : fill_ways_here()) {
            std::mt19937_64 g1(5), g2(5), g3(5);
            const std::vector<double> x = fill_by(w, t, g1, *fields);
            bool in_step = true;
            for (std::size_t i = 0; i < fields->size(); i++) {
                const double h = (*fields)[i];
                ASSERT_GE(x[i], -1.0) << way_name(w);
                ASSERT_LT(x[i], 1.0) << way_name(w);
                if (!in_step)
                    continue;
                if (w == fill_way::single_draws) {
                    ASSERT_EQ(x[i], d(g2, H_value(h))) << i << " H=" << h;
                    continue;
                }
                const double u = o1tables::detail::unit_uniform(g2);
                const double v = 1.0 - u - 0x1.0p-54;
                double expected = h < 1e-150 ? 2.0 * u - 1.0 : 1.0 + std::log1p(v * std::expm1(-2.0 * h)) / h;
                expected = std::max(expected, -1.0);
                if (expected < 1.0)
                    ASSERT_NEAR(x[i], expected, 1e-14) << way_name(w) << " " << i << " H=" << h << " u=" << u;
                else
                    in_step = false;
            }
            std::vector<double> in_place = *fields;
            o1tables::detail::fill_by(w, o1tables::detail::draw_part(*t), o1tables::detail::exponential_layers(), g3,
                                      in_place.data(), in_place.data(), in_place.size());
            EXPECT_EQ(in_place, x) << way_name(w);
        }
    }
    o1_distribution d(table);
    std::mt19937_64 gen(1);
    d.fill(gen, std::span<const double>(), std::span<double>());
}

// Other generators: a 32-bit one (two calls per uniform) and one of 31 bits
// (through generate_canonical, whose 53 bits fill the top of the word the
// exponential's way reads), at the distribution's H, before the row and
// from it, and passed to the draw, small and large.
TEST(DrawsOtherGenerators, FollowTheExactDistribution)
{
    auto table = o1tables::read_table(default_text());
    const int n = 100000;
    auto check = [&](auto gen, const char *what) {
        for (double H : {2.5, 150.0}) {
            o1_distribution d(table, H);
            std::vector<double> fixed(n), later(n), passed(n);
            for (double &x : fixed)
                x = d(gen);
            for (long k = n; k < 2 * o1tables::detail::draws_before_row; k++)
                d(gen);
            for (double &x : later) // from the row laid for H
                x = d(gen);
            for (double &x : passed)
                x = d(gen, H_value(H));
            EXPECT_GT(ks_p_value(fixed, H), significance) << what << " H=" << H;
            EXPECT_GT(ks_p_value(later, H), significance) << what << " H=" << H << " from the row";
            EXPECT_GT(ks_p_value(passed, H), significance) << what << " H=" << H << " passed";
        }
    };
    check(std::mt19937(3), "32 bits");
    check(std::minstd_rand(3), "31 bits");
}

// One table shared by threads, each with its own generator: every thread
// draws what it would draw alone.
TEST(DrawsThreads, ShareOneTable)
{
    auto table = o1tables::read_table(default_text());
    auto draws = [&](unsigned seed, std::vector<double> &out) {
        o1_distribution d(table);
        std::mt19937_64 gen(seed);
        for (int i = 0; i < 20000; i++)
            out.push_back(d(gen, H_value(0.01 * (i % 19000))));
    };
    std::vector<std::vector<double>> alone(4), together(4);
    for (unsigned s = 0; s < 4; s++)
        draws(s, alone[s]);
    std::vector<std::thread> threads;
    for (unsigned s = 0; s < 4; s++)
        threads.emplace_back(draws, s, std::ref(together[s]));
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(alone, together);
}

// One distribution shared by threads for the draws with H passed and for
// fill (which change nothing in it; the C API and the Python module share
// one so), while one more thread draws from it at its own H and lays its
// row: each thread draws what it would draw alone.
TEST(DrawsThreads, ShareOneDistributionForDrawsWithHPassedAndFill)
{
    auto table = o1tables::read_table(default_text());
    o1_distribution shared(table, 20.0);
    auto draws = [](const o1_distribution &d, unsigned seed, std::vector<double> &out) {
        std::mt19937_64 gen(seed);
        std::vector<double> H(512), x(512);
        for (int i = 0; i < 40; i++) {
            for (std::size_t k = 0; k < H.size(); k++)
                H[k] = 0.01 * static_cast<double>((k * 37 + static_cast<std::size_t>(i)) % 19000);
            d.fill(gen, H, x);
            out.insert(out.end(), x.begin(), x.end());
            for (double h : H)
                out.push_back(d(gen, H_value(h)));
        }
    };
    std::vector<std::vector<double>> alone(4), together(4);
    for (unsigned s = 0; s < 4; s++)
        draws(o1_distribution(table, 20.0), s, alone[s]);
    std::vector<std::thread> threads;
    for (unsigned s = 0; s < 4; s++)
        threads.emplace_back(draws, std::cref(shared), s, std::ref(together[s]));
    std::mt19937_64 own(9);
    double sum = 0.0;
    for (long k = 0; k < 3 * o1tables::detail::draws_before_row; k++)
        sum += shared(own);
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(alone, together);
    EXPECT_GT(sum, 0.0);
}

// The field values at which the tests lay rows: 0, the flat density of
// subnormal H, small H, H around the place where the tail comes (between
// 3 and 3.3), and H as large as a distribution lays its row.
const double row_H[] = {0.0, 1e-300, 1e-9, 0.42,  1.5,   3.0, 3.3, 3.5,
                        3.8, 20.0,   137.5, 580.0, 4e3, 1e5, 1e8};

// The bin's right end: the next one's left edge, and for the last, its
// left edge and width.
double right_of(const o1tables::detail::fitted_row &row, std::size_t i)
{
    return i + 1 < row.bins.size() ? row.bins[i + 1].left : row.bins[i].left + row.bins[i].width;
}

// The row laid for one H: fitted_bins bins from -1 on, each as wide as the
// gap to the next, the last ending short of 1 - 2^-54 (where the reals
// begin that round to 1) by less than 2^-49 of its width; bins of one area that
// cover the density (the largest value on each bin times its width lies
// below the area); a share of proposals taken at once, u below inner of
// 2^53, under the density's least value on the bin over its height (and
// short of it by no more than its margin), placed at most on the bin's
// right end, with or without a fused multiply-add; the tail, where the
// density is far from flat, holding the mass left of its edge; and of all
// proposals at most 0.4 % refused, at every H up to 1e8.
TEST(DrawsFixedH, TheRowLaidForHCoversTheDensityAndRefusesLittle)
{
    o1tables::detail::fitted_row row;
    for (double H : row_H) {
        ASSERT_TRUE(o1tables::detail::fit_row(H, row)) << "H=" << H;
        const std::vector<o1tables::detail::row_bin> &b = row.bins;
        ASSERT_EQ(b.size(), static_cast<std::size_t>(o1tables::detail::fitted_bins)) << "H=" << H;
        EXPECT_EQ(b[0].left, -1.0);
        const double short_of_end = 1.0 - b.back().left - 0x1.0p-54; // (exact where the last bin lies)
        EXPECT_LT(b.back().width, short_of_end) << "H=" << H;
        EXPECT_GT(b.back().width, short_of_end * (1.0 - 0x1.0p-49)) << "H=" << H;
        const double a = row.area;
        double mass = 0.0; // the density's integral over the bins, tail included
        for (std::size_t i = 0; i < b.size(); i++) {
            const double left = b[i].left, right = right_of(row, i), width = b[i].width;
            ASSERT_LT(left, right) << "H=" << H << " bin " << i;
            if (i + 1 < b.size()) {
                ASSERT_EQ(width, right - left) << "H=" << H << " bin " << i;
            }
            // (the last bin's end, short of 1 - 2^-54, is no double)
            const double in_bin = i + 1 < b.size() || H == 0.0
                                      ? (exact_cdf(H, right) - exact_cdf(H, left)) * o1tables::density_integral(H)
                                      : std::exp((left - 1.0) * H) * std::expm1(width * H) / H;
            mass += in_bin;
            if (i == 0 && row.tail.present) {
                EXPECT_EQ(row.tail.edge, right);
                EXPECT_EQ(b[i].inner, 0u);
                ASSERT_LE(row.tail.accept, 1.0);
                EXPECT_NEAR(row.tail.accept * a, in_bin, 1e-9 * in_bin) << "H=" << H;
                // where the density over the tail is far from flat: an
                // envelope of its own bin's height would not cover it
                EXPECT_GT(std::exp((right - 1.0) * H) * width, a) << "H=" << H;
                continue;
            }
            ASSERT_LE(std::exp((right - 1.0) * H) * width, a * (1.0 - 1e-13)) << "H=" << H << " bin " << i;
            const double least = std::exp((left - 1.0) * H) * width / a;
            const double share = static_cast<double>(b[i].inner) * 0x1.0p-53;
            ASSERT_LE(share, least) << "H=" << H << " bin " << i;
            ASSERT_GE(share, std::min(1.0, least) * (1.0 - 1e-11)) << "H=" << H << " bin " << i;
            if (b[i].inner > 0) {
                const double top = static_cast<double>(b[i].inner - 1);
                ASSERT_LE(left + top * b[i].scale, right) << "H=" << H << " bin " << i;
                ASSERT_LE(std::fma(top, b[i].scale, left), right) << "H=" << H << " bin " << i;
                ASSERT_GE(left + top * b[i].scale, right - 2e-15 * width) << "H=" << H << " bin " << i;
            }
        }
        // (all but the reals from 1 - 2^-54 on, which round to 1)
        const double rounding_to_one = H > 0.0 ? -std::expm1(-H * 0x1.0p-54) / H : 0x1.0p-54;
        EXPECT_NEAR(mass, o1tables::density_integral(H) - rounding_to_one, 1e-9 * mass) << "H=" << H;
        const double acceptance = mass / (static_cast<double>(b.size()) * a);
        EXPECT_GE(acceptance, 0.996) << "H=" << H;
        EXPECT_EQ(row.tail.present, H >= 3.3) << "H=" << H;
    }
}

// Where a bin of the row would be narrower than the doubles next to 1 (H
// above some 1e13), no row is laid; a distribution lays none above
// fitted_up_to, where its draws keep the exponential's way.
TEST(DrawsFixedH, NoRowWhereItsBinsWouldBeNarrowerThanTheDoubles)
{
    o1tables::detail::fitted_row row;
    for (double H : {1e14, 1e18, std::numeric_limits<double>::max()})
        EXPECT_FALSE(o1tables::detail::fit_row(H, row)) << "H=" << H;
    EXPECT_TRUE(o1tables::detail::fit_row(o1tables::detail::fitted_up_to, row));
}

// The tail of a row laid for a large H, which a proposal reaches once in
// about a thousand: as many draws land left of its edge as the density puts
// there (within 4 standard deviations), and those draws follow the
// density's own shape there.
TEST(DrawsFixedH, TheTailFollowsTheDensity)
{
    struct tail_case {
        const std::string &(*text)();
        double H;
    };
    for (const tail_case &c : {tail_case{default_text, 4.0}, tail_case{default_text, 137.5},
                               tail_case{tight_600_text, 580.0}}) {
        auto table = o1tables::read_table(c.text());
        o1_distribution d(table, c.H);
        o1tables::detail::fitted_row row;
        ASSERT_TRUE(o1tables::detail::fit_row(c.H, row));
        ASSERT_TRUE(row.tail.present);
        const double edge = row.tail.edge, p = exact_cdf(c.H, edge);
        std::mt19937_64 gen(7);
        const long n = 2000000;
        std::vector<double> in_tail;
        for (long k = 0; k < n; k++) {
            const double x = d(gen);
            if (x < edge)
                in_tail.push_back(x);
        }
        const double expected = p * static_cast<double>(n);
        EXPECT_NEAR(static_cast<double>(in_tail.size()), expected, 4.0 * std::sqrt(expected)) << "H=" << c.H;
        // The draws in the tail against the distribution function there.
        std::sort(in_tail.begin(), in_tail.end());
        const double m = static_cast<double>(in_tail.size());
        double D = 0.0;
        for (std::size_t i = 0; i < in_tail.size(); i++) {
            const double F = exact_cdf(c.H, in_tail[i]) / p;
            D = std::max({D, (static_cast<double>(i) + 1.0) / m - F, F - static_cast<double>(i) / m});
        }
        EXPECT_LT(D * std::sqrt(m), 1.95) << "H=" << c.H << ": the tail's own shape (significance 0.001)";
    }
}

// The bounds of a row laid for one H, which decide most proposals that
// leave the squeeze without exp: the density over the bin's height at x =
// left + t * width lies between the lower and the upper line at t, at
// every bin's ends and inside it, for H from 0 to where the density
// underflows in the leftmost bins; and they decide: of the heights above
// the squeeze, those between the lines, which need exp, are under a tenth
// (without the lines, all).
TEST(DrawsBounds, HoldTheDensityBetweenThemAndSpareMostExps)
{
    double above_squeeze = 0.0, between = 0.0;
    o1tables::detail::fitted_row row;
    for (double H : row_H) {
        ASSERT_TRUE(o1tables::detail::fit_row(H, row));
        const double a = row.area;
        for (std::size_t i = row.tail.present ? 1 : 0; i < row.bins.size(); i++) {
            const o1tables::detail::bin_bounds &q = row.bounds[i];
            const double left = row.bins[i].left, width = row.bins[i].width;
            const double squeeze = static_cast<double>(row.bins[i].inner) * 0x1.0p-53;
            above_squeeze += 1.0 - squeeze;
            const int steps = 64;
            for (int k = 0; k <= steps + 1; k++) {
                const double t = k == 0 ? 0.0 : k <= steps ? (k - 0.5) / steps : std::nextafter(1.0, 0.0);
                const double x = left + t * width;
                const double ratio = std::exp((x - 1.0) * H) * width / a;
                const double lower = q.lower0 + (static_cast<double>(q.lower1) - q.lower0) * t;
                const double upper = q.upper0 + (static_cast<double>(q.upper1) - q.upper0) * t;
                ASSERT_LE(lower, ratio) << "H=" << H << " bin " << i << " t=" << t;
                ASSERT_GE(upper, ratio) << "H=" << H << " bin " << i << " t=" << t;
                if (k >= 1 && k <= steps)
                    between += std::max(0.0, std::min(1.0, upper) - std::max(squeeze, lower)) / steps;
            }
        }
    }
    EXPECT_LT(between, 0.1 * above_squeeze);
}

// The exponential's layers as their definition gives them: one area for
// all, the base's (r + 1) exp(-r) with its tail; each layer reaching from
// exp(-t_i) to exp(-t_(i+1)), the top one to 1 at t = 0; widths that
// shrink upwards; and the inner part of each, u below `inner`, the points
// whose y lies below the next layer's width, short of it by one u at most.
TEST(DrawsExponential, TheLayersHoldOneAreaAndCloseAtTheTop)
{
    const o1tables::detail::exp_layers &z = o1tables::detail::exponential_layers();
    const int count = o1tables::detail::exp_layer_count;
    auto width = [&](int i) { return i == count ? 0.0 : z.scale[i] * 0x1.0p53; };
    EXPECT_NEAR(z.area, (z.r + 1.0) * std::exp(-z.r), 1e-16);
    EXPECT_EQ(width(0), z.r + 1.0);
    EXPECT_EQ(width(1), z.r);
    EXPECT_EQ(z.bottom[count], 1.0);
    for (int i = 1; i < count; i++) {
        ASSERT_LT(width(i + 1), width(i)) << i;
        ASSERT_NEAR(z.bottom[i], std::exp(-width(i)), 1e-15) << i;
        // (the top layer closes at 1 to the rounding of the walk up: 4e-13)
        ASSERT_NEAR(width(i) * (z.bottom[i + 1] - z.bottom[i]), z.area, 1e-12 * z.area) << "layer " << i;
    }
    for (int i = 0; i < count; i++) {
        const double inner = static_cast<double>(z.inner[i]);
        ASSERT_LE(inner * z.scale[i], width(i + 1)) << i;
        ASSERT_GE((inner + 1.0) * z.scale[i], width(i + 1)) << i;
    }
}

// Its draws: the exponential distribution (KS), with as many beyond r,
// where the tail starts again at r, and beyond 2r (a tail of a tail) as
// exp(-r) and exp(-2r) say, within 4 standard deviations; from words of 53
// bits in their top (a source of uniform doubles, as the C interface's),
// the same.
TEST(DrawsExponential, FollowTheExponentialDistribution)
{
    const o1tables::detail::exp_layers &z = o1tables::detail::exponential_layers();
    struct top_53_bits {
        using result_type = std::uint64_t;
        static constexpr result_type min() { return 0; }
        static constexpr result_type max() { return ~result_type(0); }
        std::mt19937_64 g{4};
        result_type operator()() { return g() & ~result_type(0x7ff); }
    };
    auto check = [&](auto gen, const char *what) {
        const long n = 4000000;
        std::vector<double> y(n);
        long beyond_r = 0, beyond_2r = 0;
        for (double &v : y) {
            v = o1tables::detail::exponential(z, gen);
            ASSERT_GE(v, 0.0);
            beyond_r += v >= z.r;
            beyond_2r += v >= 2.0 * z.r;
        }
        for (auto [count, at] : {std::pair(beyond_r, z.r), std::pair(beyond_2r, 2.0 * z.r)}) {
            const double expected = std::exp(-at) * static_cast<double>(n);
            EXPECT_NEAR(static_cast<double>(count), expected, 4.0 * std::sqrt(expected) + 1.0)
                << what << " beyond " << at;
        }
        y.resize(400000);
        std::sort(y.begin(), y.end());
        double D = 0.0;
        const double m = static_cast<double>(y.size());
        for (std::size_t i = 0; i < y.size(); i++) {
            const double F = -std::expm1(-y[i]);
            D = std::max({D, (static_cast<double>(i) + 1.0) / m - F, F - static_cast<double>(i) / m});
        }
        EXPECT_GT(draw_checks::ks_p_of(D, m), significance) << what;
    };
    check(std::mt19937_64(3), "64-bit words");
    check(top_53_bits(), "53-bit words");
}

// The tests on the way to x that decide without a branch each: q = y / H
// gives x = 1 - q at once for q in [2^-53, 2[ (below, x may round to 1;
// from 2, y must be folded); x folded on q is 1 - (q mod 2) and lies in
// ]-1, 1]; |x| < 1 takes neither end; and 1 / H is made for every H with
// no division by 0, which a user's program may trap.
TEST(DrawsExponential, TheTestsOnQAndXTakeTheirRangeAndNoMore)
{
    const double below_2 = std::nextafter(2.0, 0.0), small = 0x1.0p-53;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct {
        double q;
        bool inside;
    } cases[] = {{0.0, false}, {0x1.0p-54, false}, {std::nextafter(small, 0.0), false}, {small, true},
                 {0.5, true},  {below_2, true},    {2.0, false},                      {inf, false},
                 {nan, false}, {-0.0, false}};
    for (auto c : cases) {
        EXPECT_EQ(o1tables::detail::plainly_inside(c.q), c.inside) << c.q;
        if (c.inside) {
            EXPECT_LT(1.0 - c.q, 1.0) << c.q;
            EXPECT_GT(1.0 - c.q, -1.0) << c.q;
        }
    }
    // The fold is 1 - (q mod 2) to the last bit; where that is 1 (q an
    // even whole number, or so small that 1 - q rounds to 1) it may be -1
    // as well, and both go to the rest.
    for (double q : {0.0, 0x1.0p-60, 0.25, 1.5, below_2, 2.0, 3.999, 4.0, 6.0, std::nextafter(6.0, 7.0), 1000.25,
                     8191.0, 8192.0}) {
        const double x = o1tables::detail::folded(q);
        const double expected = 1.0 - std::fmod(q, 2.0);
        if (expected == 1.0)
            EXPECT_EQ(std::fabs(x), 1.0) << q;
        else
            EXPECT_EQ(x, expected) << q;
    }
    for (auto [x, inside] : {std::pair(-1.0, false), std::pair(std::nextafter(-1.0, 0.0), true), std::pair(-0.0, true),
                             std::pair(std::nextafter(1.0, 0.0), true), std::pair(1.0, false),
                             std::pair(std::nextafter(-1.0, -2.0), false), std::pair(1.5, false)})
        EXPECT_EQ(o1tables::detail::strictly_inside(x), inside) << x;
    std::feclearexcept(FE_ALL_EXCEPT);
    for (double H : {0.0, -0.0, 1e-310, -1e-310, 0x1.0p-10, 3.0, inf, -inf, nan})
        EXPECT_FALSE(std::isinf(H_value(H).H() + o1tables::detail::inverse_of(H) - H)) << H;
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
    EXPECT_EQ(o1tables::detail::inverse_of(3.0), 1.0 / 3.0);
    EXPECT_EQ(o1tables::detail::inverse_of(o1tables::detail::exponential_from), 1024.0);
}

// y folded into [0, 2H[ is y modulo 2H (to the rounding of y's size), and
// x stays in [-1, 1[ at any H, also where nearly all of the density lies
// within 2^-54 of 1 and every draw rounds there (the draw must then end,
// as the double below 1 where the arithmetic gives no other).
TEST(DrawsExponential, FoldedAndRoundedDrawsStayInside)
{
    for (double c : {0x1.0p-9, 0.3, 1.0, 2.0, 7.5}) {
        const double inverse_c = 1.0 / c;
        for (double y : {0.0, c * 0.5, c, std::nextafter(c, 0.0), 3.0 * c, 3.0 * c * (1.0 + 1e-16), 17.25, 40.0}) {
            const double r = o1tables::detail::fold(y, c, inverse_c);
            ASSERT_GE(r, 0.0) << y << " mod " << c;
            ASSERT_LT(r, c) << y << " mod " << c;
            const double expected = std::fmod(y, c);
            ASSERT_TRUE(std::fabs(r - expected) <= 1e-15 * (y + c) || std::fabs(r - expected + c) <= 1e-15 * (y + c) ||
                        std::fabs(r - expected - c) <= 1e-15 * (y + c))
                << y << " mod " << c << " = " << r << ", not " << expected;
        }
    }
    const o1tables::detail::exp_layers &z = o1tables::detail::exponential_layers();
    std::mt19937_64 gen(8);
    for (double H : {0x1.0p-10, 0.3, 1e13, 1e16, 1e17, 1e18, 1e300, std::numeric_limits<double>::max()}) {
        long top = 0;
        for (int k = 0; k < 20000; k++) {
            const double x = o1tables::detail::draw_exponential(z, H, 1.0 / H, gen);
            ASSERT_GE(x, -1.0) << "H=" << H;
            ASSERT_LT(x, 1.0) << "H=" << H;
            top += x == std::nextafter(1.0, 0.0);
        }
        if (H >= 1e18) { // 1 - x of the reals below 1 - 2^-54 under 3 2^-54 in all but exp(-110)
            EXPECT_EQ(top, 20000) << "H=" << H;
        }
    }
}

// Exact to the double where one double carries a good share of the
// draws: at H = 1e11 and next to 1e12, the largest H the program
// tabulates, each of the 200 doubles below 1 comes out as often as the
// reals that round to it (chi-square over 10^7 draws; the doubles at the
// edges of a row's bins once got half their share, and the double below 1
// once got the reals that round to 1 as well): at the distribution's H,
// passed to the draw, by fill and each of its ways, from the table's
// histogram and from a row laid for H.
TEST(DrawsExactness, EveryDoubleNextToOneComesOutWithItsShare)
{
    auto table = o1tables::read_table(tight_1e12_text());
    const long n = 10000000;
    for (double H : {1e11, 999999999999.99988}) {
        o1_distribution d(table, H);
        std::mt19937_64 gen(31);
        std::vector<std::pair<std::string, std::vector<double>>> ways;
        std::vector<double> x(n);
        for (double &v : x)
            v = d(gen);
        ways.emplace_back("at the distribution's H", x);
        for (double &v : x)
            v = d(gen, H_value(H));
        ways.emplace_back("passed to the draw", x);
        long trials = 0;
        for (double &v : x)
            v = d.draw_counted(gen, trials);
        ways.emplace_back("from the table's histogram", x);
        // A row laid for H, some 9 doubles a bin next to 1 at 1e12 (a
        // distribution lays its row only up to fitted_up_to, but the row's
        // edges are the same question as the table's).
        o1tables::detail::fitted_row row;
        ASSERT_TRUE(o1tables::detail::fit_row(H, row));
        for (double &v : x)
            v = o1tables::detail::draw_fitted(row.bins.data(), row, H, gen);
        ways.emplace_back("from a row laid for H", x);
        const std::vector<double> H_batch(n, H);
        d.fill(gen, H_batch, x);
        ways.emplace_back("with fill", x);
        for (fill_way w : fill_ways_here())
            ways.emplace_back(std::string("by ") + way_name(w), fill_by(w, table, gen, H_batch));
        for (const auto &[what, sample] : ways) {
            const std::vector<long> count = draw_checks::counts_next_to_one(sample);
            EXPECT_GT(draw_checks::chi_square_next_to_one(count, H), significance)
                << what << " at H=" << H << ": " << count[0] << " draws of the double below 1, "
                << count[1] << " of the next";
        }
    }
}

// The test sees a double with a wrong share: half the share of every
// ninth double (as the bins' edges had), or the reals that round to 1 put
// on the double below it, fail it.
TEST(DrawsExactness, AWrongShareFailsTheTest)
{
    const double H = 999999999999.99988;
    std::mt19937_64 gen(5);
    const o1tables::detail::exp_layers &z = o1tables::detail::exponential_layers();
    std::vector<double> edges_halved, top_doubled;
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    for (long k = 0; k < 10000000; k++) {
        const double y = o1tables::detail::exponential(z, gen);
        const double x = 1.0 - y / H;
        const double m = (1.0 - x) * 0x1.0p53;
        if (!(x < 1.0))
            top_doubled.push_back(std::nextafter(1.0, 0.0));
        else
            top_doubled.push_back(x);
        if (x < 1.0 && !(m == std::floor(m) && static_cast<long>(m) % 9 == 0 && coin(gen) < 0.5))
            edges_halved.push_back(x);
    }
    EXPECT_LT(draw_checks::chi_square_next_to_one(draw_checks::counts_next_to_one(edges_halved), H), 1e-6);
    EXPECT_LT(draw_checks::chi_square_next_to_one(draw_checks::counts_next_to_one(top_doubled), H), 1e-6);
}

// The <random> idiom: param with a new H lays nothing, and its draws are
// those of the same H passed to the draw; the row for H comes once enough
// draws at that H have been made, and a copy of the distribution shares it
// (a copy is a few pointers, whatever the row's size) and draws what the
// original draws; param with the H it has keeps the row.
TEST(DrawsParam, SettingHCostsNothingAndTheRowComesLater)
{
    auto table = o1tables::read_table(default_text());
    o1_distribution a(table), b(table);
    EXPECT_LE(sizeof(o1_distribution), 128u);
    std::mt19937_64 g1(3), g2(3);
    for (int k = 0; k < 1000; k++) {
        const double H = 0.001 + 0.19 * k;
        a.param(H_value(H));
        ASSERT_EQ(a(g1), b(g2, H_value(H))) << H;
    }
    a.param(H_value(20.0));
    for (long k = 0; k < 2 * o1tables::detail::draws_before_row; k++)
        a(g1);
    o1_distribution c = a;
    a.param(H_value(20.0));
    // Equal draws from equal generators: a distribution at the same H
    // whose row is not laid yet draws otherwise, and is not equal.
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a == o1_distribution(table, 20.0));
    std::mt19937_64 g3(9), g4(9);
    for (int k = 0; k < 1000; k++)
        ASSERT_EQ(a(g3), c(g4));
    // From the row now, not from the exponential's way.
    o1_distribution fresh(table, 20.0);
    std::mt19937_64 g5(9);
    int same = 0;
    for (int k = 0; k < 1000; k++)
        same += c(g4) == fresh(g5);
    EXPECT_LT(same, 10);
}

// Whether d draws from its row now: as a distribution at its H that has
// surely laid it does, from the same generator (before the row, d draws by
// the exponential's way or the table's histogram, and otherwise).
bool draws_from_its_row(const o1_distribution &d)
{
    o1_distribution laid(d.table_ptr(), d.H());
    std::mt19937_64 g(2);
    for (long k = 0; k < 3 * o1tables::detail::draws_before_row; k++)
        laid(g);
    o1_distribution a = d;
    std::mt19937_64 g1(11), g2(11);
    for (int k = 0; k < 64; k++)
        if (a(g1) != laid(g2))
            return false;
    return true;
}

// The row for H comes after about draws_before_row draws at H, which the
// exponential's rests count, below fold_always_below as above it, and the
// draws from the table count one by one: not yet at 0.8 of them, and by
// 1.25 (the rests' count has a spread of some 3 % there).
TEST(DrawsParam, TheRowComesAfterAboutAsManyDrawsAsPayForIt)
{
    auto table = o1tables::read_table(default_text());
    const long N = o1tables::detail::draws_before_row;
    for (double H : {0.0004, 0.5, 3.0, 20.0}) {
        o1_distribution d(table, H);
        std::mt19937_64 gen(5);
        long k = 0;
        for (; k < N * 8 / 10; k++)
            d(gen);
        EXPECT_FALSE(draws_from_its_row(d)) << "H=" << H << " after " << k << " draws";
        for (; k < N * 5 / 4; k++)
            d(gen);
        EXPECT_TRUE(draws_from_its_row(d)) << "H=" << H << " after " << k << " draws";
    }
    // The count is that of its H: draws at another H between them start
    // it anew, and the row comes after as many at H in a row.
    o1_distribution d(table, 3.0);
    std::mt19937_64 g(6);
    for (double H : {3.0, 20.0, 3.0}) {
        d.param(H_value(H));
        for (long k = 0; k < N * 6 / 10; k++)
            d(g);
        EXPECT_FALSE(draws_from_its_row(d)) << "H=" << H << " after " << N * 6 / 10 << " draws there";
    }
    for (long k = 0; k < N * 6 / 10; k++)
        d(g);
    EXPECT_TRUE(draws_from_its_row(d)) << "H=3 after " << N * 12 / 10 << " draws there";
    // Above fitted_up_to no row is laid: the draws stay the exponential's.
    const double H = 1e9;
    o1_distribution high(o1tables::read_table(tight_1e12_text()), H);
    std::mt19937_64 gen(5);
    for (long k = 0; k < 2 * N; k++)
        high(gen);
    std::mt19937_64 g1(11), g2(11);
    const o1tables::detail::exp_layers &z = o1tables::detail::exponential_layers();
    for (int k = 0; k < 64; k++)
        ASSERT_EQ(high(g1), o1tables::detail::draw_exponential(z, H, 1.0 / H, g2)) << k;
}

TEST(DrawsDomain, HOutsideTheTableIsRefused)
{
    auto table = o1tables::read_table(raised_text());
    o1_distribution d(table);
    EXPECT_EQ(d.H(), 0.5);
    std::mt19937_64 gen(1);
    for (double H : {0.49, -1.0, 150.0, 1e9, std::nan(""), -std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), -0.0}) {
        EXPECT_THROW(o1_distribution(table, H), std::domain_error) << H;
        EXPECT_THROW(d(gen, H_value(H)), std::domain_error) << H;
        EXPECT_THROW(d.param(H_value(H)), std::domain_error) << H;
    }
    EXPECT_EQ(d.H(), 0.5);
    EXPECT_THROW(o1_distribution(nullptr, 1.0), std::invalid_argument);
    // fill refuses a batch with one H outside before it writes anything,
    // and x of another size than H.
    for (double H : {0.49, 150.0, std::nan("")}) {
        std::vector<double> Hs = {1.0, 2.0, 3.0, H}, x(4, 7.0);
        EXPECT_THROW(d.fill(gen, Hs, x), std::domain_error) << H;
        EXPECT_EQ(x, std::vector<double>(4, 7.0)) << H;
    }
    std::vector<double> Hs = {1.0, 2.0}, x(3, 7.0);
    EXPECT_THROW(d.fill(gen, Hs, x), std::invalid_argument);
    // -0 is 0, which a table from H0 = 0 serves: the same draws, by the
    // table's way (the way on H is chosen on the bits of H, and those of
    // -0 are not those of a large H).
    o1_distribution z(o1tables::read_table(default_text()), -0.0);
    EXPECT_GE(z(gen, H_value(-0.0)), -1.0);
    std::mt19937_64 g1(4), g2(4);
    for (int k = 0; k < 200; k++)
        ASSERT_EQ(z(g1, H_value(-0.0)), z(g2, H_value(0.0))) << k;
    o1_distribution zero(o1tables::read_table(default_text()), 0.0);
    for (int k = 0; k < 200; k++)
        ASSERT_EQ(z(g1), zero(g2)) << k;
}

// Where the ways meet and the domain ends, for tables below, across and
// above the H where the draws stop being folded: d(g, P(H)) and, after
// param, d(g) draw by the way draw_at takes for H (its comparisons of the
// doubles), and the H next to the domain are refused.
TEST(DrawsDomain, EachHTakesItsWayUpToTheEdges)
{
    const o1tables::detail::exp_layers &z = o1tables::detail::exponential_layers();
    const double inf = std::numeric_limits<double>::infinity();
    for (const std::string *text : {&default_text(), &raised_text(), &skipping_text(), &result_text("0", "0.6", "10")}) {
        auto table = o1tables::read_table(*text);
        const double H0 = table->H0, H_max = table->H_max;
        o1_distribution d(table);
        std::mt19937_64 gen(3);
        for (double H : {H0, std::nextafter(H0, inf), std::nextafter(exponential_from, 0.0), exponential_from,
                         std::nextafter(fold_always_below, 0.0), fold_always_below,
                         std::nextafter(fold_always_below, inf), std::nextafter(H_max, 0.0)}) {
            if (!(H >= H0 && H < H_max))
                continue;
            std::mt19937_64 g1(5), g2(5), g3(5);
            for (int k = 0; k < 2000; k++) {
                const double way = o1tables::detail::draw_at(o1tables::detail::draw_part(*table), z, H,
                                                             o1tables::detail::inverse_of(H), g1);
                ASSERT_EQ(d(g2, H_value(H)), way) << "H0=" << H0 << " H=" << H << " draw " << k;
                d.param(H_value(H));
                ASSERT_EQ(d(g3), way) << "H0=" << H0 << " H=" << H << " draw " << k << " after param";
            }
        }
        for (double H : {std::nextafter(H0, -inf), H_max}) {
            EXPECT_THROW(d(gen, H_value(H)), std::domain_error) << "H0=" << H0 << " H=" << H;
            EXPECT_THROW(d.param(H_value(H)), std::domain_error) << "H0=" << H0 << " H=" << H;
        }
    }
}

// The words of G in a state too large for the draws to copy it for their
// rare paths (they pass it as it is).
template <class G> struct padded {
    using result_type = typename G::result_type;
    static constexpr result_type min() { return G::min(); }
    static constexpr result_type max() { return G::max(); }
    result_type operator()() { return g(); }
    G g;
    unsigned char room[72] = {};
};

// A 32-bit generator of four bytes (two calls a word).
struct lcg32 {
    using result_type = std::uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }
    result_type operator()() { return s = s * 1664525u + 1013904223u; }
    std::uint32_t s;
};

// A small generator, which the draws copy for their rare paths and copy
// back, draws what the same stream in a large state draws, on every way
// and its rare paths (the exponential's rests and the fold, x next to 1 at
// H near 10^12, the table's histogram, the row laid for H and its rests,
// fill, param), and ends in the same state.
TEST(DrawsOtherGenerators, ASmallStateDrawsAsTheSameStreamInALargeOne)
{
    auto table = o1tables::read_table(default_text());
    auto high = o1tables::read_table(tight_1e12_text());
    const long row_after = 2 * o1tables::detail::draws_before_row;
    auto draws = [&](auto &gen) {
        std::vector<double> x;
        o1_distribution d(table);
        for (double H : {0.0, 0.0005, exponential_from, 0.3, fold_always_below, 3.0, 150.0, 199.9})
            for (int k = 0; k < 20000; k++)
                x.push_back(d(gen, H_value(H)));
        o1_distribution near_one(high, 9e11);
        for (int k = 0; k < 200000; k++)
            x.push_back(near_one(gen, H_value(9e11)));
        for (double H : {0.0005, 3.0}) {
            d.param(H_value(H));
            for (long k = 0; k < row_after; k++)
                x.push_back(d(gen));
        }
        std::vector<double> H(4099), batch(H.size());
        for (std::size_t i = 0; i < H.size(); i++)
            H[i] = 0.0487 * static_cast<double>(i);
        d.fill(gen, H, batch);
        x.insert(x.end(), batch.begin(), batch.end());
        for (double h : H) {
            d.param(H_value(h));
            x.push_back(d(gen));
        }
        return x;
    };
    o1tables::xoshiro256ss small(17);
    padded<o1tables::xoshiro256ss> large{o1tables::xoshiro256ss(17)};
    EXPECT_EQ(draws(small), draws(large));
    EXPECT_TRUE(small == large.g);
    lcg32 small32{17};
    padded<lcg32> large32{lcg32{17}};
    EXPECT_EQ(draws(small32), draws(large32));
    EXPECT_EQ(small32.s, large32.g.s);
}

TEST(DrawsShape, IsADistributionOfRandom)
{
    auto table = o1tables::read_table(default_text());
    o1_distribution a(table, 3.25);
    o1_distribution b(table, H_value(3.25));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.min(), -1.0);
    EXPECT_LT(a.max(), 1.0);
    b.param(H_value(4.0));
    EXPECT_FALSE(a == b);
    std::stringstream s;
    s << a;
    s >> b;
    EXPECT_TRUE(a == b);
    // The same seed gives the same draws.
    std::mt19937_64 g1(9), g2(9);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(a(g1), b(g2));
}

// A distribution moved from, in a construction or an assignment, still
// draws from its table once the one it was moved to is gone (it held the
// only other reference to the table): from the table's histograms at a
// small H, and from the row it lays after enough draws at a larger one.
TEST(DrawsShape, AMovedFromDistributionStillDraws)
{
    o1_distribution from(o1tables::read_table(default_text()), 1e-4);
    o1_distribution assigned_from(o1tables::read_table(default_text()), 3.25);
    {
        o1_distribution to(std::move(from));
        o1_distribution assigned(o1tables::read_table(default_text()), 1.0);
        assigned = std::move(assigned_from);
    }
    std::mt19937_64 g(3);
    for (o1_distribution *d : {&from, &assigned_from}) {
        for (int i = 0; i < 400000; i++) {
            double x = (*d)(g);
            ASSERT_TRUE(x >= -1.0 && x < 1.0) << x;
        }
        double y = (*d)(g, H_value(1e-5));
        EXPECT_TRUE(y >= -1.0 && y < 1.0) << y;
    }
}

} // namespace
