// Ridders' root finder: the returns at the ends, the exact step for a line
// times an exponential, which estimate comes back, the bracket and the
// residual of the result, the fatal stops.
#include "numeric/numeric.h"
#include "support/fatal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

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

double square_minus_two(double, double x, double)
{
    ++calls;
    return x * x - 2.0;
}

double exp_minus_three(double, double x, double)
{
    ++calls;
    return std::exp(x) - 3.0;
}

double inverse_minus_four(double, double x, double)
{
    ++calls;
    return 1.0 / x - 4.0;
}

// x^3 - 2, recording where it was evaluated.
std::vector<double> points;
double recorded_cube(double x0, double x, double p)
{
    points.push_back(x);
    return cube_minus_two(x0, x, p);
}

// (x - line_root - 1e-30) e^(slope x): a line times an exponential.
double line_root = 0.0;
double slope = 0.0;
double line_times_exponential(double, double x, double)
{
    ++calls;
    return ((x - line_root) - 1e-30) * std::exp(slope * x);
}

// Values so small that FM^2 and FA*FB both underflow to 0: sigma = 0.
double tiny_step(double, double x, double)
{
    ++calls;
    return x < 1.0 ? -1e-200 : 1e-200;
}

// The line through (0, 1), (1/2, 1), (3/4, -1) and (1, -3), recording
// where it was evaluated: on [0, 1] the first new point is 3/4, and the
// bracket [1/2, 3/4] is then 1/4 wide.
double broken_line(double, double x, double)
{
    points.push_back(x);
    if (x <= 0.5)
        return 1.0;
    if (x <= 0.75)
        return 1.0 - 8.0 * (x - 0.5);
    return -1.0 - 8.0 * (x - 0.75);
}

// -1 below 1/3 and 1 from there on: a root no tolerance below 0 reaches.
double step_at_a_third(double, double x, double)
{
    ++calls;
    return x < 1.0 / 3.0 ? -1.0 : 1.0;
}

const double tol = 1e-8;

// The search as a caller without the ends' values makes it: the ends
// evaluated first, x1 then x2.
double ridders(residual_fn fn, double x0, double x1, double x2, double xacc, double p)
{
    double f1 = fn(x0, x1, p);
    double f2 = fn(x0, x2, p);
    return zriddr(fn, x0, x1, x2, xacc, p, f1, f2).x;
}

class Ridders : public testing::Test {
protected:
    void SetUp() override
    {
        calls = 0;
        shift = 1.0;
    }
};

} // namespace

TEST_F(Ridders, LinearRootIsFoundExactlyAfterFourEvaluations)
{
    // M = 2, sigma = 2, T = 1 exactly, FT = 0.
    EXPECT_EQ(ridders(minus_shift, 7.0, 0.0, 4.0, tol, -3.0), 1.0);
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
        EXPECT_EQ(ridders(zero_at_ends, 0.0, c.x1, c.x2, tol, c.p), c.expected) << c.what;
        EXPECT_EQ(calls, 2) << c.what;
    }
}

TEST_F(Ridders, ConvergesToTheToleranceInsideTheBracket)
{
    // Cube root of 2, to the absolute tolerance 1e-8, in either orientation.
    const double root = std::cbrt(2.0);
    EXPECT_NEAR(ridders(cube_minus_two, 0.0, 1.0, 2.0, tol, 0.0), root, tol);
    EXPECT_NEAR(ridders(cube_minus_two, 0.0, 2.0, 1.0, tol, 0.0), root, tol);
    EXPECT_NEAR(ridders(cube_minus_two, 0.0, 0.0, 10.0, tol, 0.0), root, tol);
    EXPECT_LE(calls, 3 * (2 + 2 * 600));
}

TEST_F(Ridders, OneIterationLandsOnTheRootOfALineTimesAnExponential)
{
    // The exponential factor of the method removes e^(kx) exactly, and the
    // false-position step is then exact for the line left over: the first
    // new point is the root, up to rounding, in either orientation and for
    // either sign of the slope.  The root lies 1e-30 above a double, so no
    // residual is ever exactly 0.  A bracket shorter than the tolerance stops
    // after that iteration (4 evaluations); a longer one after the second
    // midpoint, whose new point falls within the tolerance (5).
    struct line_case {
        double root, k, x1, x2, tolerance;
        int evaluations;
    };
    const line_case cases[] = {
        {1.3, 2.0, 0.0, 4.0, tol, 5},      {1.3, -3.0, 4.0, 0.0, tol, 5},    {-0.25, -1.0, -1.0, 1.0, 1e-12, 5},
        {0.7, 5.0, 0.5, 0.75, 0.5, 4},     {1.3, 2.0, 1.25, 1.31, 0.1, 4},   {-0.25, 30.0, 1.0, -1.0, 3.0, 4},
    };
    for (const line_case &c : cases) {
        calls = 0;
        line_root = c.root;
        slope = c.k;
        EXPECT_NEAR(ridders(line_times_exponential, 0.0, c.x1, c.x2, c.tolerance, 0.0), c.root, 1e-15)
            << "root " << c.root << " k " << c.k;
        EXPECT_EQ(calls, c.evaluations) << "root " << c.root << " k " << c.k;
    }
}

TEST_F(Ridders, BracketShorterThanToleranceReturnsTheFirstNewPoint)
{
    // Ends, midpoint, new point: the new point is returned without another
    // midpoint, and it is not the midpoint.
    points.clear();
    double r = ridders(recorded_cube, 0.0, 1.25, 1.26, 0.1, 0.0);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(r, points[3]);
    EXPECT_NE(r, 1.255);
    EXPECT_NEAR(r, std::cbrt(2.0), 1e-6);
}

TEST_F(Ridders, ABracketAsWideAsTheToleranceEnds)
{
    // After the first iteration the bracket is exactly 1/4 wide: with the
    // tolerance 1/4 the new point comes back at once, no midpoint after it;
    // with a tolerance a little below, the search goes on.
    points.clear();
    EXPECT_EQ(ridders(broken_line, 0.0, 0.0, 1.0, 0.25, 0.0), 0.75);
    EXPECT_EQ(points, (std::vector<double>{0.0, 1.0, 0.5, 0.75}));
    points.clear();
    ridders(broken_line, 0.0, 0.0, 1.0, std::nextafter(0.25, 0.0), 0.0);
    EXPECT_GT(points.size(), 4u);
}

TEST_F(Ridders, ASearchThatNeverEndsStopsAtItsLimit)
{
    // No bracket is ever as narrow as a tolerance below 0 and the step has
    // no zero: 600 iterations of two evaluations each, then the fatal stop.
    EXPECT_EQ(fatal_message_of([] { ridders(step_at_a_third, 0.0, 0.0, 1.0, -1.0, 0.0); }),
              "zriddr exceed maximum iterations");
    EXPECT_EQ(calls, 2 + 2 * 600);
}

TEST_F(Ridders, CloseNewPointReturnsThePreviousEstimate)
{
    // x^3 - 2 on [1, 2], tolerance 0.01.  By hand: F1 = -1, F2 = 6, M = 3/2,
    // FM = 11/8, sigma = sqrt(505)/8, so the first new point is
    // 3/2 - 11/(2 sqrt(505)) = 1.2552532, short of the root 1.2599210 by
    // 0.0047.  The second new point lies closer still, within 0.01 of the
    // first: the first comes back, and the second is never evaluated.
    points.clear();
    double r = ridders(recorded_cube, 0.0, 1.0, 2.0, 0.01, 0.0);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(r, points[3]);
    EXPECT_NEAR(r, 1.2552532, 1e-7);
    EXPECT_EQ(points[4], 0.5 * (1.5 + r)); // the second midpoint, of the bracket [M, first point]
}

TEST_F(Ridders, ReturnedPointKeepsTheBracketAndCarriesItsOwnResidual)
{
    // Roots known in closed form.  Whatever path ends the search, the result
    // lies in the bracket, within the tolerance of the root, and the residual
    // handed back is the function's value there.
    struct root_case {
        residual_fn fn;
        double x1, x2, tolerance, root;
        const char *what;
    };
    const root_case cases[] = {
        {cube_minus_two, 1.0, 2.0, 0.01, std::cbrt(2.0), "x^3 - 2, the previous estimate returned"},
        {cube_minus_two, 1.25, 1.26, 0.1, std::cbrt(2.0), "x^3 - 2, bracket below the tolerance"},
        {cube_minus_two, 0.0, 10.0, 1e-12, std::cbrt(2.0), "x^3 - 2, tight"},
        {square_minus_two, 10.0, 0.0, 1e-10, std::sqrt(2.0), "x^2 - 2, reversed"},
        {exp_minus_three, 3.0, -2.0, 1e-9, std::log(3.0), "e^x - 3, reversed"},
        {inverse_minus_four, 0.05, 1.0, 1e-9, 0.25, "1/x - 4, decreasing"},
        {inverse_minus_four, 0.2, 0.2625, 1e-3, 0.25, "1/x - 4, short"},
    };
    for (const root_case &c : cases) {
        calls = 0;
        double f1 = c.fn(0.0, c.x1, 0.0);
        double f2 = c.fn(0.0, c.x2, 0.0);
        ridders_root found = zriddr(c.fn, 0.0, c.x1, c.x2, c.tolerance, 0.0, f1, f2);
        double r = found.x;
        double f_root = found.f;
        EXPECT_GE(r, std::min(c.x1, c.x2)) << c.what;
        EXPECT_LE(r, std::max(c.x1, c.x2)) << c.what;
        EXPECT_NEAR(r, c.root, c.tolerance) << c.what;
        EXPECT_EQ(f_root, c.fn(0.0, r, 0.0)) << c.what;
        EXPECT_LE(calls, 2 + 2 * 600 + 1) << c.what;
    }
}

TEST_F(Ridders, SigmaZeroWithNoEstimateReturnsTheMidpoint)
{
    // Chosen: before any estimate exists, the midpoint stands in for it.
    EXPECT_EQ(ridders(tiny_step, 0.0, 0.0, 4.0, tol, 0.0), 2.0);
    EXPECT_EQ(calls, 3);
}

TEST_F(Ridders, NotANumberAtAnEndDoesNotBracket)
{
    // NaN at x1 with the value at x2 exactly 0: x2 is returned.
    EXPECT_EQ(ridders(nan_below_one, 0.0, 0.0, 2.0, tol, 0.0), 2.0);
    // NaN at x1 and a positive value at x2: fatal.
    EXPECT_EQ(fatal_message_of([] { ridders(nan_below_one, 0.0, 0.0, 3.0, tol, 0.0); }),
              "root must be bracketed in zriddr.");
}

TEST_F(Ridders, SameSignAtBothEndsIsFatal)
{
    for (double s : {-1.0, 5.0}) {
        shift = s;
        calls = 0;
        EXPECT_EQ(fatal_message_of([] { ridders(minus_shift, 7.0, 0.0, 4.0, tol, -3.0); }),
                  "root must be bracketed in zriddr.")
            << s;
        EXPECT_EQ(calls, 2) << s;
    }
}
