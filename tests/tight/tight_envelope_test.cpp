// The tight envelope of one field value and the closed-form integral, and
// the walks of its area search, several in one loop, on a team of threads
// and led by a guess, against the plain walk and the plain bisection that they stand
// for, and the one walk of the area that a search ended on: the same edges
// and the same area to the bit.
#include "tight/area_walks.h"
#include "tight/tight.h"
#include "format/density_integral.h"
#include "numeric/numeric.h"
#include "support/fatal.h"
#include "ground/bin_count.h"
#include "ground/density.h"
#include "ground/run_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sched.h>
#include <thread>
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

// The walk as first written: the bins of area a from x = 1 leftwards, a left
// edge that the subtraction rounded down raised to the next double; the
// index of the edge that reached -1, or -1 when none did.
int plain_walk(double h, double a, double x[], int Nd_poi)
{
    x[Nd_poi] = 1.0;
    for (int i = Nd_poi - 1; i >= 0; i--) {
        double right = x[i + 1];
        double width = a / std::exp((right - 1.0) * h);
        double left = right - width;
        if (right - left > width && std::isfinite(left))
            left = std::nextafter(left, HUGE_VAL);
        x[i] = left;
        if (left <= -1.0)
            return i;
    }
    return -1;
}

// The area search as first written, one walk after the other: the area and
// the edges.
double plain_envelope(double h, int Nd_poi, double x[])
{
    double lo = o1format::density_integral(h) / Nd_poi;
    while (plain_walk(h, lo, x, Nd_poi) >= 0)
        lo = lo * 0.5;
    double excess = (std::log(static_cast<double>(Nd_poi)) + 3.0) / Nd_poi;
    double hi = lo * (1.0 + excess);
    while (plain_walk(h, hi, x, Nd_poi) < 0) {
        lo = hi;
        excess = excess * 2.0;
        hi = lo * (1.0 + excess);
    }
    for (;;) {
        double mid = lo + (hi - lo) * 0.5;
        if (!(mid > lo && mid < hi) || hi - lo <= hi * 1e-10)
            break;
        if (plain_walk(h, mid, x, Nd_poi) >= 0)
            hi = mid;
        else
            lo = mid;
    }
    plain_walk(h, hi, x, Nd_poi);
    x[0] = -1.0;
    return hi * (1.0 + 1e-12);
}

std::uint64_t bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// How many of the doubles of a and b (of the same size) differ in their bits.
int bits_differ(const std::vector<double> &a, const std::vector<double> &b)
{
    int differ = 0;
    for (std::size_t i = 0; i < a.size(); i++)
        differ += bits(a[i]) != bits(b[i]);
    return differ;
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
    histogram_areas areas = tight_build_histogram(c.H, c.Nd_poi, x.data(), f1.data());
    double a0 = areas.a0;
    double a = areas.a;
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

const envelope_case envelope_cases[] = {{0.0, 104},     {1e-7, 1666}, {0.5, 7},    {135.0, 104}, {7000.0, 104},
                                        {1e5, 1666},    {1e6, 1666},  {1e6, 9},    {300.0, 1}};

// The same and more for the walks: H = 0 makes the first walk of the area
// search reach -1 (the search halves its lower end), one bin at H = 300
// makes it double the excess many times; the others take the usual way.
const envelope_case walk_cases[] = {{0.0, 104},    {1e-7, 1666},  {0.5, 7},    {10.0, 29},  {135.0, 104},
                                    {7000.0, 104}, {7000.0, 384}, {1e5, 1666}, {1e6, 1666}, {1e6, 9},
                                    {300.0, 1},    {1e12, 104}};

std::string envelope_case_name(const ::testing::TestParamInfo<envelope_case> &info)
{
    char text[64];
    std::snprintf(text, sizeof text, "H_%g_bins_%d", info.param.H, info.param.Nd_poi);
    std::string name = text;
    for (char &c : name)
        if (c == '.' || c == '-' || c == '+')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, TightEnvelope, ::testing::ValuesIn(envelope_cases), envelope_case_name);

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
        int n = tight_bin_count(c.ratio, 200.0);
        double loss = (c.ratio - 1.0) * 2.0;
        double allowed = std::pow(1.0 + loss, 0.75);
        EXPECT_GE(n, c.ordinary);
        EXPECT_LE(1.0 + tight_excess(1e6, n), allowed) << c.ratio;
        if (n > c.ordinary) {
            EXPECT_GT(1.0 + tight_excess(1e6, n - 1), allowed) << c.ratio;
        }
    }
    EXPECT_EQ(tight_bin_count(1.05, 200.0), 104);
    EXPECT_EQ(tight_bin_count(1.5, 200.0), 9);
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
// count is given up with the envelope's own message, before the plan is
// built; where more bins help, the count climbs as before.
TEST(TightEnvelope, BinsTooNarrowForTheLossAreToldBeforeThePlan)
{
    // At 1.64 % and 2.2e11 the least excess lies within a percent of the
    // allowed one: given up once the count has passed its turn and the
    // excess grows (it climbed one bin at a time towards 100000 before).
    const struct {
        double ratio;
        double h_max;
        const char *printed;
    } hopeless[] = {{1.005, 1e11, "100000000000.000000"},
                    {1.005, 1e12, "1000000000000.000000"},
                    {1.0082, 2.20016072100e11, "220016072100.000000"},
                    {1.009, 3e11, "300000000000.000000"}};
    for (const auto &c : hopeless)
        EXPECT_EQ(fatal_message_of([&c] { tight_bin_count(c.ratio, c.h_max); }),
                  std::string("!!! --tight: at H=") + c.printed +
                      " the bins near x=1 are too narrow for double precision; decrease H_max");
    EXPECT_EQ(tight_bin_count(1.005, 3e10), 1666);
    EXPECT_EQ(tight_bin_count(1.15, 3e13), 26);
    EXPECT_EQ(tight_bin_count(1.5, 3e14), 11);
}

class TightWalks : public ::testing::TestWithParam<envelope_case> {};

// Up to nine walks at once (in loops of one to four), at areas from far
// below the envelope's to far above it: each has the edges, the stop and the
// outcome of the plain walk, and the same stop and outcome when it writes no
// edges.
TEST_P(TightWalks, SeveralAtOnceGiveEachTheWalkAlone)
{
    const envelope_case c = GetParam();
    std::size_t size = static_cast<std::size_t>(c.Nd_poi) + 1;
    std::vector<double> envelope(size);
    double a = tight_envelope(c.H, c.Nd_poi, envelope.data());
    const double factors[] = {0.5, 0.99, 1.0 - 1e-9, 1.0 - 1e-12, 1.0, 1.0 + 1e-12, 1.0 + 1e-9, 1.01, 3.0};
    const int n_walks = 9;
    std::vector<std::vector<double>> edges(n_walks, std::vector<double>(size));
    std::vector<double> plain(size);
    for (int n = 1; n <= n_walks; n++) {
        SCOPED_TRACE(std::to_string(n) + " walks");
        std::vector<area_walk> w(static_cast<std::size_t>(n));
        std::vector<area_walk> bare(static_cast<std::size_t>(n));
        for (int k = 0; k < n; k++) {
            double area = a * factors[(k + n) % n_walks];
            w[static_cast<std::size_t>(k)] = area_walk{area, edges[static_cast<std::size_t>(k)].data(), -1, false, 0.0};
            bare[static_cast<std::size_t>(k)] = area_walk{area, nullptr, -1, false, 0.0};
        }
        walk_areas(c.H, c.Nd_poi, w.data(), n);
        walk_areas(c.H, c.Nd_poi, bare.data(), n);
        for (int k = 0; k < n; k++) {
            const area_walk &got = w[static_cast<std::size_t>(k)];
            int stop = plain_walk(c.H, got.a, plain.data(), c.Nd_poi);
            EXPECT_EQ(got.reached, stop >= 0) << "walk " << k;
            EXPECT_EQ(got.stop, stop >= 0 ? stop : 0) << "walk " << k;
            EXPECT_EQ(bare[static_cast<std::size_t>(k)].reached, got.reached) << "walk " << k;
            EXPECT_EQ(bare[static_cast<std::size_t>(k)].stop, got.stop) << "walk " << k;
            int differ = 0;
            for (int i = got.stop; i <= c.Nd_poi; i++)
                differ += bits(got.x[i]) != bits(plain[static_cast<std::size_t>(i)]);
            EXPECT_EQ(differ, 0) << "walk " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TightWalks, ::testing::ValuesIn(walk_cases), envelope_case_name);

class TightEnvelopeThreads : public ::testing::TestWithParam<envelope_case> {};

// The multisection with teams of one to four threads, and without a team,
// ends on the area and the edges of the plain bisection.
TEST_P(TightEnvelopeThreads, TheSameAreaAndEdgesWithAnyTeam)
{
    const envelope_case c = GetParam();
    std::size_t size = static_cast<std::size_t>(c.Nd_poi) + 1;
    std::vector<double> plain(size);
    for (int members = 0; members <= 4; members++) {
        SCOPED_TRACE(members == 0 ? std::string("no team") : "a team of " + std::to_string(members));
        walk_team team(members == 0 ? 1 : members);
        // Neighbouring field values too, so that the team serves envelope
        // after envelope as in the planning.
        for (double scale : {1.0, 1.0 + 1e-3, 1.0 + 2e-3}) {
            double h = c.H * scale;
            double plain_area = plain_envelope(h, c.Nd_poi, plain.data());
            std::vector<double> x(size);
            double area = tight_envelope(h, c.Nd_poi, x.data(), members == 0 ? nullptr : &team);
            EXPECT_EQ(bits(area), bits(plain_area)) << "H=" << h;
            EXPECT_EQ(bits_differ(x, plain), 0) << "H=" << h;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TightEnvelopeThreads, ::testing::ValuesIn(walk_cases), envelope_case_name);

class TightEnvelopeGuess : public ::testing::TestWithParam<envelope_case> {};

// A guess of the area only changes which walks the search runs first: with
// the right guess, guesses off to either side by a little or by far, too
// narrow, too wide, and guesses that make no sense, alone and on a team,
// the envelope is the plain bisection's.
TEST_P(TightEnvelopeGuess, AnyGuessGivesThePlainBisection)
{
    const envelope_case c = GetParam();
    std::size_t size = static_cast<std::size_t>(c.Nd_poi) + 1;
    std::vector<double> plain(size);
    double plain_area = plain_envelope(c.H, c.Nd_poi, plain.data());
    double least = o1format::density_integral(c.H) / c.Nd_poi;
    double right = tight_envelope_areas(c.H, c.Nd_poi, std::vector<double>(size).data()).walked / least;
    const area_guess guesses[] = {
        {right, 0.0},           {right, right * 1e-12}, {right * (1.0 + 1e-9), right * 1e-12},
        {right * (1.0 - 1e-6), right * 1e-9}, {right * 1.5, 1e-3}, {0.5, 1e-6},
        {right, 10.0},          {1e300, 1e300},         {right, -1.0},
        {NAN, 1e-6},            {right, INFINITY},      {-right, 0.0},
    };
    for (int members : {1, 3}) {
        walk_team team(members);
        for (const area_guess &g : guesses) {
            SCOPED_TRACE("a team of " + std::to_string(members) + ", guess " + std::to_string(g.ratio / right) +
                         " of the area, spread " + std::to_string(g.spread));
            std::vector<double> x(size);
            tight_areas areas = tight_envelope_areas(c.H, c.Nd_poi, x.data(), &team, &g);
            EXPECT_EQ(bits(areas.area), bits(plain_area));
            EXPECT_EQ(bits_differ(x, plain), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TightEnvelopeGuess, ::testing::ValuesIn(walk_cases), envelope_case_name);

class TightEdgesAt : public ::testing::TestWithParam<envelope_case> {};

// One walk of the area that the search ended on lays the edges and gives the
// area of the search itself, to the bit, whether the search ran alone or on
// a team; and a histogram built from its record has the edges, heights and
// areas of one built with the search, also from a record whose area falls
// short of -1 (the search is run again).
TEST_P(TightEdgesAt, TheWalkedAreaGivesTheSearchsEnvelope)
{
    const envelope_case c = GetParam();
    std::size_t size = static_cast<std::size_t>(c.Nd_poi) + 1;
    for (int members : {1, 2}) {
        SCOPED_TRACE("a team of " + std::to_string(members));
        walk_team team(members);
        std::vector<double> searched(size);
        tight_areas areas = tight_envelope_areas(c.H, c.Nd_poi, searched.data(), &team);
        EXPECT_EQ(bits(areas.area), bits(tight_envelope(c.H, c.Nd_poi, std::vector<double>(size).data())));
        std::vector<double> x(size, 0.0);
        std::optional<double> area = tight_edges_at(c.H, c.Nd_poi, areas.walked, x.data());
        ASSERT_TRUE(area.has_value());
        EXPECT_EQ(bits(*area), bits(areas.area));
        EXPECT_EQ(bits_differ(x, searched), 0);
    }

    std::vector<double> x(size);
    std::vector<double> f1(static_cast<std::size_t>(c.Nd_poi));
    histogram_areas built = tight_build_histogram(c.H, c.Nd_poi, x.data(), f1.data());
    std::vector<double> walked_x(size);
    double walked = tight_envelope_areas(c.H, c.Nd_poi, walked_x.data()).walked;
    for (double record_area : {walked, walked * 0.5}) {
        SCOPED_TRACE("record area " + std::to_string(record_area / walked) + " of the walked one");
        std::vector<double> rx(size, 0.0);
        std::vector<double> rf1(static_cast<std::size_t>(c.Nd_poi), 0.0);
        histogram_areas from = tight_histogram_from_record(envelope_record{c.H, c.Nd_poi, record_area}, rx.data(), rf1.data());
        EXPECT_EQ(bits(from.a), bits(built.a));
        EXPECT_EQ(bits(from.a0), bits(built.a0));
        EXPECT_EQ(bits_differ(rx, x) + bits_differ(rf1, f1), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TightEdgesAt, ::testing::ValuesIn(walk_cases), envelope_case_name);

// A task of `pieces` pieces that counts how often each ran and where.
struct counted_task {
    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<int>> on_caller;
    std::chrono::microseconds caller_time{0};
    explicit counted_task(int pieces) : runs(static_cast<std::size_t>(pieces)), on_caller(static_cast<std::size_t>(pieces))
    {
    }
    static void run(void *context, int piece, bool caller)
    {
        auto *self = static_cast<counted_task *>(context);
        if (caller)
            std::this_thread::sleep_for(self->caller_time);
        self->runs[static_cast<std::size_t>(piece)]++;
        self->on_caller[static_cast<std::size_t>(piece)] += caller;
    }
};

// The calling thread runs one piece; a piece runs at most once; alone, the
// calling thread drops the others; when it takes its time, helpers that are
// there take every other piece, and all have finished when run returns.
TEST(WalkTeamThreads, RunsEachPieceAtMostOnceAndTheCallerOne)
{
    {
        walk_team alone(1);
        counted_task task(5);
        alone.run(counted_task::run, &task, 5);
        EXPECT_EQ(task.runs[0], 1);
        EXPECT_EQ(task.on_caller[0], 1);
        for (int p = 1; p < 5; p++)
            EXPECT_EQ(task.runs[static_cast<std::size_t>(p)], 0) << p;
    }
    walk_team team(3);
    for (int round = 0; round < 200; round++) {
        counted_task task(7);
        // Now and then the calling thread dawdles, so that the helpers take
        // the rest for certain.
        bool slow = round % 50 == 0;
        task.caller_time = std::chrono::microseconds(slow ? 20000 : 0);
        team.run(counted_task::run, &task, 7);
        int ran = 0;
        int by_caller = 0;
        for (int p = 0; p < 7; p++) {
            EXPECT_LE(task.runs[static_cast<std::size_t>(p)], 1) << "round " << round << " piece " << p;
            ran += task.runs[static_cast<std::size_t>(p)];
            by_caller += task.on_caller[static_cast<std::size_t>(p)];
        }
        EXPECT_LE(by_caller, 1) << "round " << round;
        EXPECT_GE(ran, 1) << "round " << round;
        if (slow) {
            EXPECT_EQ(ran, 7) << "round " << round;
        }
    }
}

// The team's size: the thread count, but no more than the cores, eight, and
// one thread for every 12 bins; at least one.
TEST(WalkTeamThreads, SizeFollowsTheBinsAndTheThreadCount)
{
    cpu_set_t cpus;
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    int cores = CPU_COUNT(&cpus);
    setenv("OMP_NUM_THREADS", "16", 1);
    EXPECT_EQ(walk_team_size(11), 1);
    EXPECT_EQ(walk_team_size(29), std::min(2, cores));
    EXPECT_EQ(walk_team_size(60), std::min(5, cores));
    EXPECT_EQ(walk_team_size(104), std::min(8, cores));
    EXPECT_EQ(walk_team_size(1666), std::min(8, cores));
    setenv("OMP_NUM_THREADS", "3", 1);
    EXPECT_EQ(walk_team_size(1666), std::min(3, cores));
    setenv("OMP_NUM_THREADS", "1", 1);
    EXPECT_EQ(walk_team_size(1666), 1);
    unsetenv("OMP_NUM_THREADS");
}
