// The planning files as phase two and the user's program read them.
#include "plan_files/plan_files.h"
#include "support/fatal.h"
#include "support/plan_files.h"
#include "support/run_program.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const std::string data_dir = O1_TEST_DATA;

// A planning pass whose input ends at the confirm question; both files are
// complete by then.
struct planned {
    program_run run;
    plan_text text;
    plan_numbers numbers;
    std::string temp1, temp2;
    explicit planned(const std::string &answers) : run(run_program_in(make_scratch(), answers))
    {
        temp1 = read_file(run.dir + "/temp1.tmp");
        temp2 = read_file(run.dir + "/temp2.tmp");
        EXPECT_EQ(parse_plan_text(temp1, temp2, text), "") << answers;
        EXPECT_EQ(parse_plan_numbers(temp2, numbers), "") << answers;
    }
    ~planned() { remove_scratch(run.dir); }
};

} // namespace

TEST(PlanFiles, SmallPlanByteForByte)
{
    // H0 = 0, H_max = 2, loss 100: one range of step 0.4, offset 0; the walk
    // visits 1e-7 + k * 0.4 for k = 0..4, giving the indices 0..4 and the
    // histograms 0, 1, 2, 2, 3 (values 0, 0.4, 0.8, 1.6, 2.4).
    planned p("0\n2\n100\n");
    EXPECT_EQ(p.temp1, read_file(data_dir + "/plan_0_2_100/temp1.tmp"));
    EXPECT_EQ(p.temp2, read_file(data_dir + "/plan_0_2_100/temp2.tmp"));
    EXPECT_EQ(p.temp2, "0.000000 2.000000\n5 1.500000\n0 0.000000\n1 0.400000\n2 0.800000\n3 1.600000\n"
                       "4 2.400000\n5\n");
}

TEST(PlanFiles, ThreeRangesOffsetsAndMap)
{
    planned p("0\n2000\n10\n");
    // The whole text block, checked by hand: offsets 0, 2480 (= 2500 - 20),
    // 2660 (= 2480 + 200 - 20).
    EXPECT_EQ(p.temp1.substr(0, p.temp1.find("2700\n0 0\n")),
              "----> 2. copy these lines at the beginning of the subroutine FA_O1 --\n"
              "--> a. In C \n"
              "if(h<100.000000 ) j=0+(int)(h/0.040000);\n"
              "else if(h<1000.000000 ) j=2480+(int)(h/5.000000);\n"
              "else if(h<2000.000000 ) j=2660+(int)(h/50.000000);\n"
              "else {printf(\"H must be < 2000.000000\\n\"); exit(-1);}\n"
              "-\n"
              "--> b. In FORTRAN \n"
              "IF(h.LT.100.000000D0 ) THEN \n\t j=0+int(h/0.040000D0)\n"
              "ELSE IF(h.LT.1000.000000D0 ) THEN \n\t j=2480+int(h/5.000000D0)\n"
              "ELSE IF(h.LT.2000.000000D0 ) THEN \n\t j=2660+int(h/50.000000D0)\n"
              "ELSE \n\tWRITE(6,*) \"H must be < 2000.000000\"\n\tSTOP\nENDIF\n"
              "$------------------- end copy ------------------------\n");
    // 2500 + 180 + 20 entries with the indices 0..2699, and the same size in
    // both files.
    ASSERT_EQ(p.text.map_index.size(), 2700u);
    EXPECT_EQ(p.numbers.map_size, 2700);
    EXPECT_EQ(map_faults(p.text, p.numbers), "");
    EXPECT_EQ(p.temp1.size() - p.temp1.find("2700\n0 0\n"), p.temp1.size() - p.temp1.rfind("2700\n0 0\n"));
    // temp2: the head, histograms numbered from 0, each value a multiple of
    // its range's step, increasing, the last one at H_max.
    EXPECT_EQ(p.temp2.substr(0, 45), "0.000000 2000.000000\n172 1.050000\n0 0.000000\n");
    ASSERT_EQ(p.numbers.H_histogram.size(), 172u);
    for (std::size_t k = 1; k < p.numbers.H_histogram.size(); k++) {
        double v = p.numbers.H_histogram[k];
        double step = v < 100 ? 0.04 : v < 1000 ? 5 : 50;
        EXPECT_GT(v, p.numbers.H_histogram[k - 1]);
        EXPECT_NEAR(v / step, std::round(v / step), 1e-6) << k;
    }
    EXPECT_EQ(p.numbers.H_histogram.back(), 2000.0);
}

TEST(PlanFiles, EveryLookupIndexHasItsEntry)
{
    // Plans in which the walk alone steps over an index: its distance from
    // the step boundaries is not smaller than the part of the last step
    // below the range's end.
    const struct {
        const char *answers;
        int skipped;   // the index the walk does not reach
        int size;      // the map size with every index present
    } rows[] = {
        {"1.5\n150\n7\n", 3518, 3534},     // last index of range 1 (0.016 against 0.012)
        {"0.5\n150\n7\n", 3554, 3570},     // the same with H0 = 0.5
        {"0\n2000\n3\n", 8934, 9003},      // last index of range 2, and of range 3 below H_max
        {"0\n1500\n6\n", 4467, 4485},      // last index of range 2
        {"0\n1200\n9\n", 2978, 2984},      // last index of range 2
        {"0.03\n50.02\n10\n", 1250, 1251}, // H_max 0.02 above a boundary, walk 0.03 above
        {"0\n2000\n10\n", -1, 2700},       // no index skipped
    };
    for (const auto &c : rows) {
        planned p(c.answers);
        EXPECT_EQ(map_faults(p.text, p.numbers), "") << c.answers;
        EXPECT_EQ(static_cast<int>(p.text.map_index.size()), c.size) << c.answers;
        EXPECT_EQ(p.numbers.map_size, c.size) << c.answers;
        if (c.skipped >= 0) {
            // The added entry repeats the histogram of the entry before it.
            std::size_t k = static_cast<std::size_t>(c.skipped);
            EXPECT_EQ(p.text.map_histogram.at(k), p.text.map_histogram.at(k - 1)) << c.answers;
        }
    }
}

TEST(PlanFiles, ASecondPassOverwritesBothFiles)
{
    planned p("0\n2000\n10\n0\n0\n2\n100\n");
    EXPECT_EQ(p.temp1, read_file(data_dir + "/plan_0_2_100/temp1.tmp"));
    EXPECT_EQ(p.temp2, read_file(data_dir + "/plan_0_2_100/temp2.tmp"));
}

TEST(PlanFiles, BinCountNoticeAndEstimate)
{
    // A loss of 2 gives 624 bins: the notice, and the estimate with 600.
    // A loss of 3 gives 384 bins and no notice.
    planned two("0\n2\n2\n");
    EXPECT_NE(two.run.out.find("\nsorry, the number of pts for each histogram must be less than 600 => nd=600 "
                               "=>losses min=1% \n"
                               "     -----------------------------------\n"),
              std::string::npos);
    int count = static_cast<int>(two.numbers.H_histogram.size()) - 1;
    char estimate[64];
    std::snprintf(estimate, sizeof estimate, "will be of %4.3f Mo\n", count * 28.0 * 600 / 1000000);
    EXPECT_NE(two.run.out.find(estimate), std::string::npos);
    planned three("0\n2\n3\n");
    EXPECT_EQ(three.run.out.find("sorry"), std::string::npos);
}

// Phase two's comparison of a planning file with the bytes the plan wrote:
// the first line that differs, however it differs.
TEST(PlanFiles, AChangedFileNamesItsFirstChangedLine)
{
    const std::string written = "0.000000 2.000000\n5 1.500000\n5\n";
    const struct {
        std::string read;
        std::string message;
    } cases[] = {
        {written, "<no fatal error>"},
        {"0.000000 2.000000\n5 1.600000\n5\n", "line 2 reads \"5 1.600000\" where the plan wrote \"5 1.500000\""},
        {written + "6\n", "line 4 reads \"6\" after the end of the plan"},
        {"0.000000 2.000000\n5 1.500000\n", "line 3 is missing: the plan wrote \"5\""},
        {"0.000000 2.000000\n5 1.500000\n5", "line 3 differs from the plan in its line end"},
        {"0.000000 2.000000\n5 1.500000\t\x01\n5\n",
         "line 2 reads \"5 1.500000\\t\\x01\" where the plan wrote \"5 1.500000\""},
        {"0.000000 2.000000\n" + std::string(70, '7') + "\n5\n",
         "line 2 reads \"" + std::string(60, '7') + "...\" where the plan wrote \"5 1.500000\""},
    };
    for (const auto &c : cases) {
        std::string message = fatal_message_of([&c, &written] { check_unchanged("temp2.tmp", c.read, written); });
        if (c.message[0] == '<')
            EXPECT_EQ(message, c.message);
        else
            EXPECT_EQ(message, "!!! the file temp2.tmp was changed after the plan was made: " + c.message);
    }
}
