// Whole runs: the dialog, both phases and the result file O1.res.
#include "support/plan_files.h"
#include "support/run_program.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const std::string data_dir = O1_TEST_DATA;

struct whole_run {
    program_run run;
    // O1.res, or O1.res.partial after a run that failed.
    std::string result, temp1, temp2;
    std::vector<std::string> lines;
    std::vector<histogram_record> records;
    std::string parse_error;
    explicit whole_run(const std::string &answers) : run(run_program_in(make_scratch(), answers, "", 600))
    {
        result = read_file(run.dir + (run.status == 0 ? "/O1.res" : "/O1.res.partial"));
        temp1 = read_file(run.dir + "/temp1.tmp");
        temp2 = read_file(run.dir + "/temp2.tmp");
        lines = split_lines(result);
        parse_error = parse_result_records(result, records);
    }
    ~whole_run() { remove_scratch(run.dir); }
};

std::string head_for(int Nd_poi, int N_histogram, int N_H_max)
{
    char text[1024];
    std::snprintf(text, sizeof text,
                  "------------------------------------------------------\n"
                  "----> 1. copy these lines (do not remove!) -----------------\n"
                  "--> a. in C: at the beginning of the main program \n"
                  "#define Nd_poi                   %d    // nb of points of each histogram\n"
                  "#define N_histogram              %d    // nb of histograms\n"
                  "#define N_H_max                 %d    // real H -> (int) -> value of H of histogram \n"
                  "-\n"
                  "--> b. in FORTRAN: replace everywhere  \n"
                  "PARAMETER(Nd_poi=%d,N_hist=%d,N_O_m=%d)\n"
                  "-\n",
                  Nd_poi, N_histogram, N_H_max, Nd_poi, N_histogram, N_H_max);
    return text;
}

// The console line of each histogram, in order, and the same loss as on
// its record line.
void expect_console_matches_records(const whole_run &w)
{
    std::size_t at = 0;
    for (const histogram_record &r : w.records) {
        char line[256];
        std::snprintf(line, sizeof line, "Histogram=%d, H=%f, number of pts=%d, loss=%f%%\n", r.number, r.H, r.Nd_poi,
                      r.loss);
        std::size_t found = w.run.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found + 1;
    }
}

} // namespace

TEST(WholeRun, SmallPlanResultFile)
{
    // H0 = 0, H_max = 2, loss 100: 7 bins, histograms 0..4, 5 map entries.
    // 11 head lines, the 19 lines of temp1.tmp, the count line and
    // 5 * (7 + 2) record lines: 76 lines.
    whole_run w("0\n2\n100\n1\n");
    ASSERT_EQ(w.run.status, 0) << w.run.err;
    EXPECT_EQ(w.result, read_file(data_dir + "/plan_0_2_100/O1.res"));
    EXPECT_EQ(w.lines.size(), 76u);
    // The head, then temp1.tmp byte for byte, then the count line.
    const std::string head = "-> O(1) with H0=0.000000 -> H_max=2.000000 and loss=100.000000%\n" + head_for(7, 4, 10);
    EXPECT_EQ(w.result.substr(0, head.size() + w.temp1.size() + 2), head + w.temp1 + "4\n");
    // The uniform histogram: loss 0.1, a = 1.001 * 2/7, edges (2j)/7 - 1.
    ASSERT_EQ(w.parse_error, "");
    ASSERT_EQ(w.records.size(), 5u);
    EXPECT_EQ(w.lines[31], "0 0.000000 7 0.100000 2.8599999999999998e-01");
    EXPECT_EQ(w.records[0].a, 1.001 * (2.0 / 7));
    for (int j = 0; j <= 7; j++)
        EXPECT_EQ(w.records[0].x[static_cast<std::size_t>(j)], (2.0 * j) / 7 - 1.0);
    EXPECT_EQ(w.lines[32], "-1.0000000000000000e+00");
    EXPECT_EQ(w.lines[39], "1.0000000000000000e+00");
    EXPECT_EQ(envelope_faults(w.records), "");
    expect_console_matches_records(w);
}

TEST(WholeRun, EnvelopesCoverTheDensity)
{
    // Every height of every histogram at least g1 at its bin's right end,
    // first edge -1, last edge 1, for plans of 1666, 104 and 7 bins.
    const struct {
        const char *answers;
        int Nd_poi;
        const char *loss_line;
    } rows[] = {
        {"0\n150\n1\n1\n", 1666, "-> O(1) with H0=0.000000 -> H_max=150.000000 and loss=1.000000%"},
        {"0\n300\n10\n1\n", 104, "-> O(1) with H0=0.000000 -> H_max=300.000000 and loss=10.000000%"},
        {"0\n300\n100\n1\n", 7, "-> O(1) with H0=0.000000 -> H_max=300.000000 and loss=100.000000%"},
    };
    for (const auto &c : rows) {
        whole_run w(c.answers);
        ASSERT_EQ(w.run.status, 0) << c.answers << w.run.err;
        ASSERT_EQ(w.parse_error, "") << c.answers;
        EXPECT_EQ(w.lines.at(0), c.loss_line);
        plan_text text;
        ASSERT_EQ(parse_plan_text(w.temp1, w.temp2, text), "");
        int N_histogram = static_cast<int>(w.records.size()) - 1;
        EXPECT_EQ(w.result.find(head_for(c.Nd_poi, N_histogram, static_cast<int>(text.map_index.size()) + 5)),
                  w.lines[0].size() + 1);
        // 12 lines, temp1.tmp, and Nd_poi + 2 lines a record.
        EXPECT_EQ(w.lines.size(), 12 + split_lines(w.temp1).size() + w.records.size() * (c.Nd_poi + 2u));
        for (std::size_t k = 0; k < w.records.size(); k++) {
            EXPECT_EQ(w.records[k].number, static_cast<int>(k));
            EXPECT_EQ(w.records[k].Nd_poi, c.Nd_poi);
        }
        EXPECT_EQ(envelope_faults(w.records), "") << c.answers;
        // The uniform histogram of H = 0, with its middle edge exactly 0 for
        // an even number of bins.
        const histogram_record &uniform = w.records.front();
        EXPECT_EQ(uniform.loss, 0.1);
        EXPECT_EQ(uniform.a, 1.001 * (2.0 / c.Nd_poi));
        if (c.Nd_poi % 2 == 0) {
            EXPECT_EQ(uniform.x[static_cast<std::size_t>(c.Nd_poi / 2)], 0.0);
        }
        expect_console_matches_records(w);
        EXPECT_NE(w.run.out.find("\n     ---------------------------------------------------\n"
                                 "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY\n"),
                  std::string::npos);
    }
}

TEST(WholeRun, AnEnvelopeThatCannotBeBuiltEndsTheRunAfterTheRecordsBeforeIt)
{
    // H0 = 0, H_max = 2000, loss 10: the bins near x = 1 outgrow the
    // tolerances, and histogram 139 (H = 425) cannot be corrected.  The
    // records go to O1.res.partial, and no O1.res is made.
    whole_run w("0\n2000\n10\n1\n");
    EXPECT_EQ(w.run.status, 1);
    EXPECT_EQ(w.run.err, "change the % of losses\n"
                         "!!! plain tables cannot keep this loss up to this H_max (at H=425.000000 their bins no "
                         "longer fit): give a larger loss or a smaller H_max, or use --tight\n"
                         "!!! what was written is kept in O1.res.partial; O1.res is left as it was\n"
                         "...now exiting to system...\n");
    EXPECT_EQ(read_file(w.run.dir + "/O1.res"), "<missing>");
    std::vector<std::string> console = split_lines(w.run.out);
    EXPECT_EQ(console.back().rfind("Histogram=138, H=405.000000, number of pts=104, loss=", 0), 0u);
    // Records 0..138 are complete and nothing follows them: the loader
    // refuses the file where record 139 should start.
    std::size_t end = 12 + split_lines(w.temp1).size() + 139 * 106u;
    EXPECT_EQ(w.lines.size(), end);
    EXPECT_EQ(w.parse_error, "O1.res:" + std::to_string(end + 1) +
                                 ": the file ends here, before the record of histogram 139: it is truncated");
    EXPECT_TRUE(w.records.empty());
    // Each of those records is a whole envelope that covers the density.
    std::vector<histogram_record> written;
    for (std::size_t line = end - 139 * 106u; line < end; line += 106) {
        histogram_record r;
        ASSERT_EQ(std::sscanf(w.lines[line].c_str(), "%d %lf %d %lf %lf", &r.number, &r.H, &r.Nd_poi, &r.loss, &r.a),
                  5)
            << w.lines[line];
        ASSERT_EQ(r.Nd_poi, 104);
        for (std::size_t i = 1; i <= 105; i++)
            r.x.push_back(std::strtod(w.lines[line + i].c_str(), nullptr));
        written.push_back(r);
    }
    EXPECT_EQ(written.back().number, 138);
    EXPECT_EQ(envelope_faults(written), "");
}
