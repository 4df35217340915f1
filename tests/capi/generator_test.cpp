// The built-in generator: xoshiro256** and its seeding through splitmix64
// against answers worked out by hand from the algorithm's description, and
// the C and C++ forms giving one stream.
#include "o1tables/o1tables.h"
#include "o1tables/random.h"

#include <gtest/gtest.h>

#include <concepts>
#include <random>
#include <sstream>

namespace {

static_assert(std::uniform_random_bit_generator<o1tables::xoshiro256ss>);
static_assert(o1tables::xoshiro256ss::min() == 0 && o1tables::xoshiro256ss::max() == ~std::uint64_t{0});

// From the state {1, 2, 3, 4}: the first output is rotl(2 * 5, 7) * 9 =
// 11520; the step leaves s1 = 2 ^ 2 = 0, so the second is 0; the next two
// words and the state after four steps were worked out apart from this code.
TEST(Generator, StepsFromAStateGiveTheWorkedOutWords)
{
    o1tables::xoshiro256ss g(std::array<std::uint64_t, 4>{1, 2, 3, 4});
    EXPECT_EQ(g(), 11520u);
    EXPECT_EQ(g(), 0u);
    EXPECT_EQ(g(), 1509978240u);
    EXPECT_EQ(g(), 1215971899390074240u);
    EXPECT_EQ(g.state(), (std::array<std::uint64_t, 4>{0x8000a00018040305, 0xc008180a0007, 0x8000000818040000,
                                                       0x60f0000c000000}));
}

// The seed goes through splitmix64: four successive outputs from the
// counter at the seed.
TEST(Generator, SeedingFillsTheStateFromSplitmix64)
{
    std::uint64_t counter = 0;
    EXPECT_EQ(o1tables::splitmix64(counter), 0xe220a8397b1dcdafu);
    EXPECT_EQ(o1tables::splitmix64(counter), 0x6e789e6aa1b965f4u);
    EXPECT_EQ(counter, 2 * 0x9e3779b97f4a7c15u);

    for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{12345}, ~std::uint64_t{0}}) {
        std::uint64_t c = seed;
        std::array<std::uint64_t, 4> expected{};
        for (std::uint64_t &w : expected)
            w = o1tables::splitmix64(c);
        EXPECT_EQ(o1tables::xoshiro256ss(seed).state(), expected) << seed;
        o1tables::xoshiro256ss reseeded(7);
        reseeded();
        reseeded.seed(seed);
        EXPECT_EQ(reseeded.state(), expected) << seed;
    }
    EXPECT_EQ(o1tables::xoshiro256ss().state(), o1tables::xoshiro256ss(0).state());
}

// For the same seed the C API's o1_rng and the C++ object give the same
// stream: o1_rng_uniform is the word's top 53 bits times 2^-53.
TEST(Generator, TheCAndCxxStreamsAreTheSame)
{
    for (std::uint64_t seed : {std::uint64_t{1}, std::uint64_t{2026}, std::uint64_t{1} << 63}) {
        o1_rng rng;
        o1_rng_seed(&rng, seed);
        o1tables::xoshiro256ss g(seed);
        ASSERT_EQ(std::to_array(rng.s), g.state());
        for (int i = 0; i < 1000; i++) {
            double u = o1_rng_uniform(&rng);
            std::uint64_t w = g();
            ASSERT_EQ(u, static_cast<double>(w >> 11) * 0x1.0p-53) << seed << " " << i;
            ASSERT_GE(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
        EXPECT_EQ(std::to_array(rng.s), g.state());
    }
}

TEST(Generator, DiscardCompareAndStreamRoundTrip)
{
    o1tables::xoshiro256ss a(99), b(99);
    for (int i = 0; i < 10; i++)
        a();
    EXPECT_FALSE(a == b);
    b.discard(10);
    EXPECT_TRUE(a == b);

    std::stringstream ss;
    ss << a;
    o1tables::xoshiro256ss c;
    ss >> c;
    EXPECT_TRUE(ss);
    EXPECT_TRUE(c == a);
    EXPECT_EQ(c(), a());

    std::istringstream bad("1 2 x 4");
    o1tables::xoshiro256ss d(5);
    bad >> d;
    EXPECT_TRUE(bad.fail());
    EXPECT_TRUE(d == o1tables::xoshiro256ss(5));
}

// The library's distributions and <random>'s take it like any engine.
TEST(Generator, DrivesTheStandardDistributions)
{
    o1tables::xoshiro256ss g(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double sum = 0;
    const int n = 100000;
    for (int i = 0; i < n; i++)
        sum += u(g);
    EXPECT_NEAR(sum / n, 0.5, 4 * std::sqrt(1.0 / 12 / n));
}

} // namespace
