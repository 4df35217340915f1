// The bin-area search and the final corrections of one envelope.
#include "plain/envelope.h"
#include "numeric/numeric.h"
#include "ground/bin_count.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "phase_two_tolerances.h"
#include "support/fatal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// exp_count.cpp: calls of the exponential at exactly one watched argument.
extern double exp_watched_argument;
extern long exp_watched_calls;

namespace {

class BinArea : public PhaseTwoTolerances {};

// The fatal exit's whole error output for `message`, as an anchored pattern.
// The report of a fatal error, as the error stream receives it.
std::string fatal_output(const std::string &lines_before, const std::string &message,
                         const std::string &notes = "")
{
    return lines_before + message + "\n" + notes + "...now exiting to system...\n";
}

} // namespace

TEST_F(BinArea, WholeEnvelopeCoversTheDensity)
{
    // The order of phase two: Xlimit = 1 + 0.01/n, find_a from the mean area,
    // then corrections.  Areas exact to 1e-12 relative.  (Above H of a few
    // hundred the last two edges both pass 1 and the run stops on purpose.)
    const double fields[] = {0.02, 0.5, 1.0, 4.0, 30.0, 100.0};
    const int bins[] = {1, 2, 7, 38, 104};
    for (double field : fields) {
        for (int n : bins) {
            H = field;
            Xlimit = 1.0 + 0.01 / n;
            std::vector<double> x(n + 1, 0.0);
            std::vector<double> f1(n, 0.0);
            x[0] = -1.0;
            double a = find_a(qromb(g1, -1.0, 1.0) / n, x.data(), n);
            EXPECT_LT(std::fabs(x[n] - Xlimit), 1.0 / (50 * n)) << "H=" << field << " n=" << n;
            const double searched = a;
            double scale = corrections(x.data(), f1.data(), &a, n);
            EXPECT_GE(scale, 1.001);
            EXPECT_EQ(a, searched * scale);
            const double limit = Xlimit; // a copy of the thread-local, see bin_edges_test.cpp
            EXPECT_NEAR(limit, 1.0, 4e-16); // back at the true end, up to rounding
            EXPECT_EQ(x[0], -1.0);
            EXPECT_EQ(x[n], limit);
            for (int i = 0; i < n; i++) {
                EXPECT_GT(x[i + 1], x[i]) << "H=" << field << " n=" << n << " i=" << i;
                EXPECT_GE(f1[i], g1(x[i + 1])) << "H=" << field << " n=" << n << " i=" << i;
                EXPECT_NEAR(f1[i] * (x[i + 1] - x[i]), a, 1e-12 * a);
            }
        }
    }
}

TEST_F(BinArea, TrialEndingExactlyOnXlimitReaches)
{
    // H = 0 from 0: the area 0.5 gives the edge 0.5 exactly.  With Xlimit = 0.5
    // the start reaches, so the search divides by 1.2, falls short and
    // returns 0.5 again, up to the rounding of the two steps; taken as short
    // the start would lead to areas above 0.5.
    Xlimit = 0.5;
    std::vector<double> x = {0.0, 0.0};
    ASSERT_EQ((find_x_all(0.5, x.data(), 1), x[1]), 0.5);
    EXPECT_NEAR(find_a(0.5, x.data(), 1), 0.5, 1e-15);
    EXPECT_LT(x[1], Xlimit); // the edges of the last midpoint, short of Xlimit
}

TEST_F(BinArea, StartAreaOnEitherSideIsBracketed)
{
    // H = 0, one bin from -1 to 1.01: the area sought is 2.01.
    const double starts[] = {0.3, 1.0, 2.0, 2.02, 3.0, 50.0};
    for (double a0 : starts) {
        Xlimit = 1.01;
        std::vector<double> x = {-1.0, 0.0};
        double b = find_a(a0, x.data(), 1);
        EXPECT_LT(std::fabs(x[1] - Xlimit), 1.0 / 50) << "a0=" << a0;
        EXPECT_GE(b, x[1] - x[0] - Acc_ridders) << "a0=" << a0;
        std::vector<double> y = {-1.0, 0.0};
        find_x_all(b, y.data(), 1);
        EXPECT_GE(y[1], Xlimit) << "a0=" << a0; // the returned upper end reaches
        EXPECT_LT(b, 2.01 * 1.2) << "a0=" << a0;
    }
}

TEST_F(BinArea, LastBracketingTrialWithinAccANeedsNoPass)
{
    // The start 0.6 reaches, 0.6/1.2 = 0.5 gives the edge 0.5, short of Xlimit
    // by 5e-8 <= Acc_a: no pass; B = 0.6 (up to rounding) is returned with
    // A's edges, where a first pass would have tried 0.55.
    Xlimit = 0.5 + 5e-8;
    std::vector<double> x = {0.0, 0.0};
    EXPECT_NEAR(find_a(0.6, x.data(), 1), 0.6, 1e-15);
    EXPECT_EQ(x[1], 0.5);
}

TEST_F(BinArea, BisectionStopsAfterTwoHundredTwoPasses)
{
    // A field below zero makes the residual of the bin from -1 peak at the
    // trial point -0.7: above that peak the edge is Xlimit + 1, below it the
    // edge stays near -0.7, so no trial gets near Xlimit.  Every trial begins
    // with g1 at -1 + 0.1, which no other evaluation repeats here: 2 bracketing
    // trials (45 short, 54 reaching) and 202 passes.
    H = -3.0;
    Xlimit = 1.0 + 0.01;
    exp_watched_argument = ((-1.0 + Acc_interval) - 1.0) * H;
    exp_watched_calls = 0;
    std::vector<double> x = {-1.0, 0.0};
    double b = find_a(45.0, x.data(), 1);
    EXPECT_EQ(exp_watched_calls, 2 + 202);
    EXPECT_GT(b, 45.0);
    EXPECT_LT(b, 54.0);
    EXPECT_TRUE(x[1] == Xlimit + 1.0 || (x[1] > -0.8 && x[1] < -0.7)) << x[1];
}

TEST_F(BinArea, CorrectionOfTheLastTwoEdges)
{
    // n = 3, H = 0.  Xlimit is lowered by 0.01/3 first, to 1 up to rounding;
    // the edge x[1] at the lowered Xlimit is fatal, x[2] at or past it is
    // moved 3/5 of the way from x[1] = 0.2 to the end: to 0.2 + 0.6 * 0.8.
    const double start = 1.0 + 0.01 / 3;
    const double lowered = start - 0.01 / 3;

    Xlimit = start;
    std::vector<double> x = {-1.0, 0.2, std::nextafter(lowered, 0.0), start};
    std::vector<double> f1(3);
    double a = 10.0; // every height above g1 = 1
    corrections(x.data(), f1.data(), &a, 3);
    EXPECT_EQ(x[2], std::nextafter(lowered, 0.0)); // just before it: kept
    EXPECT_EQ(x[3], lowered);

    const double moved_cases[] = {lowered, start, lowered + 0.05};
    for (double x2 : moved_cases) {
        Xlimit = start;
        x = {-1.0, 0.2, x2, start + 1.0};
        a = 10.0;
        corrections(x.data(), f1.data(), &a, 3);
        EXPECT_NEAR(x[2], 0.68, 1e-15) << x2;
        EXPECT_EQ(x[3], lowered) << x2;
    }

    Xlimit = start;
    const double below = std::nextafter(lowered, 0.0);
    x = {-1.0, std::nextafter(below, 0.0), below, start};
    a = 10.0;
    corrections(x.data(), f1.data(), &a, 3); // x[1] just before: not fatal
    EXPECT_EQ(x[2], below);

    Xlimit = start;
    x = {-1.0, lowered, lowered, start};
    a = 10.0;
    H = 425.0;
    EXPECT_EQ(fatal_report_of([&] { corrections(x.data(), f1.data(), &a, 3); }),
              fatal_output("", "change the % of losses",
                           "!!! plain tables cannot keep this loss up to this H_max (at H=425.000000 their bins no "
                           "longer fit): give a larger loss or a smaller H_max, or use --tight\n"));
}

TEST_F(BinArea, SafetyFactorFromTheLastBin)
{
    // H = 0, n = 2, edges -1, -0.5 and the lowered Xlimit (1 up to rounding):
    // m = g1 = 1 and h = a/(Xlimit + 0.5), about a/1.5.
    const double start = 1.0 + 0.01 / 2;
    const double lowered = start - 0.01 / 2;
    const double width = lowered - -0.5;
    struct factor_case {
        double a;
        double expected;
    };
    const factor_case cases[] = {
        {2.0, 1.001},   // h = 1.33 > m: exactly 1.001
        {width, 1.001}, // h = m exactly: the second form, 1.001 m / m
        {0.6, 2.5025},  // h = 0.4 < m: 1.001 m / h = 1.001 / 0.4
    };
    for (const factor_case &c : cases) {
        Xlimit = start;
        std::vector<double> x = {-1.0, -0.5, 1.0};
        std::vector<double> f1(2);
        double a = c.a;
        double scale = corrections(x.data(), f1.data(), &a, 2);
        EXPECT_NEAR(scale, c.expected, 4e-15) << "a=" << c.a;
        if (c.a >= width) {
            EXPECT_EQ(scale, 1.001) << "a=" << c.a;
        }
        EXPECT_EQ(a, c.a * scale) << "a=" << c.a;
        if (c.a <= width) {
            EXPECT_NEAR(f1[1], 1.001, 1e-15) << "a=" << c.a; // 1.001 g1(Xlimit)
        }
    }
}

TEST_F(BinArea, SingleBinGetsItsFactorAndHeightTest)
{
    // Chosen: with one bin there is no x[n-2] to test; the bin is scaled and tested.
    H = 0.0;
    Xlimit = 1.0 + 0.01;
    std::vector<double> x = {-1.0, 1.004};
    std::vector<double> f1(1);
    double a = 1.0;
    double scale = corrections(x.data(), f1.data(), &a, 1);
    const double limit = Xlimit;
    EXPECT_NEAR(limit, 1.0, 4e-16);
    EXPECT_EQ(x[1], limit);
    EXPECT_NEAR(scale, 2.002, 4e-15); // h = 1/2 under g1 = 1: 1.001 / 0.5
    EXPECT_NEAR(f1[0], 1.001, 1e-15);
}

TEST_F(BinArea, HeightEqualToTheDensityPasses)
{
    // H = 0: the first bin is 0.75 wide and its final area exactly 0.75, so its
    // height is exactly g1 = 1; the last bin gives the factor 1.001.
    double a = 0.75 / 1.001;
    for (int k = 0; k < 8 && a * 1.001 != 0.75; k++)
        a = std::nextafter(a, a * 1.001 < 0.75 ? 1.0 : 0.0);
    ASSERT_EQ(a * 1.001, 0.75);
    Xlimit = 1.0 + 0.01 / 3;
    std::vector<double> x = {-1.0, -0.25, 0.45, 0.0};
    std::vector<double> f1(3);
    EXPECT_EQ(corrections(x.data(), f1.data(), &a, 3), 1.001);
    EXPECT_EQ(f1[0], 1.0);
}

TEST_F(BinArea, HeightBelowTheDensityIsFatalWithItsDiagnostic)
{
    // H = 1, edges -1, 0.9, 0.95, 1: the last bin is high (factor 1.001), the
    // first is 0.5005/1.9 = 0.263421 high, under g1(0.9) = exp(-0.1) = 0.904837.
    H = 1.0;
    Xlimit = 1.0 + 0.01 / 3;
    std::vector<double> x = {-1.0, 0.9, 0.95, 0.0};
    std::vector<double> f1(3);
    double a = 0.5;
    EXPECT_EQ(fatal_report_of([&] { corrections(x.data(), f1.data(), &a, 3); }),
              fatal_output("!!! for f1[0]=0.263421 <max=0.904837 on [-1.000000,0.900000]\n",
                           "f1 must be > max of the function g1"));

    // A later bin: edges -1, -0.9, 0.9, 1, area 0.2 -> 0.2002; bin 1 is
    // 0.2002/1.8 = 0.111222 high, under g1(0.9).
    Xlimit = 1.0 + 0.01 / 3;
    x = {-1.0, -0.9, 0.9, 0.0};
    a = 0.2;
    EXPECT_EQ(fatal_report_of([&] { corrections(x.data(), f1.data(), &a, 3); }),
              fatal_output("!!! for f1[1]=0.111222 <max=0.904837 on [-0.900000,0.900000]\n",
                           "f1 must be > max of the function g1"));
}
