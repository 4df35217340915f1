// The checkerboard example run as a user runs it: its sweeps of a cubic
// lattice with fill agree with the high-temperature series at small K,
// order the lattice at large K, and it refuses what it cannot use.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

struct scratch_dir {
    std::string dir = make_scratch();
    ~scratch_dir() { remove_scratch(dir); }
};

const std::regex report("K=([0-9.]+), ([0-9]+)\\^3 spins, ([0-9]+) sweeps, ([0-9]+) of them measured in ([0-9]+) bins: "
                        "mean s\\[i\\]\\.s\\[j\\] = ([0-9.]+) \\+- ([0-9.]+), \\|m\\| = ([0-9.]+) \\+- ([0-9.]+)\n"
                        "(high-temperature series u = coth\\(K\\) - 1/K = ([0-9.]+): (they agree|they DISAGREE), "
                        "([0-9.]+) error bars apart\n)?");

TEST(CheckerboardExample, AgreesAtSmallKAndOrdersAtLargeK)
{
    scratch_dir s;
    // K = 0.05: u = 0.016661, the next term some 5e-6; 80 sweeps of
    // 12288 bonds give an error bar near 5e-4.
    program_run hot = run_tool_in(s.dir, HEAT_BATH_CHECKERBOARD_EXE, "O1.res 0.05 100 16", default_text());
    ASSERT_EQ(hot.status, 0) << hot.err;
    EXPECT_EQ(hot.err, "");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(hot.out, m, report)) << hot.out;
    EXPECT_EQ(m[2], "16");
    EXPECT_EQ(m[4], "80");
    EXPECT_EQ(m[11], "0.01666");
    const double mean = std::stod(m[6]), error = std::stod(m[7]);
    EXPECT_GT(error, 1e-4);
    EXPECT_LT(error, 2e-3);
    EXPECT_LE(std::fabs(mean - 0.016661), 4.0 * error);
    EXPECT_EQ(m[12], "they agree");
    // K = 2, deep in the ordered phase (the transition lies near K = 0.69):
    // most of the lattice points one way, neighbours nearly parallel.
    program_run cold = run_tool_in(s.dir, HEAT_BATH_CHECKERBOARD_EXE, "O1.res 2 40 8", default_text());
    ASSERT_EQ(cold.status, 0) << cold.err;
    ASSERT_TRUE(std::regex_match(cold.out, m, report)) << cold.out;
    EXPECT_FALSE(m[10].matched) << "no series line above K = 0.1";
    EXPECT_GT(std::stod(m[6]), 0.75);
    EXPECT_GT(std::stod(m[8]), 0.8);
}

TEST(CheckerboardExample, RefusesWhatItCannotUse)
{
    scratch_dir s;
    const std::string usage = "usage: heat_bath_checkerboard [O1.res [K [sweeps [L]]]]\n";
    struct {
        const char *args;
        const char *what;
    } refusals[] = {
        {"O1.res -1", "K must be a positive number, not \"-1\""},
        {"O1.res 0.5 0", "the sweeps must be a positive whole number, not \"0\""},
        {"O1.res 0.5 10 7", "L must be an even whole number from 2 to 256, not \"7\""},
        {"O1.res 0.5 10 258", "L must be an even whole number from 2 to 256, not \"258\""},
        {"O1.res 0.5 10 8 1", "too many arguments"},
    };
    for (auto &c : refusals) {
        program_run r = run_tool_in(s.dir, HEAT_BATH_CHECKERBOARD_EXE, c.args, default_text());
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, std::string("heat_bath_checkerboard: ") + c.what + "\n" + usage) << c.args;
    }
    program_run narrow = run_tool_in(s.dir, HEAT_BATH_CHECKERBOARD_EXE, "O1.res 0.5 10 8", small_text());
    EXPECT_EQ(narrow.status, 1);
    EXPECT_EQ(narrow.out, "");
    EXPECT_EQ(narrow.err, "the table serves H in [0.000000, 2.000000[, the lattice needs [0, 3.000000]\n");
}

} // namespace
