// The lookup code of O1.res as its readers run it: plans whose printed
// steps, bounds or offsets once sent field values to indices without a
// pair, each run as a user runs it and its table checked index by index;
// and the C and FORTRAN lines compiled and probed at every index boundary.
#include "index_edges.h"
#include "support/run_program.h"

#include "o1tables/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct plan_row {
    const char *name;
    double H0;
    double H_max;
    double loss;
    const char *args;
};

void PrintTo(const plan_row &r, std::ostream *os)
{
    *os << r.name;
}

// Runs the plan in a fresh scratch directory; the directory, or "" with a
// failure when the run does not end with status 0.
std::string run_plan(const plan_row &r)
{
    char input[160];
    std::snprintf(input, sizeof input, "%.17g\n%.17g\n%.17g\n1\n", r.H0, r.H_max, r.loss);
    std::string dir = make_scratch();
    program_run run = run_program_in(dir, input, r.args, 300);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (run.status != 0) {
        remove_scratch(dir);
        return "";
    }
    return dir;
}

std::shared_ptr<const o1tables::table> load(const std::string &path)
{
    try {
        return o1tables::load_table(path);
    } catch (const o1tables::table_error &e) {
        ADD_FAILURE() << "the library refuses the table: " << e.what();
        return nullptr;
    }
}

// A histogram this little above the lowest field value of its index still
// serves it, as the loader allows (a printed 1.62 lies one double above the
// lowest one of its index, 1.6199999999999999; the loader checks the cover
// of the density there).
const double served_margin = 1e-9;

// Every lookup index that a field value in [H0, H_max[ reaches has one
// pair, naming a histogram at or below the lowest field value of the index
// (index_edges gives that lowest value of every index, and the double below
// it), and the map has no other pair.
void expect_every_index_served(const o1tables::table &t, double H0, double H_max)
{
    std::set<int> reached;
    int faults = 0;
    for (double h : index_edges(t, H0, H_max)) {
        if (!(h >= H0 && h < H_max))
            continue;
        int j = o1tables::lookup_index(t, h);
        reached.insert(j);
        int k = o1tables::histogram_for(t, h);
        bool served = j >= 0 && k >= 0 && k <= t.N_histogram && t.H_histogram[static_cast<std::size_t>(k)] <= h + served_margin;
        if (!served && faults++ < 5)
            ADD_FAILURE() << "H=" << h << " reaches the index " << j << ", histogram " << k;
    }
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(static_cast<int>(reached.size()), t.map_size) << "pairs for indices that no H reaches";
}

class IssueRows : public ::testing::TestWithParam<plan_row> {};

TEST_P(IssueRows, LoadAndServeEveryIndex)
{
    const plan_row r = GetParam();
    std::string dir = run_plan(r);
    if (dir.empty())
        return;
    std::shared_ptr<const o1tables::table> t = load(dir + "/O1.res");
    if (t)
        expect_every_index_served(*t, r.H0, r.H_max);
    remove_scratch(dir);
}

// H0 / step a hair below a whole number (1.16 / 0.04 = 28.999...) once gave
// H0 the index -1; 62.76 / 0.06 a hair below one gave the double below
// H_max an index past the map; steps of more than six decimals were walked
// exactly and printed rounded.  Then plans that always agreed, as controls.
const plan_row issue_rows[] = {
    {"H0_1p16_H_max_100_loss_10", 1.16, 100.0, 10.0, ""},
    {"H0_4p1_H_max_113p63_loss_5", 4.1, 113.63, 5.0, ""},
    {"H0_4p6_H_max_100_loss_10", 4.6, 100.0, 10.0, ""},
    {"H0_33p3_H_max_120_loss_3", 33.3, 120.0, 3.0, ""},
    {"H0_0p7_H_max_50_loss_1", 0.7, 50.0, 1.0, ""},
    {"H0_0_H_max_62p76_loss_15", 0.0, 62.76, 15.0, ""},
    {"H0_0_H_max_150_loss_1p2341", 0.0, 150.0, 1.2341, ""},
    {"H0_0_H_max_150_loss_1p0000001", 0.0, 150.0, 1.0000001, ""},
    {"H0_0_H_max_150_loss_12p3456789", 0.0, 150.0, 12.3456789, ""},
    {"control_H0_0_H_max_200_loss_10", 0.0, 200.0, 10.0, ""},
    {"control_H0_0p5_H_max_150_loss_7", 0.5, 150.0, 7.0, ""},
    {"tight_H0_0_H_max_300_loss_3", 0.0, 300.0, 3.0, "--tight"},
    {"tight_H0_2p7_H_max_5000_loss_25", 2.7, 5000.0, 25.0, "--tight"},
};

INSTANTIATE_TEST_SUITE_P(Table, IssueRows, ::testing::ValuesIn(issue_rows),
                         [](const ::testing::TestParamInfo<plan_row> &info) { return std::string(info.param.name); });

// ---- the generated code, compiled ------------------------------------------

bool have(const char *tool)
{
    std::string command = std::string("command -v ") + tool + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The text between the line `from` and the line `to` (both excluded).
std::string between(const std::string &text, const std::string &from, const std::string &to)
{
    std::size_t a = text.find(from);
    std::size_t b = text.find(to, a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos)
        return "";
    return text.substr(a + from.size(), b - a - from.size());
}

// The indices a probe program printed, up to its first other line (the
// refusal of an H at or above H_max).
std::vector<int> read_indices(const std::string &path)
{
    std::vector<int> out;
    for (const std::string &line : split_lines(read_file(path))) {
        char *end = nullptr;
        long v = std::strtol(line.c_str(), &end, 10);
        if (line.empty() || *end != '\0')
            break;
        out.push_back(static_cast<int>(v));
    }
    return out;
}

// Runs a shell command in `dir`; true for status 0.
bool shell(const std::string &dir, const std::string &command)
{
    std::string line = "cd '" + dir + "' && " + command;
    return std::system(line.c_str()) == 0;
}

class CompiledCode : public ::testing::TestWithParam<plan_row> {};

// Every index boundary of the plan (the lowest double of each index and the
// one below it): the index that the C lines and the FORTRAN lines compute is
// the library's, and so reaches a histogram at or below H, up to the double
// below H_max.
TEST_P(CompiledCode, ReachesTheLibrarysIndex)
{
    if (!have("gcc") || !have("gfortran"))
        GTEST_SKIP() << "gcc or gfortran is missing";
    const plan_row r = GetParam();
    std::string dir = run_plan(r);
    if (dir.empty())
        return;
    std::shared_ptr<const o1tables::table> t = load(dir + "/O1.res");
    ASSERT_NE(t, nullptr);
    std::string result = read_file(dir + "/O1.res");
    std::string c_lines = between(result, "--> a. In C \n", "-\n--> b. In FORTRAN \n");
    std::string fortran_lines = between(result, "--> b. In FORTRAN \n", "$------------------- end copy");
    ASSERT_NE(c_lines, "");
    ASSERT_NE(fortran_lines, "");

    write_file(dir + "/probe.c", "#include <stdio.h>\n#include <stdlib.h>\n"
                                 "int main(void)\n{\n    double h;\n    int j;\n"
                                 "    while (scanf(\"%lf\", &h) == 1) {\n" +
                                     c_lines + "        printf(\"%d\\n\", j);\n    }\n    return 0;\n}\n");
    write_file(dir + "/probe.f90", "program probe\n  implicit none\n  double precision h\n  integer j, ios\n"
                                   "  do\n    read(*, *, iostat=ios) h\n    if (ios /= 0) exit\n" +
                                       fortran_lines + "    write(*, '(I0)') j\n  end do\nend program probe\n");
    ASSERT_TRUE(shell(dir, "gcc -O0 -o probe_c probe.c 2> gcc.err")) << read_file(dir + "/gcc.err");
    ASSERT_TRUE(shell(dir, "gfortran -O0 -ffree-line-length-none -o probe_f probe.f90 2> gfortran.err"))
        << read_file(dir + "/gfortran.err");

    // The boundaries, and the double below H_max, which FORTRAN must not
    // refuse either.
    std::vector<double> probes;
    for (double h : index_edges(*t, r.H0, r.H_max))
        if (h >= r.H0 && h < r.H_max)
            probes.push_back(h);
    probes.push_back(std::nextafter(r.H_max, 0.0));
    std::string text;
    for (double h : probes) {
        char line[40];
        std::snprintf(line, sizeof line, "%.17g\n", h);
        text += line;
    }
    write_file(dir + "/probes", text);
    ASSERT_TRUE(shell(dir, "./probe_c < probes > c.out"));
    ASSERT_TRUE(shell(dir, "./probe_f < probes > f.out"));
    std::vector<int> c = read_indices(dir + "/c.out");
    std::vector<int> f = read_indices(dir + "/f.out");
    ASSERT_EQ(c.size(), probes.size());
    ASSERT_EQ(f.size(), probes.size());
    int c_faults = 0, f_faults = 0;
    for (std::size_t i = 0; i < probes.size(); i++) {
        int library = o1tables::lookup_index(*t, probes[i]);
        int k = o1tables::histogram_for(*t, probes[i]);
        bool served = k >= 0 && t->H_histogram[static_cast<std::size_t>(k)] <= probes[i] + served_margin;
        if ((c[i] != library || !served) && c_faults++ < 5)
            ADD_FAILURE() << "C: H=" << probes[i] << " index " << c[i] << ", the library's " << library;
        if ((f[i] != library || !served) && f_faults++ < 5)
            ADD_FAILURE() << "FORTRAN: H=" << probes[i] << " index " << f[i] << ", the library's " << library;
    }
    EXPECT_EQ(c_faults, 0);
    EXPECT_EQ(f_faults, 0);
    remove_scratch(dir);
}

// Plain plans whose FORTRAN lines, when they held default REAL literals,
// read an index past the map (2.36 to 80, 0 to 10, ...) or refused an H just
// below H_max (41.53 to 49.42, ...), and --tight plans.
const plan_row compiled_rows[] = {
    {"plain_H0_4p1_H_max_113p63_loss_5", 4.1, 113.63, 5.0, ""},
    {"plain_H0_2p36_H_max_80_loss_10", 2.36, 80.0, 10.0, ""},
    {"plain_H0_0_H_max_10_loss_10", 0.0, 10.0, 10.0, ""},
    {"plain_H0_0_H_max_100_loss_10", 0.0, 100.0, 10.0, ""},
    {"plain_H0_0_H_max_20_loss_5", 0.0, 20.0, 5.0, ""},
    {"plain_H0_8p2_H_max_90_loss_10", 8.2, 90.0, 10.0, ""},
    {"plain_H0_0p12_H_max_40_loss_5", 0.12, 40.0, 5.0, ""},
    {"plain_H0_41p53_H_max_49p42_loss_8p8", 41.53, 49.42, 8.8, ""},
    {"plain_H0_3p19_H_max_15p53_loss_20", 3.19, 15.53, 20.0, ""},
    {"plain_H0_0p5_H_max_37p51_loss_3p6", 0.5, 37.51, 3.6, ""},
    {"plain_H0_0_H_max_300_loss_10", 0.0, 300.0, 10.0, ""},
    {"tight_H0_0_H_max_300_loss_3", 0.0, 300.0, 3.0, "--tight"},
    {"tight_H0_0_H_max_1e12_loss_10", 0.0, 1e12, 10.0, "--tight"},
};

INSTANTIATE_TEST_SUITE_P(Table, CompiledCode, ::testing::ValuesIn(compiled_rows),
                         [](const ::testing::TestParamInfo<plan_row> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The FORTRAN lines of a table with default REAL literals, as older runs
// wrote them.
std::string with_real_literals(const std::string &table)
{
    std::string out;
    for (const std::string &line : split_lines(table)) {
        std::string l = line;
        for (const char *d0 : {"D0 ) THEN ", "D0)"}) {
            std::size_t at = l.find(d0);
            if (at != std::string::npos && (l.rfind("IF(h.LT.", 0) == 0 || l.rfind("ELSE IF(h.LT.", 0) == 0 ||
                                            l.rfind("\t j=", 0) == 0))
                l.erase(at, 2);
        }
        out += l + "\n";
    }
    return out;
}

} // namespace

// The library reads a table whose FORTRAN lines hold default REAL literals
// as the same table: the lookup code it takes its indices from is the C.
TEST(OlderTables, DefaultRealLiteralsLoadAsTheSameTable)
{
    const plan_row r = {"plain", 2.36, 80.0, 10.0, ""};
    std::string dir = run_plan(r);
    ASSERT_NE(dir, "");
    std::string now = read_file(dir + "/O1.res");
    std::string older = with_real_literals(now);
    ASSERT_NE(older, now);
    EXPECT_EQ(older.find("D0"), std::string::npos);
    std::shared_ptr<const o1tables::table> a = o1tables::read_table(now);
    std::shared_ptr<const o1tables::table> b = o1tables::read_table(older);
    ASSERT_EQ(a->map_size, b->map_size);
    ASSERT_EQ(a->N_histogram, b->N_histogram);
    for (double h : index_edges(*a, r.H0, r.H_max)) {
        EXPECT_EQ(o1tables::lookup_index(*b, h), o1tables::lookup_index(*a, h)) << h;
        EXPECT_EQ(o1tables::histogram_for(*b, h), o1tables::histogram_for(*a, h)) << h;
    }
    for (int k = 0; k <= a->N_histogram; k++)
        EXPECT_EQ(o1tables::edges_of(*b, k), o1tables::edges_of(*a, k)) << k;
    remove_scratch(dir);
}
