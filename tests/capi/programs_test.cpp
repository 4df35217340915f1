// The C and FORTRAN programs on the C API: the check programs in both
// languages, and the ring examples in C++, C and FORTRAN against the exact
// bond energy, each run in a scratch directory with a table of H from 0 to
// 10 and compared with its whole transcript.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// The table, and a copy damaged on its first map line (the line after the
// one that ends the lookup code, which holds the map's size).
struct check_files {
    std::string dir = make_scratch();
    int damaged_line = 0;
    check_files()
    {
        const std::string &text = result_text("0", "10", "10");
        write_file(dir + "/O1.res", text);
        std::vector<std::string> lines = split_lines(text);
        std::string damaged;
        for (std::size_t i = 0; i < lines.size(); i++) {
            if (damaged_line == 0 && i >= 2 && lines[i - 2].rfind("$", 0) == 0) {
                damaged_line = static_cast<int>(i) + 1;
                damaged += "0 x\n";
            } else {
                damaged += lines[i] + "\n";
            }
        }
        write_file(dir + "/damaged.res", damaged);
    }
    ~check_files() { remove_scratch(dir); }
};

check_files &files()
{
    static check_files f;
    return f;
}

[[maybe_unused]] program_run run_checks(const char *exe)
{
    check_files &f = files();
    return run_tool_in(f.dir, exe, std::to_string(f.damaged_line) + " " O1TABLES_VERSION);
}

TEST(CapiPrograms, TheCChecksPass)
{
#ifndef CAPI_CHECKS_C_EXE
    GTEST_SKIP() << "no C compiler was found";
#else
    program_run r = run_checks(CAPI_CHECKS_C_EXE);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "ok - a missing file gives NULL and says so\n"
                     "ok - a damaged line gives NULL and path:line: what\n"
                     "ok - the message is cut to its size with a null at the end\n"
                     "ok - no message buffer is needed\n"
                     "ok - a NULL path gives NULL and a message\n"
                     "ok - the good table loads and the message is empty\n"
                     "ok - the range is H0 = 0 to H_max = 10\n"
                     "ok - a NULL table has no range\n"
                     "ok - o1_draw gives NaN for H below H0, at H_max, far above and NaN\n"
                     "ok - o1_draw gives NaN for a NULL table or uniform\n"
                     "ok - o1_fill with the last H at H_max gives O1_ERR_DOMAIN and writes nothing\n"
                     "ok - o1_fill gives O1_ERR_NULL for each NULL and draws nothing for n = 0\n"
                     "ok - o1_fill with x overlapping H in part gives O1_ERR_OVERLAP and writes nothing\n"
                     "ok - o1_fill with x the same array as H draws in place\n"
                     "ok - o1_fill with every H inside gives O1_OK and writes every x\n"
                     "ok - o1_strerror says what a status means\n"
                     "ok - the library's and the header's version are the project's\n"
                     "ok - o1_fill at H = 0 has the mean 0\n"
                     "ok - o1_fill at H = 0.5 has the mean coth(H) - 1/H\n"
                     "ok - o1_fill at H = 3 has the mean coth(H) - 1/H\n"
                     "ok - o1_fill at H = 9.99 has the mean coth(H) - 1/H\n"
                     "ok - o1_fill with a caller's uniform at H = 0.5\n"
                     "ok - o1_fill with a caller's uniform at H = 7\n"
                     "0 failed\n");
    EXPECT_EQ(r.err, "");
#endif
}

TEST(CapiPrograms, TheFortranChecksPass)
{
#ifndef CAPI_CHECKS_F90_EXE
    GTEST_SKIP() << "no FORTRAN compiler was found";
#else
    program_run r = run_checks(CAPI_CHECKS_F90_EXE);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "ok - a missing file gives a status and says so\n"
                     "ok - a damaged line gives a status and path:line: what\n"
                     "ok - the message is cut to the length of its variable\n"
                     "ok - a blank-padded path loads the file it names\n"
                     "ok - the good table loads and the message is blank\n"
                     "ok - the range is H0 = 0 to H_max = 10\n"
                     "ok - a table not loaded has no range\n"
                     "ok - o1_draw gives NaN for H below H0, at H_max, NaN, and for a table not loaded\n"
                     "ok - o1_fill with the last H at H_max gives O1_ERR_DOMAIN and writes nothing\n"
                     "ok - o1_fill with x and H of different sizes gives O1_ERR_SIZE and writes nothing\n"
                     "ok - o1_fill with a table not loaded gives O1_ERR_NULL and writes nothing\n"
                     "ok - o1_fill with x overlapping H in part gives O1_ERR_OVERLAP and writes nothing\n"
                     "ok - o1_fill with every H inside gives O1_OK and writes every x\n"
                     "ok - o1_fill writes a strided x and nothing between\n"
                     "ok - each status has the words of its C value\n"
                     "ok - the library's version is the project's\n"
                     "ok - o1_fill at H = 0 has the mean 0\n"
                     "ok - o1_fill at H = 0.5 has the mean coth(H) - 1/H\n"
                     "ok - o1_fill at H = 3 has the mean coth(H) - 1/H\n"
                     "ok - o1_fill at H = 9.99 has the mean coth(H) - 1/H\n"
                     "0 failed\n");
    EXPECT_EQ(r.err, "");
#endif
}

// The examples' transcript with the measured mean and error bar (which
// depend on the draws) as placeholders: the rest is fixed, and the same in
// the three languages.
struct ring_case {
    const char *args;
    const std::string &(*table)();
    const char *line; // with M for the measured numbers
    double exact;
};

const std::string &table_0_10_10()
{
    return result_text("0", "10", "10");
}

const ring_case ring_cases[] = {
    {"", table_0_10_10,
     "K=2, 1000 spins, 200 sweeps (20 bins of 8): mean s[i].s[i+1] = M +- M, exact coth(K) - 1/K = 0.53731", 0.53731},
    {"O1.res 4.9 100", table_0_10_10,
     "K=4.9, 1000 spins, 100 sweeps (20 bins of 4): mean s[i].s[i+1] = M +- M, exact coth(K) - 1/K = 0.79603",
     0.79603},
    {"O1.res 0.5 12", table_0_10_10,
     "K=0.5, 1000 spins, 12 sweeps (10 bins of 1): mean s[i].s[i+1] = M +- M, exact coth(K) - 1/K = 0.16395", 0.16395},
    // The small table, whose envelopes lose up to 87 %.
    {"O1.res 5e-1 200", small_text,
     "K=5e-1, 1000 spins, 200 sweeps (20 bins of 8): mean s[i].s[i+1] = M +- M, exact coth(K) - 1/K = 0.16395",
     0.16395},
};

// A number printed as 0.ddddd.
bool five_decimals(const std::string &t)
{
    return t.size() == 7 && t.compare(0, 2, "0.") == 0 &&
           t.find_first_not_of("0123456789", 2) == std::string::npos;
}

// Checks a ring transcript: the first line against the pattern, the second
// "agree: D error bars apart" (status 0) or "DISAGREE: D error bars apart"
// (status 3) with D = |mean - exact| / error.  Returns the measured numbers
// as printed.
std::string check_ring(const program_run &r, const std::string &pattern, double exact, bool agree)
{
    EXPECT_EQ(r.status, agree ? 0 : 3) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string &out = r.out;
    std::size_t pm = out.find(" +- ");
    std::size_t eq = pm == std::string::npos ? pm : out.rfind("= ", pm);
    std::size_t comma = out.find(", exact", pm == std::string::npos ? 0 : pm);
    std::size_t nl = out.find('\n');
    const std::string verdict = agree ? "agree: " : "DISAGREE: ", apart_text = " error bars apart\n";
    if (eq == std::string::npos || comma == std::string::npos || nl == std::string::npos || comma > nl ||
        out.compare(nl + 1, verdict.size(), verdict) != 0 ||
        out.size() < nl + 1 + verdict.size() + apart_text.size() ||
        out.compare(out.size() - apart_text.size(), apart_text.size(), apart_text) != 0) {
        ADD_FAILURE() << out;
        return "";
    }
    std::string mean_text = out.substr(eq + 2, pm - eq - 2);
    std::string error_text = out.substr(pm + 4, comma - pm - 4);
    std::string apart_number =
        out.substr(nl + 1 + verdict.size(), out.size() - apart_text.size() - nl - 1 - verdict.size());
    EXPECT_TRUE(five_decimals(mean_text) && five_decimals(error_text)) << out;
    EXPECT_EQ(out.substr(0, eq + 2) + "M +- M" + out.substr(comma, nl - comma), pattern);
    double mean = std::stod(mean_text), error = std::stod(error_text), apart = std::stod(apart_number);
    EXPECT_GT(error, 0.0);
    if (agree)
        EXPECT_LE(std::fabs(mean - exact) / error, 3.0 + 0.05 + 1e-5 / error) << out;
    else
        EXPECT_GE(std::fabs(mean - exact) / error, 3.0 - 0.05 - 1e-5 / error) << out;
    EXPECT_NEAR(apart, std::fabs(mean - exact) / error, 0.05 + 1e-5 / error) << out;
    return mean_text + " " + error_text;
}

// The ring examples: name, program, and whether it draws with the
// library's own generator (C and FORTRAN, which then draw the same numbers;
// the C++ example draws with std::mt19937_64).
struct ring_program {
    std::string name, exe;
    bool own_generator;
};
std::vector<ring_program> ring_programs()
{
    std::vector<ring_program> programs = {{"heat_bath", HEAT_BATH_EXE, false}};
#ifdef HEAT_BATH_C_EXE
    programs.push_back({"heat_bath_c", HEAT_BATH_C_EXE, true});
#endif
#ifdef HEAT_BATH_F90_EXE
    programs.push_back({"heat_bath_f90", HEAT_BATH_F90_EXE, true});
#endif
    return programs;
}

// The program's name for P in a text.
std::string named(std::string text, const std::string &name)
{
    for (std::size_t at = text.find('P'); at != std::string::npos; at = text.find('P', at + name.size()))
        text.replace(at, 1, name);
    return text;
}

struct scratch_table {
    std::string dir = make_scratch();
    explicit scratch_table(const std::string &text) { write_file(dir + "/O1.res", text); }
    ~scratch_table() { remove_scratch(dir); }
};

TEST(RingExamples, AgreeWithTheExactBondEnergy)
{
    for (const ring_case &c : ring_cases) {
        scratch_table t(c.table());
        std::vector<std::string> numbers;
        for (const ring_program &p : ring_programs()) {
            std::string n = check_ring(run_tool_in(t.dir, p.exe.c_str(), c.args), c.line, c.exact, true);
            if (p.own_generator)
                numbers.push_back(n);
        }
        // One generator, one seed, one sampler: the same numbers.
        for (const std::string &n : numbers)
            EXPECT_EQ(n, numbers.front()) << c.args;
    }
}

// Five to eight sweeps leave too few to bring the ring from all spins up to
// equilibrium at K = 4.9: whether a run's mean falls more than 3 error bars
// from the exact value depends on its draws, but every run's status is its
// verdict (0 agree, 3 DISAGREE) and every example says DISAGREE with
// status 3 in some of them.
TEST(RingExamples, SayWhenTheyDisagreeWithStatus3)
{
    scratch_table t(table_0_10_10());
    for (const ring_program &p : ring_programs()) {
        int disagreements = 0;
        for (const char *sweeps : {"5", "6", "7", "8"}) {
            program_run r = run_tool_in(t.dir, p.exe.c_str(), std::string("O1.res 4.9 ") + sweeps);
            bool agree = r.out.find("\nagree: ") != std::string::npos;
            disagreements += agree ? 0 : 1;
            // The first line as a pattern: its measured numbers as M.
            std::size_t eq = r.out.rfind("= ", r.out.find(" +- ")), comma = r.out.find(", exact");
            std::string pattern = eq == std::string::npos || comma == std::string::npos
                                      ? ""
                                      : r.out.substr(0, eq + 2) + "M +- M" +
                                            r.out.substr(comma, r.out.find('\n') - comma);
            EXPECT_EQ(pattern.rfind("K=4.9, 1000 spins, " + std::string(sweeps) + " sweeps (", 0), 0u) << r.out;
            check_ring(r, pattern, 0.79603, agree);
        }
        EXPECT_GE(disagreements, 1) << p.name;
    }
}

// The same help, and the same refusals of arguments and tables: whole
// transcripts and statuses.
TEST(RingExamples, AnswerHelpAndRefuseWhatTheyCannotUse)
{
    const std::string usage = "Usage: P [O1.res [K [sweeps]]]\n(P --help tells more)\n";
    struct refusal {
        std::string args;
        int status;
        std::string err; // with P for the program's name
    };
    const refusal cases[] = {
        {"O1.res abc", 2, "P: K must be a number of at least 0.001, not 'abc'\n" + usage},
        {"O1.res 2x", 2, "P: K must be a number of at least 0.001, not '2x'\n" + usage},
        {"O1.res 0", 2, "P: K must be a number of at least 0.001, not '0'\n" + usage},
        {"O1.res 0.0009", 2, "P: K must be a number of at least 0.001, not '0.0009'\n" + usage},
        {"O1.res nan", 2, "P: K must be a number of at least 0.001, not 'nan'\n" + usage},
        {"O1.res inf", 2, "P: K must be a number of at least 0.001, not 'inf'\n" + usage},
        {"O1.res 1e999", 2, "P: K must be a number of at least 0.001, not '1e999'\n" + usage},
        {"O1.res 0x2", 2, "P: K must be a number of at least 0.001, not '0x2'\n" + usage},
        {"O1.res 2d0", 2, "P: K must be a number of at least 0.001, not '2d0'\n" + usage},
        {"O1.res ' 2'", 2, "P: K must be a number of at least 0.001, not ' 2'\n" + usage},
        {"-- O1.res -1", 2, "P: K must be a number of at least 0.001, not '-1'\n" + usage},
        {"O1.res 2 ten", 2, "P: sweeps must be a whole number from 5 to 100000000, not 'ten'\n" + usage},
        {"O1.res 2 4", 2, "P: sweeps must be a whole number from 5 to 100000000, not '4'\n" + usage},
        {"O1.res 2 1e3", 2, "P: sweeps must be a whole number from 5 to 100000000, not '1e3'\n" + usage},
        {"O1.res 2 1.5", 2, "P: sweeps must be a whole number from 5 to 100000000, not '1.5'\n" + usage},
        {"O1.res 2 +10", 2, "P: sweeps must be a whole number from 5 to 100000000, not '+10'\n" + usage},
        {"O1.res 2 100000001", 2,
         "P: sweeps must be a whole number from 5 to 100000000, not '100000001'\n" + usage},
        {"O1.res 2 99999999999", 2,
         "P: sweeps must be a whole number from 5 to 100000000, not '99999999999'\n" + usage},
        {"O1.res 2 10 more", 2, "P: too many arguments\n" + usage},
        {"--coupling 2", 2, "P: unknown option --coupling\n" + usage},
        {"O1.res -1", 2, "P: unknown option -1\n" + usage},
        {"O1.res 5", 1, "P: the table serves H in [0.000000, 10.000000[, the ring needs [0, 10.000000]\n"},
        {"none.res", 1, "P: none.res: cannot open the file: No such file or directory\n"},
        {"-- -h", 1, "P: -h: cannot open the file: No such file or directory\n"},
    };
    scratch_table t(table_0_10_10());
    std::string help;
    for (const ring_program &p : ring_programs()) {
        for (const refusal &c : cases) {
            program_run r = run_tool_in(t.dir, p.exe.c_str(), c.args);
            EXPECT_EQ(r.status, c.status) << p.name << " " << c.args;
            EXPECT_EQ(r.err, named(c.err, p.name)) << p.name << " " << c.args;
            EXPECT_EQ(r.out, "") << p.name << " " << c.args;
        }
        for (const char *args : {"--help", "-h", "O1.res abc --help", "-h --foo"}) {
            program_run r = run_tool_in(t.dir, p.exe.c_str(), args);
            EXPECT_EQ(r.status, 0) << p.name << " " << args;
            EXPECT_EQ(r.err, "") << p.name << " " << args;
            // One help in the three languages, but for the name.
            std::string own;
            std::size_t from = 0;
            for (std::size_t at; (at = r.out.find(p.name, from)) != std::string::npos; from = at + p.name.size())
                own.append(r.out, from, at - from).append("P");
            own.append(r.out, from);
            if (help.empty())
                help = own;
            EXPECT_EQ(own, help) << p.name << " " << args;
        }
    }
    EXPECT_EQ(help.rfind("Usage: P [O1.res [K [sweeps]]]\n\n", 0), 0u) << help;
    EXPECT_NE(help.find("\n  -h, --help "), std::string::npos) << help;
    EXPECT_NE(help.find("\nExit status: 0 when the mean agrees"), std::string::npos) << help;
}

} // namespace
