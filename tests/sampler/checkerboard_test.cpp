// The checkerboard example run as a user runs it, whole transcripts and
// statuses: its sweeps of a cubic lattice with fill agree with the
// high-temperature series at small K, order the lattice at large K, say
// DISAGREE with status 3 where the lattice is too small to be the
// infinite one, answer --help, and refuse what they cannot use.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct scratch_dir {
    std::string dir = make_scratch();
    ~scratch_dir() { remove_scratch(dir); }
};

const char *const program = HEAT_BATH_CHECKERBOARD_EXE;

// A transcript with each measured number (after "s[i].s[j] = ", "|m| = ",
// " +- " and the verdict) as M, and those numbers in their order.
struct measured {
    std::string pattern;
    std::vector<double> numbers;
};

measured as_pattern(const std::string &out)
{
    measured m;
    for (std::size_t i = 0; i < out.size();) {
        bool after = false;
        for (const std::string before : {"s[i].s[j] = ", "|m| = ", " +- ", "agree: ", "DISAGREE: "})
            after = after || (m.pattern.size() >= before.size() &&
                              m.pattern.compare(m.pattern.size() - before.size(), before.size(), before) == 0);
        if (after && std::isdigit(static_cast<unsigned char>(out[i]))) {
            std::size_t j = i;
            while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == '.'))
                j++;
            m.numbers.push_back(std::stod(out.substr(i, j - i)));
            m.pattern += "M";
            i = j;
        } else {
            m.pattern += out[i++];
        }
    }
    return m;
}

TEST(CheckerboardExample, AgreesAtSmallKOrdersAtLargeKAndSaysWhereItDisagrees)
{
    scratch_dir s;
    const std::string &table = default_text();
    // K = 0.05: u = 0.016661, the next term some 5e-6; 80 sweeps of 12288
    // bonds give an error bar near 5e-4.
    program_run hot = run_tool_in(s.dir, program, "O1.res 0.05 100 16", table);
    EXPECT_EQ(hot.status, 0) << hot.out << hot.err;
    EXPECT_EQ(hot.err, "");
    measured m = as_pattern(hot.out);
    EXPECT_EQ(m.pattern, "K=0.05, 16^3 spins, 100 sweeps (20 bins of 4): mean s[i].s[j] = M +- M, |m| = M +- M, "
                         "series coth(K) - 1/K = 0.01666\nagree: M error bars apart\n");
    ASSERT_EQ(m.numbers.size(), 5u) << hot.out;
    const double u = 0.0166611, mean = m.numbers[0], error = m.numbers[1];
    EXPECT_GT(error, 1e-4);
    EXPECT_LT(error, 2e-3);
    EXPECT_LE(std::fabs(mean - u), 4.0 * error + 1e-5);
    EXPECT_NEAR(m.numbers[4], std::fabs(mean - u) / error, 0.05 + 1e-5 / error);
    // K = 2, deep in the ordered phase (the transition lies near K = 0.69):
    // most of the lattice points one way, neighbours nearly parallel; no
    // series to compare with.
    program_run cold = run_tool_in(s.dir, program, "O1.res 2 40 8", table);
    EXPECT_EQ(cold.status, 0) << cold.out << cold.err;
    EXPECT_EQ(cold.err, "");
    m = as_pattern(cold.out);
    EXPECT_EQ(m.pattern, "K=2, 8^3 spins, 40 sweeps (20 bins of 1): mean s[i].s[j] = M +- M, |m| = M +- M\n");
    ASSERT_EQ(m.numbers.size(), 4u) << cold.out;
    EXPECT_GT(m.numbers[0], 0.75);
    EXPECT_GT(m.numbers[2], 0.8);
    // L = 2: each pair of sites is bound twice across the boundary, so
    // their correlation is about that of 2K, 2u, far from the infinite
    // lattice's u over 3200 sweeps of 8 spins.
    program_run small = run_tool_in(s.dir, program, "O1.res 0.1 4000 2", table);
    EXPECT_EQ(small.status, 3) << small.out << small.err;
    EXPECT_EQ(small.err, "");
    m = as_pattern(small.out);
    EXPECT_EQ(m.pattern, "K=0.1, 2^3 spins, 4000 sweeps (20 bins of 160): mean s[i].s[j] = M +- M, |m| = M +- M, "
                         "series coth(K) - 1/K = 0.03331\nDISAGREE: M error bars apart\n");
    ASSERT_EQ(m.numbers.size(), 5u) << small.out;
    EXPECT_GT(m.numbers[4], 4.0);
    EXPECT_NEAR(m.numbers[4], std::fabs(m.numbers[0] - 0.0333111) / m.numbers[1], 0.05 + 1e-5 / m.numbers[1]);
}

TEST(CheckerboardExample, AnswersHelpAndRefusesWhatItCannotUse)
{
    scratch_dir s;
    const std::string name = "heat_bath_checkerboard";
    const std::string usage = "Usage: " + name + " [O1.res [K [sweeps [L]]]]\n";
    const std::string more = usage + "(" + name + " --help tells more)\n";
    struct {
        const char *args;
        int status;
        std::string err;
    } refusals[] = {
        {"O1.res abc", 2, ": K must be a number of at least 0.001, not 'abc'\n" + more},
        {"O1.res 0", 2, ": K must be a number of at least 0.001, not '0'\n" + more},
        {"O1.res nan", 2, ": K must be a number of at least 0.001, not 'nan'\n" + more},
        {"O1.res 1e999", 2, ": K must be a number of at least 0.001, not '1e999'\n" + more},
        {"-- O1.res -1", 2, ": K must be a number of at least 0.001, not '-1'\n" + more},
        {"O1.res 0.5 ten", 2, ": sweeps must be a whole number from 5 to 100000000, not 'ten'\n" + more},
        {"O1.res 0.5 4", 2, ": sweeps must be a whole number from 5 to 100000000, not '4'\n" + more},
        {"O1.res 0.5 100000001", 2, ": sweeps must be a whole number from 5 to 100000000, not '100000001'\n" + more},
        {"O1.res 0.5 10 7", 2, ": L must be an even whole number from 2 to 256, not '7'\n" + more},
        {"O1.res 0.5 10 258", 2, ": L must be an even whole number from 2 to 256, not '258'\n" + more},
        {"O1.res 0.5 10 +8", 2, ": L must be an even whole number from 2 to 256, not '+8'\n" + more},
        {"O1.res 0.5 10 8 1", 2, ": too many arguments\n" + more},
        {"--coupling 2", 2, ": unknown option --coupling\n" + more},
        {"O1.res -1", 2, ": unknown option -1\n" + more},
        {"none.res", 1, ": none.res: cannot open the file: No such file or directory\n"},
        {"-- -h", 1, ": -h: cannot open the file: No such file or directory\n"},
    };
    for (auto &c : refusals) {
        program_run r = run_tool_in(s.dir, program, c.args, default_text());
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, name + c.err) << c.args;
    }
    program_run narrow = run_tool_in(s.dir, program, "O1.res 0.5 10 8", small_text());
    EXPECT_EQ(narrow.status, 1);
    EXPECT_EQ(narrow.out, "");
    EXPECT_EQ(narrow.err, name + ": the table serves H in [0.000000, 2.000000[, the lattice needs [0, 3.000000]\n");

    const std::string help =
        usage +
        "\n"
        "Heat-bath sweeps of a simple cubic lattice of L^3 classical unit spins,\n"
        "periodic, with the coupling K between neighbours, in checkerboard order:\n"
        "the cosines of a sublattice's spins to their local fields are drawn in one\n"
        "batch from the tables of O1.res (the file named, O1.res by default).  It\n"
        "prints the mean bond energy s[i].s[j] and the magnetization |m| with their\n"
        "error bars and, for K up to 0.1, compares the bond energy with the first\n"
        "term of its high-temperature series, coth(K) - 1/K.\n"
        "\n"
        "  K           the coupling, a number of at least 0.001 (0.7 by default); the\n"
        "              table must serve every H from 0 to 6K\n"
        "  sweeps      a whole number from 5 to 100000000 (100 by default); the\n"
        "              first fifth brings the lattice to equilibrium\n"
        "  L           the lattice's side, an even whole number from 2 to 256 (16 by\n"
        "              default)\n"
        "  -h, --help  prints this help and ends\n"
        "\n"
        "Exit status: 0 when the bond energy agrees with the series within 4 error\n"
        "bars (or K is above 0.1), 3 when it does not, 1 when the table cannot be\n"
        "used, 2 for a wrong command line.\n";
    for (const char *args : {"--help", "-h", "O1.res abc --help", "-h --foo"}) {
        program_run r = run_tool_in(s.dir, program, args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.err, "") << args;
        EXPECT_EQ(r.out, help) << args;
    }
}

} // namespace
