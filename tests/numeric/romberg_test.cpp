// Romberg integration: the trapezoid stages, Neville's extrapolation, the
// tables of doubles, and the integral of g1 against its closed form.
#include "numeric/numeric.h"
#include "ground/bin_count.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "support/fatal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// An integrand that counts its evaluations and records where they were made.
long evaluations = 0;
std::vector<double> points;
double value_of_constant = 1.0;

void reset_record()
{
    evaluations = 0;
    points.clear();
}

double constant(double x)
{
    ++evaluations;
    points.push_back(x);
    return value_of_constant;
}

double linear(double x)
{
    ++evaluations;
    points.push_back(x);
    return 3.0 * x + 2.0;
}

double exp_of(double x)
{
    ++evaluations;
    return std::exp(x);
}

double not_a_number(double)
{
    ++evaluations;
    return std::numeric_limits<double>::quiet_NaN();
}

class Romberg : public testing::Test {
protected:
    void SetUp() override
    {
        reset_record();
        value_of_constant = 1.0;
    }
};

} // namespace

// The counts of evaluations: 17 for the five stages, and one more at a,
// where qromb looks whether the integrand starts at +0.
TEST_F(Romberg, ConstantOneOverMinusOneToOneIsExactlyTwoAfterSeventeenEvaluations)
{
    EXPECT_EQ(qromb(constant, -1.0, 1.0), 2.0);
    EXPECT_EQ(evaluations, 17 + 1);
}

TEST_F(Romberg, LinearIntegrandConvergesAtStageFive)
{
    // Every stage gives the exact value up to rounding; tolerance 1e-15 relative.
    double integral = qromb(linear, 0.0, 2.0); // 3*2 + 2*2 = 10
    EXPECT_NEAR(integral, 10.0, 1e-14);
    EXPECT_EQ(evaluations, 17 + 1);
}

TEST_F(Romberg, ReversedLimitsGiveTheNegativeWithTheSameWork)
{
    // exp on [-1, 2]: the reversed integral agrees to 1e-13 relative.
    double forward = qromb(exp_of, -1.0, 2.0);
    long forward_evaluations = evaluations;
    evaluations = 0;
    double backward = qromb(exp_of, 2.0, -1.0);
    double exact = std::exp(2.0) - std::exp(-1.0);
    EXPECT_NEAR(forward, exact, 1e-6 * exact);
    EXPECT_NEAR(backward, -forward, 1e-13 * exact);
    // The same stages; the look at a is only for a < b.
    EXPECT_EQ(evaluations, forward_evaluations - 1);
}

TEST_F(Romberg, IntegrandZeroEverywhereGivesZero)
{
    // Chosen: value and error estimate both exactly 0 end the integration.
    // +0 at a and at b: the stages after the first skip every point, so
    // the ends are all that is evaluated (twice for the search of the first
    // point that is not +0, twice for the first stage).
    value_of_constant = 0.0;
    EXPECT_EQ(qromb(constant, -1.0, 1.0), 0.0);
    EXPECT_EQ(evaluations, 4);
    reset_record();
    value_of_constant = 1.0;
    EXPECT_EQ(qromb(constant, 0.3, 0.3), 0.0); // an interval of zero length
    EXPECT_EQ(evaluations, 17);
}

TEST_F(Romberg, NoConvergenceStopsAfterStageThirtyTwo)
{
    // A NaN never meets the test; stage 32 is the last one formed, after
    // 2^31 + 1 evaluations in all (and one more at a, to see whether it is
    // +0).
    EXPECT_EQ(fatal_message_of([] { qromb(not_a_number, 0.0, 1.0); }), "Too many steps in routine qromb");
    EXPECT_EQ(evaluations, 2147483650);
}

TEST_F(Romberg, G1IntegralMatchesClosedForm)
{
    // The integral of exp((x-1)H) over [-1, 1] is (1 - exp(-2H))/H; 1e-6 relative.
    const double fields[] = {1e-3, 0.1, 0.5, 1.0, 2.5, 7.0, 20.0, 50.0, 100.0, 107.7, 300.0, 1000.0, 1e4, 1e5};
    for (double field : fields) {
        H = field;
        double exact = (1.0 - std::exp(-2.0 * field)) / field;
        EXPECT_NEAR(qromb(g1, -1.0, 1.0), exact, 1e-6 * exact) << "H=" << field;
    }
    H = 0.0;
    EXPECT_EQ(qromb(g1, -1.0, 1.0), 2.0);
}

TEST_F(Romberg, TrapezoidStagesVisitNewPointsOnly)
{
    // Stage 1: the ends, a first; stage 2: the midpoint; stage 3: the quarter points.
    struct stage_case {
        int n;
        std::vector<double> expected;
    };
    const double a = 2.0;
    const double b = 6.0;
    const stage_case cases[] = {
        {1, {2.0, 6.0}},
        {2, {4.0}},
        {3, {3.0, 5.0}},
        {4, {2.5, 3.5, 4.5, 5.5}},
    };
    double s = 0.0;
    for (const stage_case &c : cases) {
        reset_record();
        s = trapzd(constant, a, b, c.n, s, -HUGE_VAL);
        EXPECT_EQ(points, c.expected) << "stage " << c.n;
        EXPECT_EQ(s, 4.0) << "stage " << c.n; // the constant 1 over a length of 4
    }
}

TEST_F(Romberg, TrapezoidStageOneStartsAfreshAndLaterStagesRefineTheEstimateGiven)
{
    // Stage 1 is the plain two-point rule whatever estimate it is given;
    // stage 2 refines the one it is given: from stage 1's, the integral of
    // 3x + 2 over [1, 3], 16, exactly, as the rule does for a line; from 0,
    // half of the midpoint's share, 8.
    EXPECT_EQ(trapzd(linear, 1.0, 3.0, 1, 12345.0, -HUGE_VAL), 16.0);
    EXPECT_EQ(trapzd(linear, 1.0, 3.0, 2, 16.0, -HUGE_VAL), 16.0);
    EXPECT_EQ(points, (std::vector<double>{1.0, 3.0, 2.0}));
    EXPECT_EQ(trapzd(linear, 1.0, 3.0, 2, 0.0, -HUGE_VAL), 8.0);
}

TEST_F(Romberg, PolintChoosesTheClosestAbscissa)
{
    // y = x^4 through x = 1, 1/4, ..., 1/256 extrapolated to 0: the value is 0,
    // and the last correction shows which point was taken as the closest.
    // Starting from the last point the corrections come from Q throughout and
    // the last one is x2*x3*x4*x5 = 4^-10; from the first it would be 4^-6.
    double xa[6];
    double ya[6];
    double x = 1.0;
    for (int i = 1; i <= 5; i++) {
        xa[i] = x;
        ya[i] = x * x * x * x;
        x *= 0.25;
    }
    extrapolation e = polint(xa, ya, 5, 0.0);
    EXPECT_NEAR(e.y, 0.0, 1e-15);
    EXPECT_NEAR(e.dy, std::pow(4.0, -10.0), 1e-12 * std::pow(4.0, -10.0));

    // Equal distances: the lower index wins, so the correction is P (+0.5), not Q (-0.5).
    double xt[3] = {0.0, 1.0, 3.0};
    double yt[3] = {0.0, 0.0, 1.0};
    e = polint(xt, yt, 2, 2.0);
    EXPECT_EQ(e.y, 0.5);
    EXPECT_EQ(e.dy, 0.5);

    // The middle point closest: y = x^2 through 0, 1, 2 at t = 1.1.  From
    // c = 2 the first correction is Q (P12 - 1 = 0.1) and the last is P
    // (P123 - P12 = 0.11); the other way round it would end with -0.09.
    double xm[4] = {0.0, 0.0, 1.0, 2.0};
    double ym[4] = {0.0, 0.0, 1.0, 4.0};
    e = polint(xm, ym, 3, 1.1);
    EXPECT_NEAR(e.y, 1.21, 1e-14);
    EXPECT_NEAR(e.dy, 0.11, 1e-14);
}

TEST_F(Romberg, PolintWithTwoEqualAbscissaeIsFatal)
{
    double xa[6] = {0.0, 1.0, 0.25, 0.25, 1.0 / 64, 1.0 / 256};
    double ya[6] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    // Its scratch tables are given back on the way out (the address
    // sanitizer's leak check would tell).
    EXPECT_EQ(fatal_message_of([&] { polint(xa, ya, 5, 0.0); }), "Error in routine polint");
}

TEST_F(Romberg, VectorHoldsEveryIndexOfItsRange)
{
    // Run under the address sanitizer this catches a block one element short.
    const int ranges[][2] = {{1, 5}, {0, 0}, {-3, 4}, {7, 7}, {5, 12}};
    for (const auto &r : ranges) {
        double *v = vector(r[0], r[1]);
        ASSERT_NE(v, nullptr);
        for (int i = r[0]; i <= r[1]; i++)
            v[i] = i;
        double sum = 0.0;
        for (int i = r[0]; i <= r[1]; i++)
            sum += v[i];
        EXPECT_EQ(sum, 0.5 * (r[0] + r[1]) * (r[1] - r[0] + 1));
        free_vector(v, r[0], r[1]);
    }
}
