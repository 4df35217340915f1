// The tight envelope of one field value and the closed-form integral.
#include "tight/tight.h"
#include "format/density_integral.h"
#include "numeric/numeric.h"
#include "support/fatal.h"
#include "ground/bin_count.h"
#include "ground/density.h"
#include "ground/run_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Lays Nd_poi bins of area a from x = 1 leftwards, each as wide as g1 at its
// right edge allows; true when they reach -1.
bool bins_reach(double h, int Nd_poi, double a)
{
    double x = 1.0;
    for (int i = 0; i < Nd_poi && x > -1.0; i++)
        x = x - a / std::exp((x - 1.0) * h);
    return x <= -1.0;
}

} // namespace

TEST(TightIntegral, AgreesWithRombergAndWithItsSeriesNearZero)
{
    for (double h : {0.01, 0.5, 3.0, 10.0, 135.0}) {
        H = h;
        EXPECT_NEAR(o1format::density_integral(h), qromb(g1, -1.0, 1.0), 2e-6 * o1format::density_integral(h)) << h;
    }
    EXPECT_EQ(o1format::density_integral(0.0), 2.0);
    // (1 - exp(-2h)) / h = 2 - 2h + 4h^2/3 - ...: expm1 keeps the digits.
    EXPECT_NEAR(o1format::density_integral(1e-9), 2.0 - 2e-9, 1e-15);
    EXPECT_DOUBLE_EQ(o1format::density_integral(1e6), 1e-6);
}

struct envelope_case {
    double H;
    int Nd_poi;
};

void PrintTo(const envelope_case &c, std::ostream *os)
{
    *os << "H=" << c.H << " Nd_poi=" << c.Nd_poi;
}

class TightEnvelope : public ::testing::TestWithParam<envelope_case> {};

// Edges from -1 to 1, every height covering g1 at the bin's right edge, and
// an area that a bin walk with 1e-6 less could not lay out: the envelope is
// the smallest equal-area one whose heights are g1 at the right edges.
TEST_P(TightEnvelope, CoversG1WithTheSmallestArea)
{
    const envelope_case c = GetParam();
    std::vector<double> x(static_cast<std::size_t>(c.Nd_poi) + 1);
    std::vector<double> f1(static_cast<std::size_t>(c.Nd_poi));
    double a0;
    double a;
    tight_build_histogram(c.H, c.Nd_poi, x.data(), f1.data(), &a0, &a);
    EXPECT_EQ(H, c.H);
    EXPECT_EQ(x[0], -1.0);
    EXPECT_EQ(x[c.Nd_poi], 1.0);
    EXPECT_EQ(a0, o1format::density_integral(c.H) / c.Nd_poi);
    int bad = 0;
    for (int i = 0; i < c.Nd_poi; i++) {
        double width = x[i + 1] - x[i];
        if (!(width > 0.0) || !(a / width >= std::exp((x[i + 1] - 1.0) * c.H)) || f1[i] != a / width)
            bad++;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GE(a, a0);
    EXPECT_FALSE(bins_reach(c.H, c.Nd_poi, a * (1.0 - 1e-6)));
    EXPECT_TRUE(bins_reach(c.H, c.Nd_poi, a * (1.0 + 1e-6)));
}

INSTANTIATE_TEST_SUITE_P(Table, TightEnvelope,
                         ::testing::Values(envelope_case{0.0, 104}, envelope_case{1e-7, 1666}, envelope_case{0.5, 7},
                                           envelope_case{135.0, 104}, envelope_case{7000.0, 104},
                                           envelope_case{1e5, 1666}, envelope_case{1e6, 1666},
                                           envelope_case{1e6, 9}, envelope_case{300.0, 1}),
                         [](const ::testing::TestParamInfo<envelope_case> &info) {
                             char text[64];
                             std::snprintf(text, sizeof text, "H_%g_bins_%d", info.param.H, info.param.Nd_poi);
                             std::string name = text;
                             for (char &c : name)
                                 if (c == '.' || c == '-' || c == '+')
                                     c = '_';
                             return name;
                         });

// The excess of the tight envelope grows with H towards a limit that falls
// with the number of bins; a single bin over [-1, 1] has the area 2.
TEST(TightEnvelope, ExcessGrowsWithFieldValueAndFallsWithBins)
{
    double before = 0.0;
    for (double h : {0.1, 1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6}) {
        double excess = tight_excess(h, 104);
        EXPECT_GT(excess, before) << h;
        before = excess;
    }
    EXPECT_LT(tight_excess(1e6, 104), 0.05);
    EXPECT_LT(tight_excess(1e6, 1666), 0.004);
    EXPECT_NEAR(tight_excess(50.0, 1) + 1.0, 2.0 / o1format::density_integral(50.0), 1e-9 * 2.0 / o1format::density_integral(50.0));
    // The field value is an argument: the thread's H, which g1 reads for the
    // histogram being built, stays where it was.
    set_field_value(3.0);
    tight_excess(70.0, 104);
    EXPECT_EQ(H, 3.0);
}

// The bin count keeps the ordinary one where the envelope takes at most three
// quarters of the loss at H = 1e6, and raises it where it would take more.
TEST(TightEnvelope, BinCountKeepsRoomForTheGrid)
{
    struct {
        double ratio;
        int ordinary;
    } cases[] = {{1.005, 1666}, {1.015, 384}, {1.05, 104}, {1.1, 38}, {1.5, 7}, {2.0, 4}, {4.5, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(nd_poi_from_factor(c.ratio), c.ordinary);
        int n = tight_nd_poi(c.ratio, 200.0);
        double loss = (c.ratio - 1.0) * 2.0;
        double allowed = std::pow(1.0 + loss, 0.75);
        EXPECT_GE(n, c.ordinary);
        EXPECT_LE(1.0 + tight_excess(1e6, n), allowed) << c.ratio;
        if (n > c.ordinary) {
            EXPECT_GT(1.0 + tight_excess(1e6, n - 1), allowed) << c.ratio;
        }
    }
    EXPECT_EQ(tight_nd_poi(1.05, 200.0), 104);
    EXPECT_EQ(tight_nd_poi(1.5, 200.0), 9);
}

// Beyond what double precision can resolve near x = 1 the run ends with a
// clear message instead of writing bins that do not cover g1.
TEST(TightEnvelope, TooLargeAFieldValueEndsTheRun)
{
    std::vector<double> x(1667);
    EXPECT_EQ(fatal_message_of([&x] { tight_envelope(1e15, 1666, x.data()); }),
              "!!! --tight: at H=1000000000000000.000000 the bins near x=1 are too narrow for double precision; "
              "decrease H_max");
}

// Where more bins would only make the bins near x = 1 narrower, the bin
// count is given up at once with the envelope's own message, before the plan
// is built; where more bins help, the count climbs as before.
TEST(TightEnvelope, BinsTooNarrowForTheLossAreToldBeforeThePlan)
{
    const struct {
        double h_max;
        const char *printed;
    } hopeless[] = {{1e11, "100000000000.000000"}, {1e12, "1000000000000.000000"}};
    for (const auto &c : hopeless)
        EXPECT_EQ(fatal_message_of([&c] { tight_nd_poi(1.005, c.h_max); }),
                  std::string("!!! --tight: at H=") + c.printed +
                      " the bins near x=1 are too narrow for double precision; decrease H_max");
    EXPECT_EQ(tight_nd_poi(1.005, 3e10), 1666);
    EXPECT_EQ(tight_nd_poi(1.15, 3e13), 26);
    EXPECT_EQ(tight_nd_poi(1.5, 3e14), 11);
}
