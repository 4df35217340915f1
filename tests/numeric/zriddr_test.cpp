// Ridders' root finder: the returns at the ends, the first iteration, the
// fatal stops.
#include "numeric/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

int calls = 0;
double shift = 1.0;

// x - shift; x0 and p are carried through and must arrive unchanged.
double minus_shift(double x0, double x, double p)
{
    ++calls;
    EXPECT_EQ(x0, 7.0);
    EXPECT_EQ(p, -3.0);
    return x - shift;
}

double cube_minus_two(double, double x, double)
{
    ++calls;
    return x * x * x - 2.0;
}

// Zero at x = 0, otherwise 1 - 2x: F1 = 0 on [0, 4]; F2 = 0 needs a root at x2.
double zero_at_ends(double, double x, double p)
{
    ++calls;
    if (x == 0.0 || x == p)
        return 0.0;
    return 1.0 - 2.0 * x;
}

double nan_below_one(double, double x, double)
{
    ++calls;
    if (x < 1.0)
        return std::numeric_limits<double>::quiet_NaN();
    return x == 2.0 ? 0.0 : 1.0;
}

// Values so small that FM^2 and FA*FB both underflow to 0: sigma = 0.
double tiny_step(double, double x, double)
{
    ++calls;
    return x < 1.0 ? -1e-200 : 1e-200;
}

const double tol = 1e-8;

class Ridders : public testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        calls = 0;
        shift = 1.0;
    }
};

} // namespace

TEST_F(Ridders, LinearRootIsFoundExactlyAfterFourEvaluations)
{
    // M = 2, sigma = 2, T = 1 exactly, FT = 0.
    EXPECT_EQ(zriddr(minus_shift, 7.0, 0.0, 4.0, tol, -3.0), 1.0);
    EXPECT_EQ(calls, 4);
}

TEST_F(Ridders, ZeroAtAnEndReturnsThatEnd)
{
    struct end_case {
        double x1, x2, p, expected;
        const char *what;
    };
    const end_case cases[] = {
        {0.0, 4.0, 99.0, 0.0, "F1 = 0"},
        {4.0, 0.0, 99.0, 0.0, "F2 = 0, F1 < 0"},
        {-3.0, 5.0, 5.0, 5.0, "F2 = 0, F1 > 0"},
        {0.0, 5.0, 5.0, 0.0, "both 0: x1"},
    };
    for (const end_case &c : cases) {
        calls = 0;
        EXPECT_EQ(zriddr(zero_at_ends, 0.0, c.x1, c.x2, tol, c.p), c.expected) << c.what;
        EXPECT_EQ(calls, 2) << c.what;
    }
}

TEST_F(Ridders, ConvergesToTheToleranceInsideTheBracket)
{
    // Cube root of 2, to the absolute tolerance 1e-8, in either orientation.
    const double root = std::cbrt(2.0);
    EXPECT_NEAR(zriddr(cube_minus_two, 0.0, 1.0, 2.0, tol, 0.0), root, tol);
    EXPECT_NEAR(zriddr(cube_minus_two, 0.0, 2.0, 1.0, tol, 0.0), root, tol);
    EXPECT_NEAR(zriddr(cube_minus_two, 0.0, 0.0, 10.0, tol, 0.0), root, tol);
    EXPECT_LE(calls, 3 * (2 + 2 * 600));
}

TEST_F(Ridders, BracketShorterThanToleranceCostsOneIteration)
{
    // The first new point T is returned after four evaluations.
    const double a = 1.25;
    const double b = 1.26;
    const double fa = a * a * a - 2.0;
    const double fb = b * b * b - 2.0;
    const double m = 0.5 * (a + b);
    const double fm = m * m * m - 2.0;
    const double sigma = std::sqrt(fm * fm - fa * fb);
    const double g = fa >= fb ? 1.0 : -1.0;
    const double t = m + (m - a) * (g * fm / sigma);
    EXPECT_EQ(zriddr(cube_minus_two, 0.0, a, b, 0.1, 0.0), t);
    EXPECT_EQ(calls, 4);
    EXPECT_NE(t, m);
}

TEST_F(Ridders, CloseNewPointReturnsThePreviousEstimate)
{
    // x^3 - 2 on [1, 2] with the tolerance 0.01: the second new point lies
    // within 0.01 of the first, so the first is returned, after five evaluations.
    const double fa = 1.0 - 2.0;
    const double fb = 8.0 - 2.0;
    const double m = 1.5;
    const double fm = m * m * m - 2.0;
    const double t = m + (m - 1.0) * (-1.0 * fm / std::sqrt(fm * fm - fa * fb));
    EXPECT_EQ(zriddr(cube_minus_two, 0.0, 1.0, 2.0, 0.01, 0.0), t);
    EXPECT_EQ(calls, 5);
    EXPECT_NEAR(t, std::cbrt(2.0), 0.01);
}

TEST_F(Ridders, SigmaZeroWithNoEstimateReturnsTheMidpoint)
{
    // Chosen: before any estimate exists, the midpoint stands in for it.
    EXPECT_EQ(zriddr(tiny_step, 0.0, 0.0, 4.0, tol, 0.0), 2.0);
    EXPECT_EQ(calls, 3);
}

TEST_F(Ridders, NotANumberAtAnEndDoesNotBracket)
{
    // NaN at x1 with the value at x2 exactly 0: x2 is returned.
    EXPECT_EQ(zriddr(nan_below_one, 0.0, 0.0, 2.0, tol, 0.0), 2.0);
    // NaN at x1 and a positive value at x2: fatal.
    EXPECT_EXIT(zriddr(nan_below_one, 0.0, 0.0, 3.0, tol, 0.0), testing::ExitedWithCode(1),
                "^root must be bracketed in zriddr\\.\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
}

TEST_F(Ridders, SameSignAtBothEndsIsFatal)
{
    shift = -1.0;
    EXPECT_EXIT(zriddr(minus_shift, 7.0, 0.0, 4.0, tol, -3.0), testing::ExitedWithCode(1),
                "^root must be bracketed in zriddr\\.\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
    shift = 5.0;
    EXPECT_EXIT(zriddr(minus_shift, 7.0, 0.0, 4.0, tol, -3.0), testing::ExitedWithCode(1),
                "^root must be bracketed in zriddr\\.\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
}
