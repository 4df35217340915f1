// o1check, o1plot and the heat-bath example, run as a user runs them.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct scratch {
    std::string dir = make_scratch();
    ~scratch() { remove_scratch(dir); }
};

std::string with_line(const std::string &text, std::size_t index, const std::string &line)
{
    std::vector<std::string> l = split_lines(text);
    l[index] = line;
    std::string s;
    for (const std::string &x : l)
        s += x + "\n";
    return s;
}

// The small file without the pair of index 3, its sizes set to match.
std::string missing_entry()
{
    std::vector<std::string> l = split_lines(small_text());
    l.erase(l.begin() + 28);
    l[24] = "4";
    l[6] = "#define N_H_max                 9    // real H -> (int) -> value of H of histogram ";
    l[9] = "PARAMETER(Nd_poi=7,N_hist=4,N_O_m=9)";
    std::string s;
    for (const std::string &x : l)
        s += x + "\n";
    return s;
}

TEST(O1check, PassesOnTheProgramsOwnOutputsWithItsFigures)
{
    scratch s;
    program_run r = run_tool_in(s.dir, O1CHECK_EXE, "O1.res", small_text());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The worst loss: histogram 2 (area 7 x 0.16049362208483522) serving H
    // up to 1.6, where the integral is (1 - exp(-3.2)) / 1.6 = 0.59952:
    // 1.1234554 / 0.59952 - 1 = 87.39 %, an acceptance of 1 / 1.8739.
    EXPECT_EQ(r.out, "O1.res: the layout, the lookup code, the map and every envelope hold\n"
                     "H from 0.000000 to below 2.000000 in 1 H range, 5 lookup indices with one map pair each\n"
                     "5 histograms of 7 bins, 4 of them serve H; every envelope covers the density at every H it "
                     "serves\n"
                     "loss at the field values of the serving histograms: 0.100000% to 23.123000%\n"
                     "loss that a sampler sees over a sweep of 44 values of H: mean 36.154506%, worst 87.391341% at "
                     "H=1.6 (histogram 2)\n"
                     "lowest acceptance of a draw: 0.533643\n");
    EXPECT_EQ(r.err, "");

    for (const std::string *text : {&default_text(), &raised_text(), &skipping_text()}) {
        program_run big = run_tool_in(s.dir, O1CHECK_EXE, "O1.res", *text);
        EXPECT_EQ(big.status, 0) << big.out;
        EXPECT_NE(big.out.find("every envelope hold\n"), std::string::npos) << big.out;
    }
}

// One line per fault, and the exit status 1.
TEST(O1check, ListsEveryFaultOfADamagedCopy)
{
    scratch s;
    struct {
        const char *what;
        std::string text;
        const char *out;
    } cases[] = {
        {"a height below the density", with_line(small_text(), 49, "2 0.800000 7 -43.866928 8.0e-02"),
         // 0.08 / (1 - 0.4793185264100262) against exp(-1.4793185264100262 * 0.8).
         "O1.res:50: height below the density: bin 0 [-1, -0.4793185264100262] of histogram 2 has the height "
         "0.15364479832251221, the density at H=0.80000000000000004 reaches 0.30621897721991614\n"},
        // x[3] of histogram 1 set to its x[4]: x[4] is then not above x[3].
        {"edges out of order", with_line(small_text(), 44, "3.1931180925949504e-01"),
         "O1.res:46: edges out of order: x[4] = 0.31931180925949504 of histogram 1 is not above x[3] = "
         "0.31931180925949504\n"},
        {"a pair twice, so another missing", with_line(small_text(), 28, "2 2"),
         "O1.res:29: a second map pair for the lookup index 2 (the first is on line 28)\n"
         "O1.res:29: missing map entry: no pair for the lookup index 3 (H from 1.2000000000000002 to "
         "1.6000000000000001)\n"},
        {"a missing map entry", missing_entry(),
         "O1.res:29: missing map entry: no pair for the lookup index 3 (H from 1.2000000000000002 to "
         "1.6000000000000001)\n"},
        {"truncated", small_text().substr(0, 1000),
         "O1.res:35: the last line has no line end: the file is truncated\n"},
    };
    for (auto &c : cases) {
        program_run r = run_tool_in(s.dir, O1CHECK_EXE, "O1.res", c.text);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
    program_run missing = run_tool_in(s.dir, O1CHECK_EXE, "missing.res");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "!!! cannot open for reading the file missing.res: No such file or directory\n"
                           "...now exiting to system...\n");
}

TEST(O1plot, WritesAnSvgPictureOfTheEnvelopeAndTheLoss)
{
    scratch s;
    for (const char *H : {"0", "1.2", "137.5", "199.99"}) {
        program_run r = run_tool_in(s.dir, O1PLOT_EXE, std::string("O1.res ") + H, default_text());
        ASSERT_EQ(r.status, 0) << H << r.err;
        EXPECT_EQ(r.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
        EXPECT_EQ(r.out.substr(r.out.size() - 7), "</svg>\n");
        // The envelope, its lower bound, the density and the loss.
        std::size_t polylines = 0;
        for (std::size_t p = r.out.find("<polyline"); p != std::string::npos; p = r.out.find("<polyline", p + 1))
            polylines++;
        EXPECT_EQ(polylines, 4u) << H;
        EXPECT_EQ(r.out.find("nan"), std::string::npos) << H;
        EXPECT_EQ(r.out.find("inf"), std::string::npos) << H;
    }
    program_run r = run_tool_in(s.dir, O1PLOT_EXE, "O1.res 137.5", default_text());
    EXPECT_NE(r.out.find("at H=137.5 and the envelope of histogram 115 (H=135.000000)"), std::string::npos);

    program_run outside = run_tool_in(s.dir, O1PLOT_EXE, "O1.res 200", default_text());
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.out, "");
    EXPECT_EQ(outside.err, "!!! H must be in [0.000000, 200.000000[\n...now exiting to system...\n");
    program_run word = run_tool_in(s.dir, O1PLOT_EXE, "O1.res ten", default_text());
    EXPECT_EQ(word.status, 1);
    EXPECT_EQ(word.err, "!!! H must be a number, not \"ten\"\n...now exiting to system...\n");
    program_run damaged = run_tool_in(s.dir, O1PLOT_EXE, "O1.res 1", with_line(small_text(), 28, "2 2"));
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, "");
    EXPECT_NE(damaged.err.find("O1.res:29: a second map pair"), std::string::npos) << damaged.err;
}

// The example's ring of spins reaches the exact mean bond energy of the
// chain, coth(K) - 1/K.
TEST(HeatBathExample, ReachesTheExactBondEnergy)
{
    scratch s;
    program_run r = run_tool_in(s.dir, HEAT_BATH_EXE, "O1.res 2 100", default_text());
    ASSERT_EQ(r.status, 0) << r.err;
    double measured = 0, exact = 0;
    std::size_t at = r.out.find("mean s[i].s[i+1] = ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "mean s[i].s[i+1] = %lf, exact coth(K) - 1/K = %lf", &measured, &exact),
              2);
    EXPECT_NEAR(exact, 1.0 / std::tanh(2.0) - 0.5, 1e-5);
    // 80 sweeps of 1000 bonds, with correlations: a few thousandths.
    EXPECT_NEAR(measured, exact, 0.01);
}

} // namespace
