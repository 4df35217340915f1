// The draws against the exact distribution: Kolmogorov-Smirnov tests with
// fixed seeds, and the observed acceptance against the expected one.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using o1tables::o1_distribution;
using H_value = o1_distribution::param_type;

// Each test rejects at the significance 0.001.
const double significance = 1e-3;

// The exact distribution function at H, (exp(H(x-1)) - exp(-2H)) / (1 - exp(-2H)).
double exact_cdf(double H, double x)
{
    if (H == 0.0)
        return (x + 1.0) / 2.0;
    return (std::expm1(H * (x - 1.0)) - std::expm1(-2.0 * H)) / -std::expm1(-2.0 * H);
}

// The p-value of the Kolmogorov-Smirnov statistic of the sample against the
// exact distribution at H.
double ks_p_value(std::vector<double> sample, double H)
{
    std::sort(sample.begin(), sample.end());
    const double n = static_cast<double>(sample.size());
    double D = 0.0;
    for (std::size_t i = 0; i < sample.size(); i++) {
        double F = exact_cdf(H, sample[i]);
        D = std::max({D, (static_cast<double>(i) + 1.0) / n - F, F - static_cast<double>(i) / n});
    }
    double lambda = (std::sqrt(n) + 0.12 + 0.11 / std::sqrt(n)) * D;
    double q = 0.0;
    for (int k = 1; k <= 100; k++)
        q += 2.0 * ((k % 2) ? 1.0 : -1.0) * std::exp(-2.0 * k * k * lambda * lambda);
    return std::clamp(q, 0.0, 1.0);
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
    double integral = H == 0.0 ? 2.0 : (1.0 - std::exp(-2.0 * H)) / H;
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
    // At the distribution's H, from the bins laid for it.
    std::vector<double> sample(n);
    for (double &x : sample) {
        x = d(gen);
        ASSERT_GE(x, -1.0);
        ASSERT_LT(x, 1.0);
    }
    EXPECT_GT(ks_p_value(sample, H), significance) << c.what << " at H=" << H << " from the bins laid for H";
    // From the table's histogram, counting the trials.
    long trials = 0;
    for (double &x : sample) {
        x = d.draw_counted(gen, trials);
        ASSERT_GE(x, -1.0);
        ASSERT_LT(x, 1.0);
    }
    EXPECT_GT(ks_p_value(sample, H), significance) << c.what << " at H=" << H;
    // The same H for every site of a batch, by fill and by the tables in
    // chunks (fill's way where the processor has no vector math).
    std::vector<double> H_batch(n, H), batch(n);
    for (bool tables : {false, true}) {
        if (tables)
            o1tables::detail::fill_from_tables(o1tables::detail::draw_part(*table), gen, H_batch.data(), batch.data(),
                                               batch.size());
        else
            d.fill(gen, H_batch, batch);
        for (double x : batch) {
            ASSERT_GE(x, -1.0);
            ASSERT_LT(x, 1.0);
        }
        EXPECT_GT(ks_p_value(batch, H), significance)
            << c.what << " at H=" << H << (tables ? " from the tables in chunks" : " with fill");
    }

    // n draws take trials ~ n / p; the observed share has the standard
    // deviation p sqrt((1 - p) / n).  4 of them: a significance of 6e-5.
    double p = acceptance_from_file(*table, H);
    double observed = n / static_cast<double>(trials);
    EXPECT_NEAR(observed, p, 4.0 * p * std::sqrt((1.0 - p) / n)) << c.what << " at H=" << H;
    EXPECT_DOUBLE_EQ(o1tables::expected_acceptance(*table, H), p);
}

const double near_max = std::nan("");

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
                      draw_case{"--tight to 600, just below H_max", tight_600_text, near_max}));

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

// With H changing at every draw (the looked-up path), one draw at a time,
// a batch with fill or one from the tables in chunks, the draws at each H
// still follow their own distribution.
TEST(DrawsVaryingH, EachHFollowsItsDistribution)
{
    auto table = o1tables::read_table(default_text());
    const std::vector<double> Hs = {0.01, 0.4, 7.0, 137.5, 199.99};
    const int rounds = 100000;
    enum way { single, fill, tables };
    for (way w : {single, fill, tables}) {
        const char *what = w == single ? "" : w == fill ? " with fill" : " from the tables in chunks";
        std::vector<std::vector<double>> samples(Hs.size());
        o1_distribution d(table);
        std::mt19937_64 gen(77);
        if (w != single) {
            std::vector<double> H, x(Hs.size() * rounds);
            for (int i = 0; i < rounds; i++)
                H.insert(H.end(), Hs.begin(), Hs.end());
            if (w == fill)
                d.fill(gen, H, x);
            else
                o1tables::detail::fill_from_tables(o1tables::detail::draw_part(*table), gen, H.data(), x.data(),
                                                   x.size());
            for (std::size_t i = 0; i < x.size(); i++)
                samples[i % Hs.size()].push_back(x[i]);
        } else {
            for (int i = 0; i < rounds; i++)
                for (std::size_t h = 0; h < Hs.size(); h++)
                    samples[h].push_back(d(gen, H_value(Hs[h])));
        }
        for (std::size_t h = 0; h < Hs.size(); h++)
            EXPECT_GT(ks_p_value(samples[h], Hs[h]), significance) << "H=" << Hs[h] << what;
        // The distribution's own H stays where it was.
        EXPECT_EQ(d.H(), 0.0);
    }
}

// fill draws in order from the generator: where the processor inverts
// batches with vector math, x[i] is the inverse of the distribution
// function at H[i] of the i-th uniform (to the few ulps of the vector
// functions, against the same inversion in scalar code), held in [-1, 1[;
// elsewhere it is the draw from the tables in chunks.  The batch ends on a
// part of a vector and of a chunk and crosses the chunks of uniforms; it
// holds H = 0, H below and above the point where the inversion turns to
// 2u - 1, vectors of H all above the point where expm1(-2H) is -1 and
// vectors that mix both sides of it, and large H where u near 0 gives
// x = -1.  An array may be drawn in place, by either way; the same seed
// gives the same draws.
TEST(DrawsFill, IsTheInversionOrTheTablesInChunksAtEachH)
{
    auto table = o1tables::read_table(raised_text());
    std::vector<double> H;
    for (int i = 0; i < 5003; i++)
        H.push_back(0.5 + 0.0298 * i);
    auto zero = o1tables::read_table(default_text());
    std::vector<double> H0 = {0.0, 1e-160, 1e-140, 1e-5, 199.9, 199.9, 3.0, 0.0, 0.0, 150.0, 1e-300, 18.7, 19.0, 25.0};
    for (auto [t, fields] : {std::pair(table, &H), std::pair(zero, &H0)}) {
        o1_distribution d(t);
        const o1tables::detail::draw_table &part = o1tables::detail::draw_part(*t);
        std::mt19937_64 g1(5), g2(5), g3(5);
        std::vector<double> x(fields->size());
        d.fill(g1, *fields, x);
        if (!o1tables::detail::batch_inversion_available()) {
            std::vector<double> y(fields->size());
            o1tables::detail::fill_from_tables(part, g2, fields->data(), y.data(), y.size());
            EXPECT_EQ(x, y);
        }
        for (std::size_t i = 0; i < fields->size(); i++) {
            const double h = (*fields)[i];
            ASSERT_GE(x[i], -1.0);
            ASSERT_LT(x[i], 1.0);
            if (!o1tables::detail::batch_inversion_available())
                continue;
            const double u = o1tables::detail::unit_uniform(g2);
            double expected = h < 1e-150 ? 2.0 * u - 1.0 : 1.0 + std::log1p((1.0 - u) * std::expm1(-2.0 * h)) / h;
            expected = std::clamp(expected, -1.0, std::nextafter(1.0, 0.0));
            ASSERT_NEAR(x[i], expected, 1e-14) << i << " H=" << h << " u=" << u;
        }
        std::vector<double> in_place = *fields;
        d.fill(g3, in_place, in_place);
        EXPECT_EQ(in_place, x);
        // The tables in chunks, in place and not.
        std::mt19937_64 g4(6), g5(6);
        std::vector<double> by_tables(fields->size());
        o1tables::detail::fill_from_tables(part, g4, fields->data(), by_tables.data(), by_tables.size());
        in_place = *fields;
        o1tables::detail::fill_from_tables(part, g5, in_place.data(), in_place.data(), in_place.size());
        EXPECT_EQ(in_place, by_tables);
        for (double y : by_tables) {
            ASSERT_GE(y, -1.0);
            ASSERT_LT(y, 1.0);
        }
    }
    o1_distribution d(table);
    std::mt19937_64 gen(1);
    d.fill(gen, std::span<const double>(), std::span<double>());
}

// Other generators: a 32-bit one (two calls per uniform) and one of 31 bits
// (through generate_canonical).
TEST(DrawsOtherGenerators, FollowTheExactDistribution)
{
    auto table = o1tables::read_table(default_text());
    o1_distribution d(table, 2.5);
    std::mt19937 gen32(3);
    std::minstd_rand gen31(3);
    std::vector<double> a(100000), b(100000);
    for (double &x : a)
        x = d(gen32);
    for (double &x : b)
        x = d(gen31);
    EXPECT_GT(ks_p_value(a, 2.5), significance);
    EXPECT_GT(ks_p_value(b, 2.5), significance);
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

// The field values at which the tests lay rows: 0, the flat density of
// subnormal H, small H, H around the places where the tail comes and goes
// (it first appears at about 3.27 and stays from about 3.75 on), and H as
// large as a table may go.
const double row_H[] = {0.0, 1e-300, 1e-9,  0.42,  1.5, 3.0, 3.3, 3.5,
                        3.8, 20.0,   137.5, 580.0, 4e3, 1e5, 1e8, 1e12};

// The row laid for one H: its bins of one area cover the density (the
// largest value on each bin times its width lies below the area), their
// squeezes lie below it (a proposal just above the squeeze, by 1e-14
// within the margin of 1e-12, leaves its bin), the tail holds the mass
// left of its edge, and of all proposals at most 0.4 % are refused, at
// every H up to 1e8.
TEST(DrawsFixedH, TheRowLaidForHCoversTheDensityAndRefusesLittle)
{
    o1tables::detail::fitted_row row;
    for (double H : row_H) {
        o1tables::detail::fit_row(H, row);
        const std::vector<o1tables::detail::draw_cell> &c = row.cells;
        const std::size_t n = static_cast<std::size_t>(row.bins);
        ASSERT_EQ(c.size(), n + 2) << "H=" << H;
        ASSERT_GE(n, o1tables::detail::fitted_bins) << "H=" << H;
        // (at H = 1e12 a bin next to 1 is only some 9 doubles wide, and the
        // edges as doubles take a few more bins and refuse a little more)
        const bool coarse = H > 1e8;
        ASSERT_LE(n, coarse ? o1tables::detail::fitted_bins * 21 / 20 : o1tables::detail::fitted_bins + 8)
            << "H=" << H;
        EXPECT_EQ(c[1].left, -1.0);
        EXPECT_EQ(c[n + 1].left, 1.0);
        const double a = c[0].left;
        const bool tail = row.tail.bin == 0;
        double mass = 0.0; // the density's integral over the bins, tail included
        for (std::size_t i = 1; i <= n; i++) {
            const double left = c[i].left, right = c[i + 1].left, width = right - left;
            ASSERT_LT(left, right) << "H=" << H << " bin " << i - 1;
            if (tail && i == 1) {
                EXPECT_EQ(row.tail.edge, right);
                EXPECT_EQ(c[i].stretch, std::numeric_limits<double>::infinity());
                ASSERT_LE(row.tail.accept, 1.0);
                const double in_tail = (exact_cdf(H, right) - exact_cdf(H, -1.0)) * o1tables::density_integral(H);
                EXPECT_NEAR(row.tail.accept * a, in_tail, 1e-9 * in_tail) << "H=" << H;
                mass += in_tail;
                continue;
            }
            ASSERT_LE(std::exp((right - 1.0) * H) * width, a * (1.0 - 1e-13)) << "H=" << H << " bin " << i - 1;
            const double least = std::exp((left - 1.0) * H) * width / a;
            const double above = least * (1.0 + 1e-14);
            if (above < 1.0) {
                ASSERT_FALSE(left + above * c[i].stretch < right) << "H=" << H << " bin " << i - 1;
            }
            mass += (exact_cdf(H, right) - exact_cdf(H, left)) * o1tables::density_integral(H);
        }
        EXPECT_NEAR(mass, o1tables::density_integral(H), 1e-9 * mass) << "H=" << H;
        const double acceptance = mass / (static_cast<double>(n) * a);
        EXPECT_GE(acceptance, coarse ? 0.95 : 0.996) << "H=" << H;
        if (tail) // only where the density over the tail is far from flat
            EXPECT_GT((row.tail.edge + 1.0) * H, 0.5) << "H=" << H;
        else
            EXPECT_LT(H, 3.75);
    }
}

// Above H of some 1e13 a bin of the row would be narrower than the doubles
// next to 1 (the program makes no table there, but a row may be laid for
// any H): the row is the tail alone, every draw an inversion, and draws
// stay in [-1, 1[ with the mean of 1 - x at 1 / H where the doubles can
// show it, and the double below 1 where the density lies within an ulp
// of 1.
TEST(DrawsFixedH, AboveTheDoublesNextToOneEveryDrawIsAnInversion)
{
    o1tables::detail::fitted_row row;
    std::mt19937_64 gen(11);
    for (double H : {1e13, 1e15, 1e18, 1e100, std::numeric_limits<double>::max()}) {
        o1tables::detail::fit_row(H, row);
        ASSERT_EQ(row.bins, 1) << "H=" << H;
        ASSERT_EQ(row.tail.bin, 0) << "H=" << H;
        const int n = 100000;
        double sum = 0.0;
        for (int k = 0; k < n; k++) {
            const double x = o1tables::detail::draw<false>(row, H, gen, nullptr);
            ASSERT_GE(x, -1.0) << "H=" << H;
            ASSERT_LT(x, 1.0) << "H=" << H;
            if (H >= 1e18) {
                ASSERT_EQ(x, std::nextafter(1.0, 0.0)) << "H=" << H;
            }
            sum += 1.0 - x;
        }
        if (H == 1e13) { // 1 - x is an exponential of mean 1 / H (4 standard errors)
            EXPECT_NEAR(sum / n * H, 1.0, 4.0 / std::sqrt(n) + 1e-3);
        }
    }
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
        o1tables::detail::fit_row(c.H, row);
        ASSERT_EQ(row.tail.bin, 0);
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
        o1tables::detail::fit_row(H, row);
        const o1tables::detail::draw_cell *c = row.cells.data();
        const double a = c[0].left;
        const std::size_t n = static_cast<std::size_t>(row.bins);
        for (std::size_t i = row.tail.bin == 0 ? 2 : 1; i <= n; i++) {
            const o1tables::detail::bin_bounds &q = row.bounds[i];
            const double left = c[i].left, width = c[i + 1].left - left;
            const double squeeze = width / c[i].stretch;
            above_squeeze += 1.0 - squeeze;
            const int steps = 64;
            for (int k = 0; k <= steps + 1; k++) {
                const double t = k == 0 ? 0.0 : k <= steps ? (k - 0.5) / steps : std::nextafter(1.0, 0.0);
                const double x = left + t * width;
                const double ratio = std::exp((x - 1.0) * H) * width / a;
                const double lower = q.lower0 + (static_cast<double>(q.lower1) - q.lower0) * t;
                const double upper = q.upper0 + (static_cast<double>(q.upper1) - q.upper0) * t;
                ASSERT_LE(lower, ratio) << "H=" << H << " bin " << i - 1 << " t=" << t;
                ASSERT_GE(upper, ratio) << "H=" << H << " bin " << i - 1 << " t=" << t;
                if (k >= 1 && k <= steps)
                    between += std::max(0.0, std::min(1.0, upper) - std::max(squeeze, lower)) / steps;
            }
        }
    }
    EXPECT_LT(between, 0.1 * above_squeeze);
}

TEST(DrawsDomain, HOutsideTheTableIsRefused)
{
    auto table = o1tables::read_table(raised_text());
    o1_distribution d(table);
    EXPECT_EQ(d.H(), 0.5);
    std::mt19937_64 gen(1);
    for (double H : {0.49, -1.0, 150.0, 1e9, std::nan("")}) {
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

} // namespace
