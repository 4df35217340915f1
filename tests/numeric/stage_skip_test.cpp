// Skipping the stage points where the integrand is +0 must leave every
// abscissa, every stage and every integral the same double.
#include "numeric/numeric.h"
#include "ground/bin_count.h"
#include "ground/density.h"
#include "ground/run_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The recurrence one addition at a time.
double naive_skip(double x, double del, int *j, int it, double from)
{
    for (; *j <= it && x < from; ++*j)
        x += del;
    return x;
}

void expect_same_skip(double a, double b, int n, double from)
{
    int it = 1;
    for (int k = 1; k < n - 1; k++)
        it <<= 1;
    double del = (b - a) / it;
    double x0 = a + 0.5 * del;
    int j_naive = 1;
    double naive = naive_skip(x0, del, &j_naive, it, from);
    abscissa fast = skip_points(x0, del, 1, it, from);
    ASSERT_EQ(j_naive, fast.j) << "a=" << a << " b=" << b << " n=" << n << " from=" << from;
    ASSERT_EQ(bits(naive), bits(fast.x)) << "a=" << a << " b=" << b << " n=" << n << " from=" << from;
}

} // namespace

// Intervals of the kind the grid integrates and odd ones around them:
// across 0, inside one binade, starting on a power of two, reversed.
TEST(SkipPoints, SameAbscissaAsTheAdditionsOneByOne)
{
    struct interval {
        double a, b;
    } cases[] = {
        {-1.0, 1.0},          {-1.0, 1.0 - 7.0 / 1e6}, {-1.0, 0.935},        {-1.0, 1.0 - 7.0 / 12345.678},
        {0.935, 0.99},        {1.0 - 7.0 / 3e5, 1.0},  {0.5, 0.75},          {-0.3, 0.2},
        {-1.0 / 3.0, 0.1},    {0.25, 1.0},             {-1e-3, 1e-3},        {1.0, -1.0},
        {-1.0, -0.9999999},   {0.6, 0.6000000000001},
    };
    for (const interval &c : cases) {
        for (int n = 2; n <= 22; n++) {
            double fractions[] = {-0.5, 0.0, 0.1, 0.5, 0.9, 0.99999, 1.0, 2.0};
            for (double f : fractions)
                expect_same_skip(c.a, c.b, n, c.a + f * (c.b - c.a));
            expect_same_skip(c.a, c.b, n, HUGE_VAL);
            expect_same_skip(c.a, c.b, n, -HUGE_VAL);
        }
    }
}

TEST(SkipPoints, SameAbscissaForRandomIntervals)
{
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> end(-1.5, 1.5);
    std::uniform_real_distribution<double> share(0.0, 1.2);
    std::uniform_int_distribution<int> stage(2, 20);
    for (int k = 0; k < 3000; k++) {
        double a = end(random);
        double b = end(random);
        if (k % 3 == 0)
            b = a + (b - a) * 1e-9; // short intervals: few units per step
        expect_same_skip(a, b, stage(random), a + share(random) * (b - a));
    }
}

// Ties: a step of exactly half a unit and a half, where the rounding
// depends on the last bit of x.
TEST(SkipPoints, StepsThatTieAreTakenOneByOne)
{
    double u = std::ldexp(1.0, -53); // the unit of [0.5, 1)
    for (double half_units : {1.5, 2.5, 1000.5, 0.5})
        for (int j0 = 1; j0 <= 3; j0++) {
            double del = half_units * u;
            int j_naive = j0;
            double x0 = 0.5 + 3 * u;
            double naive = naive_skip(x0, del, &j_naive, 5000, 0.5 + 4000 * u);
            abscissa fast = skip_points(x0, del, j0, 5000, 0.5 + 4000 * u);
            EXPECT_EQ(j_naive, fast.j);
            EXPECT_EQ(bits(naive), bits(fast.x)) << half_units;
        }
}

namespace {

double step_function(double x)
{
    return x < 0.25 ? 0.0 : 1.0;
}

} // namespace

TEST(FirstNonzero, FindsTheFirstDoubleWhereTheIntegrandIsNotZero)
{
    EXPECT_EQ(first_nonzero(step_function, -1.0, 1.0), 0.25);
    // +0 all the way: the double after b.
    EXPECT_EQ(first_nonzero(step_function, -1.0, 0.2), std::nextafter(0.2, 1.0));
    H = 1e6;
    double x = first_nonzero(g1, -1.0, 1.0);
    EXPECT_NE(g1(x), 0.0);
    EXPECT_EQ(bits(g1(std::nextafter(x, -1.0))), bits(0.0));
}

namespace {

// Romberg's method over every point: the stages of trapzd evaluating all of
// them, extrapolated by polint until the relative change is below 1e-6.
double romberg_over_every_point(integrand_fn func, double a, double b)
{
    double s[34];
    double h[35];
    h[1] = 1.0;
    for (int j = 1; j <= 32; j++) {
        s[j] = trapzd(func, a, b, j, j > 1 ? s[j - 1] : 0.0, -HUGE_VAL);
        if (j >= 5) {
            extrapolation e = polint(&h[j - 5], &s[j - 5], 5, 0.0);
            if (std::fabs(e.dy) < 1.0e-6 * std::fabs(e.y) || (e.y == 0.0 && e.dy == 0.0))
                return e.y;
        }
        h[j + 1] = 0.25 * h[j];
    }
    return std::nan("");
}

} // namespace

// The integrals of the grid and of phase two, across the range of field
// values where the +0 prefix goes from nothing to nearly everything (g1 at
// -1 is +0 from H = 373 on): the whole interval and the grid's three pieces
// for each field value, split at max(0.935, 1 - 7/H) and max(0.99, 1 - 1/H).
TEST(QrombSkipping, SameIntegralAsOverEveryPoint)
{
    struct pieces {
        double h, first_split, second_split;
    } cases[] = {
        {0.0, 0.935, 0.99},           {0.04, 0.935, 0.99},          {1.0, 0.935, 0.99},
        {50.0, 0.935, 0.99},          {372.0, 0.981182796, 0.997311828}, {373.0, 0.981233244, 0.997319035},
        {400.0, 0.9825, 0.9975},      {1000.0, 0.993, 0.999},       {5000.0, 0.9986, 0.9998},
        {123456.0, 0.999943300, 0.999991900}, {1e6, 0.999993, 0.999999}, {-3.0, 0.935, 0.99},
    };
    for (const pieces &c : cases) {
        H = c.h;
        double ends[][2] = {{-1.0, 1.0}, {-1.0, c.first_split}, {c.first_split, c.second_split}, {c.second_split, 1.0}};
        for (auto &e : ends)
            EXPECT_EQ(bits(qromb(g1, e[0], e[1])), bits(romberg_over_every_point(g1, e[0], e[1])))
                << "H=" << c.h << " [" << e[0] << ", " << e[1] << "]";
    }
}
