// The C API's draws: the built-in generator taken directly, a caller's
// uniform doubles taken one call per uniform and with the right density,
// and tables shared by threads.
#include "o1tables/o1tables.h"
#include "o1tables/random.h"
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using H_value = o1tables::o1_distribution::param_type;

// The table of H from 0 to 10 (10 %) through both APIs.
struct tables {
    std::string dir = make_scratch();
    o1_table *c = nullptr;
    std::shared_ptr<const o1tables::table> cxx;
    tables()
    {
        write_file(dir + "/O1.res", result_text("0", "10", "10"));
        char why[256];
        c = o1_load((dir + "/O1.res").c_str(), why, sizeof why);
        cxx = o1tables::load_table(dir + "/O1.res");
        if (c == nullptr)
            ADD_FAILURE() << why;
    }
    ~tables()
    {
        o1_free(c);
        remove_scratch(dir);
    }
};

tables &table()
{
    static tables t;
    return t;
}

// H over the whole range, changing at every draw.
std::vector<double> changing_H(int n)
{
    std::vector<double> H(n);
    for (int i = 0; i < n; i++)
        H[i] = std::fmod(i * 0.7548776662466927, 1.0) * 10.0;
    return H;
}

// With o1_rng_uniform the draws are those of the C++ sampler with the C++
// generator of the same seed, word for word, and the state ends the same.
TEST(CapiDraws, TheBuiltInGeneratorIsTakenDirectly)
{
    tables &t = table();
    ASSERT_NE(t.c, nullptr);
    std::vector<double> H = changing_H(5000);
    o1tables::o1_distribution d(t.cxx);
    o1tables::xoshiro256ss g(42);
    o1_rng rng;
    o1_rng_seed(&rng, 42);
    for (double h : H)
        ASSERT_EQ(o1_draw(t.c, h, o1_rng_uniform, &rng), d(g, H_value(h))) << h;
    EXPECT_EQ(std::to_array(rng.s), g.state());

    // o1_fill is the C++ fill (which may draw a batch another way than
    // the single draws).
    std::vector<double> x(H.size()), y(H.size());
    ASSERT_EQ(o1_fill(t.c, H.size(), H.data(), x.data(), o1_rng_uniform, &rng), 0);
    d.fill(g, H, y);
    EXPECT_EQ(x, y);
    EXPECT_EQ(std::to_array(rng.s), g.state());
}

// A caller's uniform that hands out the built-in generator's doubles: each
// call must become one word, the double times 2^64, so the draws are those
// of the C++ sampler with the generator's words cut to their top 53 bits.
struct counted {
    o1_rng rng;
    long calls = 0;
};
double counted_uniform(void *state)
{
    auto *c = static_cast<counted *>(state);
    c->calls++;
    return o1_rng_uniform(&c->rng);
}
struct top_53_bits {
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~std::uint64_t{0}; }
    o1tables::xoshiro256ss g;
    long words = 0;
    result_type operator()()
    {
        words++;
        return g() >> 11 << 11;
    }
};

TEST(CapiDraws, ACallersUniformIsOneWordPerCall)
{
    tables &t = table();
    ASSERT_NE(t.c, nullptr);
    std::vector<double> H = changing_H(5000);
    o1tables::o1_distribution d(t.cxx);
    counted c;
    o1_rng_seed(&c.rng, 7);
    top_53_bits w{o1tables::xoshiro256ss(7)};
    for (double h : H)
        ASSERT_EQ(o1_draw(t.c, h, counted_uniform, &c), d(w, H_value(h))) << h;
    std::vector<double> x(H.size()), y(H.size());
    ASSERT_EQ(o1_fill(t.c, H.size(), H.data(), x.data(), counted_uniform, &c), 0);
    d.fill(w, H, y);
    EXPECT_EQ(x, y);
    EXPECT_EQ(c.calls, w.words);
    // A draw takes one uniform when its first proposal is accepted by the
    // squeeze, which at a 10 % loss is most of the time.
    EXPECT_LT(c.calls, static_cast<long>(1.3 * 2 * H.size()));
}

// The exact distribution function of x at H.
double cdf(double H, double x)
{
    if (H == 0.0)
        return (x + 1.0) / 2.0;
    return std::expm1(H * (x + 1.0)) / std::expm1(2.0 * H);
}

// Kolmogorov-Smirnov at a few H, through o1_fill with a caller's uniform
// from another generator (std::mt19937_64 as doubles of 53 bits).
double mt_uniform(void *state)
{
    return std::generate_canonical<double, 53>(*static_cast<std::mt19937_64 *>(state));
}

TEST(CapiDraws, ACallersUniformGivesTheDensity)
{
    tables &t = table();
    ASSERT_NE(t.c, nullptr);
    std::mt19937_64 mt(2026);
    const std::size_t n = 20000;
    for (double h : {0.0, 0.3, 2.5, 9.9}) {
        std::vector<double> H(n, h), x(n);
        ASSERT_EQ(o1_fill(t.c, n, H.data(), x.data(), mt_uniform, &mt), 0);
        std::sort(x.begin(), x.end());
        ASSERT_GE(x.front(), -1.0);
        ASSERT_LT(x.back(), 1.0);
        double D = 0;
        for (std::size_t i = 0; i < n; i++) {
            double F = cdf(h, x[i]);
            D = std::max({D, F - static_cast<double>(i) / n, static_cast<double>(i + 1) / n - F});
        }
        // The 0.1 % point of the statistic's distribution, for a fixed seed.
        EXPECT_LT(D * std::sqrt(static_cast<double>(n)), 1.95) << "H = " << h;
    }
}

// A uniform that breaks its promise now and then (1, above 1, NaN, -0)
// gives draws inside [-1, 1[ all the same.
double sloppy_uniform(void *state)
{
    auto *c = static_cast<counted *>(state);
    c->calls++;
    switch (c->calls % 13) {
    case 3: return 1.0;
    case 5: return 1.5;
    case 7: return std::nan("");
    case 11: return -0.0;
    default: return o1_rng_uniform(&c->rng);
    }
}

TEST(CapiDraws, AUniformOutsideZeroOneIsTakenAsTheNearestInside)
{
    tables &t = table();
    ASSERT_NE(t.c, nullptr);
    counted c;
    o1_rng_seed(&c.rng, 5);
    for (double h : changing_H(20000)) {
        double x = o1_draw(t.c, h, sloppy_uniform, &c);
        ASSERT_GE(x, -1.0) << h;
        ASSERT_LT(x, 1.0) << h;
    }
}

// One table, several threads, each with its own generator: the same draws
// as one thread after the other.
TEST(CapiDraws, ThreadsShareOneTable)
{
    tables &t = table();
    ASSERT_NE(t.c, nullptr);
    const int threads = 4;
    std::vector<double> H = changing_H(20000);
    std::vector<std::vector<double>> together(threads, std::vector<double>(H.size()));
    std::vector<std::thread> workers;
    for (int k = 0; k < threads; k++)
        workers.emplace_back([&, k] {
            o1_rng rng;
            o1_rng_seed(&rng, 100 + k);
            o1_fill(t.c, H.size(), H.data(), together[k].data(), o1_rng_uniform, &rng);
        });
    for (std::thread &w : workers)
        w.join();
    for (int k = 0; k < threads; k++) {
        std::vector<double> alone(H.size());
        o1_rng rng;
        o1_rng_seed(&rng, 100 + k);
        ASSERT_EQ(o1_fill(t.c, H.size(), H.data(), alone.data(), o1_rng_uniform, &rng), 0);
        EXPECT_EQ(together[k], alone) << k;
    }
}

// H and x in one buffer at every offset from -4 to 4 doubles: the same array draws in place, arrays apart draw, and any
// partial overlap is refused by both APIs with nothing written.
TEST(CapiDraws, FillRefusesArraysThatOverlapInPart)
{
    tables &t = table();
    ASSERT_NE(t.c, nullptr);
    o1tables::o1_distribution d(t.cxx);
    o1tables::xoshiro256ss g(3);
    o1_rng rng;
    o1_rng_seed(&rng, 3);
    const std::size_t n = 4;
    for (int offset = -4; offset <= 4; offset++) {
        std::vector<double> buffer(16, 1.0);
        double *H = buffer.data() + 6;
        double *x = H + offset;
        const bool refused = offset != 0 && offset > -4 && offset < 4;
        EXPECT_EQ(o1_fill(t.c, n, H, x, o1_rng_uniform, &rng), refused ? O1_ERR_OVERLAP : O1_OK) << offset;
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 1.0), refused ? 16 : 12) << offset;
        std::fill(buffer.begin(), buffer.end(), 1.0);
        if (refused)
            EXPECT_THROW(d.fill(g, std::span<const double>(H, n), std::span<double>(x, n)), std::invalid_argument)
                << offset;
        else
            d.fill(g, std::span<const double>(H, n), std::span<double>(x, n));
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 1.0), refused ? 16 : 12) << offset;
    }
    EXPECT_STREQ(o1_strerror(O1_ERR_OVERLAP), "H and x overlap without being the same array");
}

// The library's version is the project's, in the header and in the call.
TEST(CapiVersion, TheVersionIsTheProjects)
{
    EXPECT_STREQ(o1_version(), O1TABLES_VERSION);
    EXPECT_STREQ(O1TABLES_VERSION_STRING, O1TABLES_VERSION);
    EXPECT_EQ(O1TABLES_VERSION_NUMBER,
              O1TABLES_VERSION_MAJOR * 10000 + O1TABLES_VERSION_MINOR * 100 + O1TABLES_VERSION_PATCH);
    EXPECT_EQ(std::to_string(O1TABLES_VERSION_MAJOR) + "." + std::to_string(O1TABLES_VERSION_MINOR) + "." +
                  std::to_string(O1TABLES_VERSION_PATCH),
              O1TABLES_VERSION);
}

} // namespace
