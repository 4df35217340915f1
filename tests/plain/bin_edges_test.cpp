// The bin-edge finder: the outward search, one edge, and all edges for an area.
#include "plain/envelope.h"
#include "numeric/numeric.h"
#include "ground/bin_count.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "phase_two_tolerances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern long exp_calls; // exp_count.cpp: evaluations of g1

namespace {

class BinEdges : public PhaseTwoTolerances {};

std::vector<double> trial_points;

// t - p, recording every trial point.
double recorded_line(double x0, double t, double p)
{
    (void)x0;
    trial_points.push_back(t);
    return t - p;
}

} // namespace

TEST_F(BinEdges, OutwardSearchStepsFromTheLeftEdge)
{
    // The first trial point is x1 + s; the first positive residual ends it.
    // The search hands back the residuals it evaluated at c and at the
    // trial point before it.
    trial_points.clear();
    outward_search found = root1(recorded_line, 0.0, 0.1, 0.25);
    std::vector<double> expected = {0.1, 0.1 + 0.1, 0.1 + 0.1 + 0.1};
    EXPECT_EQ(trial_points, expected);
    EXPECT_EQ(found.c, expected.back());
    EXPECT_TRUE(found.c_known);
    EXPECT_EQ(found.f_c, expected[2] - 0.25);
    EXPECT_TRUE(found.before_known);
    EXPECT_EQ(found.t_before, expected[1]);
    EXPECT_EQ(found.f_before, expected[1] - 0.25);

    // Past Xlimit with the residual still negative: Xlimit + 1.
    trial_points.clear();
    EXPECT_EQ(root1(recorded_line, 0.0, 0.1, 5.0).c, Xlimit + 1.0);
    ASSERT_GE(trial_points.size(), 2u);
    // A copy: gtest takes its operands by reference, and the sanitizer build
    // mistakes the address of a thread-local variable for a null pointer.
    double limit = Xlimit;
    EXPECT_GT(trial_points.back(), limit);
    EXPECT_LE(trial_points[trial_points.size() - 2], limit);
}

TEST_F(BinEdges, ExactZeroResidualAtATrialPoint)
{
    // H = 0: the trial point 0.1 + ... + 0.1 = 0.5 has the residual 0 for a = 0.5.
    // Chosen: the bracket end lies inside (t, t + Acc_interval); the edge is t itself.
    double c = root1(g1_Deltax, 0.0, Acc_interval, 0.5).c;
    EXPECT_GT(c, 0.5);
    EXPECT_LT(c, 0.5 + Acc_interval);
    EXPECT_EQ(find_x(0.0, 0.5), 0.5);
}

TEST_F(BinEdges, FlatDensityEdgesLieAtLeftEdgePlusArea)
{
    // H = 0: the edge is x1 + a within Acc_ridders (plus 1e-15 for the
    // rounding of x1 + a), never beyond it.
    const double cases[][2] = {
        {-1.0, 0.25}, {-1.0, 0.05}, {-1.0, 0.1}, {0.3, 0.123}, {-0.5, 1.2}, {-1.0, 2.0}, {0.97, 0.001},
    };
    for (const auto &c : cases) {
        double e = find_x(c[0], c[1]);
        EXPECT_NEAR(e, c[0] + c[1], Acc_ridders + 1e-15) << "x1=" << c[0] << " a=" << c[1];
        EXPECT_LE(e - c[0], c[1]) << "x1=" << c[0] << " a=" << c[1];
    }
}

TEST_F(BinEdges, LeftEdgeBeyondXlimitEvaluatesNothing)
{
    H = 3.0;
    Xlimit = 1.01;
    long before = exp_calls;
    EXPECT_EQ(find_x(std::nextafter(Xlimit, 2.0), 0.05), Xlimit + 1.0);
    EXPECT_EQ(find_x(1.5, 0.05), Xlimit + 1.0);
    EXPECT_EQ(exp_calls, before);

    // At Xlimit itself it still searches: a root beyond Xlimit, or Xlimit + 1.
    H = 0.0;
    double e = find_x(Xlimit, 0.05);
    EXPECT_GT(exp_calls, before);
    if (e != Xlimit + 1.0) {
        EXPECT_NEAR(e, Xlimit + 0.05, Acc_ridders + 1e-15);
    }
    EXPECT_EQ(find_x(Xlimit, 0.5), Xlimit + 1.0);
}

TEST_F(BinEdges, TooLargeAreaGivesPastTheEndForAllLaterEdges)
{
    // H = 1, area 10: no bin from -1 reaches it before Xlimit.
    H = 1.0;
    Xlimit = 1.0 + 0.01 / 4;
    std::vector<double> x = {-1.0, 0, 0, 0, 0};
    find_x_all(10.0, x.data(), 4);
    for (int i = 1; i <= 4; i++)
        EXPECT_EQ(x[i], Xlimit + 1.0) << i;

    // H = 0 from 0.95: the root 1.03 lies beyond Xlimit = 1 by less than the
    // step and is kept; every edge after it is Xlimit + 1.
    H = 0.0;
    Xlimit = 1.0;
    x = {0.95, 0, 0, 0};
    find_x_all(0.08, x.data(), 3);
    EXPECT_NEAR(x[1], 1.03, Acc_ridders);
    EXPECT_EQ(x[2], Xlimit + 1.0);
    EXPECT_EQ(x[3], Xlimit + 1.0);
    EXPECT_EQ(x[0], 0.95);
}

TEST_F(BinEdges, EveryEdgeIsOnTheSafeSideOfItsRoot)
{
    // For each edge e after x1: g1(e)(e - x1) <= a (exactly, no tolerance), and
    // e lies at most 3 Acc_ridders before the root (the residual at
    // e + 3 Acc_ridders is positive).
    const double fields[] = {0.0, 0.02, 0.5, 1.0, 3.0, 10.0, 50.0, 200.0, 1000.0, 5000.0};
    const int bins[] = {1, 7, 38, 104};
    const double scales[] = {0.93, 1.0, 1.07};
    for (double field : fields) {
        for (int n : bins) {
            for (double scale : scales) {
                H = field;
                Xlimit = 1.0 + 0.01 / n;
                double a = qromb(g1, -1.0, 1.0) / n * scale;
                std::vector<double> x(n + 1, 0.0);
                x[0] = -1.0;
                find_x_all(a, x.data(), n);
                for (int i = 1; i <= n && x[i - 1] <= Xlimit; i++) {
                    if (x[i] == Xlimit + 1.0)
                        break;
                    EXPECT_LE(g1(x[i]) * (x[i] - x[i - 1]), a)
                        << "H=" << field << " n=" << n << " scale=" << scale << " i=" << i;
                    EXPECT_GT(g1_Deltax(x[i - 1], x[i] + 3 * Acc_ridders, a), 0.0)
                        << "H=" << field << " n=" << n << " scale=" << scale << " i=" << i;
                    EXPECT_LT(x[i], Xlimit + Acc_interval);
                }
            }
        }
    }
}
