// Files that cannot be created, written or read: every such run ends with
// status 1 and a message naming the file, never with a success.  The tests
// run as root, so the faults are made with directories and /dev/full, not
// with permissions.
#include "faults/dialog_texts.h"
#include "format/capacities.h"
#include "kinds/kinds.h"
#include "result/result.h"
#include "support/fatal.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string closing_line = "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY";

// ---- whole runs ----------------------------------------------------------

enum class fault { directory, full_disk };

struct file_fault_case {
    const char *name;
    const char *file;
    fault kind;
    std::string input;
    std::string err;
};

void PrintTo(const file_fault_case &c, std::ostream *os)
{
    *os << c.name;
}

const file_fault_case whole_run_cases[] = {
    {"result_is_a_directory", "O1.res", fault::directory, "0 2 100 1\n",
     fatal("!!! cannot create the file O1.res: Is a directory")},
    {"plan_text_is_a_directory", "temp1.tmp", fault::directory, "0 2 100 1\n",
     fatal("!!! cannot create the file temp1.tmp: Is a directory")},
    {"plan_numbers_is_a_directory", "temp2.tmp", fault::directory, "0 2 100 1\n",
     fatal("!!! cannot create the file temp2.tmp: Is a directory")},
    {"plan_text_on_a_full_disk", "temp1.tmp", fault::full_disk, "0 2 100 1\n",
     fatal("!!! cannot write the file temp1.tmp: No space left on device")},
    // A map of 2700 entries overflows the buffer of temp1.tmp before it is
    // closed.
    {"plan_text_on_a_full_disk_long_map", "temp1.tmp", fault::full_disk, "0 2000 10 1\n",
     fatal("!!! cannot write the file temp1.tmp: No space left on device")},
    {"plan_numbers_on_a_full_disk", "temp2.tmp", fault::full_disk, "0 2 100 1\n",
     fatal("!!! cannot write the file temp2.tmp: No space left on device")},
};

class FileFault : public ::testing::TestWithParam<file_fault_case> {};

TEST_P(FileFault, EndsWithStatus1AndNamesTheFile)
{
    const file_fault_case &c = GetParam();
    std::string dir = make_scratch();
    fs::path target = fs::path(dir) / c.file;
    if (c.kind == fault::directory)
        fs::create_directory(target);
    else
        fs::create_symlink("/dev/full", target);
    program_run run = run_program_in(dir, c.input, "", 60);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // Nothing tells the user that the run went well.
    EXPECT_EQ(run.out.find(closing_line), std::string::npos) << run.out;
    remove_scratch(dir);
}

INSTANTIATE_TEST_SUITE_P(Runs, FileFault, ::testing::ValuesIn(whole_run_cases),
                         [](const ::testing::TestParamInfo<file_fault_case> &info) {
                             return std::string(info.param.name);
                         });

// A planning file that cannot be created ends the pass before the size
// estimate and the question.
TEST(FileFaultRun, PlanningStopsRightAfterTheDialog)
{
    std::string dir = make_scratch();
    fs::create_directory(fs::path(dir) / "temp1.tmp");
    program_run run = run_program_in(dir, "0 2 100 1\n", "", 60);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner + ask_H0 + ask_H_max + ask_loss + after_dialog);
    remove_scratch(dir);
}

// ---- phase two on its own ------------------------------------------------

// The planning files of the plan H0 = 0, H_max = 2, loss 100 %.
const std::string plan_numbers_text = "0.000000 2.000000\n"
                                      "5 1.500000\n"
                                      "0 0.000000\n"
                                      "1 0.400000\n"
                                      "2 0.800000\n"
                                      "3 1.600000\n"
                                      "4 2.400000\n"
                                      "5\n";
const std::string plan_text_text = "----> 2. copy these lines at the beginning of the subroutine FA_O1 --\n"
                                   "--> a. In C \n"
                                   "if(h<2.000000 ) j=0+(int)(h/0.400000);\n"
                                   "else {printf(\"H must be < 2.000000\\n\"); exit(-1);}\n"
                                   "-\n"
                                   "--> b. In FORTRAN \n"
                                   "IF(h.LT.2.000000D0 ) THEN \n\t j=0+int(h/0.400000D0)\n"
                                   "ELSE \n\tWRITE(6,*) \"H must be < 2.000000\"\n\tSTOP\nENDIF\n"
                                   "$------------------- end copy ------------------------\n"
                                   "5\n0 0\n1 1\n2 2\n3 2\n4 3\n";

const std::string old_result = "an O1.res of an earlier run\n";

struct phase_two_case {
    const char *name;
    // temp2.tmp and temp1.tmp as written; none when absent.
    std::optional<std::string> plan_numbers;
    std::optional<std::string> plan_text;
    // The message of the fatal error.
    std::string message;
    // O1.res must still be the one of the earlier run.
    bool result_untouched;
};

void PrintTo(const phase_two_case &c, std::ostream *os)
{
    *os << c.name;
}

std::string damaged(const std::string &line)
{
    return "!!! the file temp2.tmp is damaged: line " + line;
}

std::string damaged_text(const std::string &line)
{
    return "!!! the file temp1.tmp is damaged: line " + line;
}

// Lines first .. last - 1 (from 0) of the sound temp1.tmp above: 13 lines
// of lookup text, the map size on line 14, the five pairs on lines 15 to 19.
std::string text_lines(std::size_t first, std::size_t last)
{
    std::string lines;
    std::size_t at = 0;
    for (std::size_t n = 0; n < last; n++) {
        std::size_t end = plan_text_text.find('\n', at) + 1;
        if (n >= first)
            lines += plan_text_text.substr(at, end - at);
        at = end;
    }
    return lines;
}

const std::string &sound_text = plan_text_text;

const phase_two_case phase_two_cases[] = {
    {"plan_numbers_missing", std::nullopt, sound_text,
     "!!! cannot open for reading the file temp2.tmp: No such file or directory", true},
    {"plan_numbers_empty", "", sound_text, damaged("1 is missing or is not two numbers"), true},
    {"plan_numbers_blank", "\n\n  \n", sound_text, damaged("1 is missing or is not two numbers"), true},
    {"first_line_letters", "H0 H_max\n5 1.5\n", sound_text, damaged("1 is missing or is not two numbers"), true},
    {"first_line_one_number", "0.000000\n", sound_text, damaged("1 is missing or is not two numbers"), true},
    {"truncated_after_line_1", "0.000000 2.000000\n", sound_text, damaged("2 is missing or is not two numbers"), true},
    {"truncated_in_line_2", "0.000000 2.000000\n5", sound_text, damaged("2 is missing or is not two numbers"), true},
    {"no_histogram", "0.000000 2.000000\n0 1.500000\n5\n", sound_text, damaged("2 plans no histogram"), true},
    {"ratio_not_above_1", "0.000000 2.000000\n1 1.000000\n0 0.000000\n5\n", sound_text,
     damaged("2 gives no area ratio above 1"), true},
    {"ratio_nan", "0.000000 2.000000\n1 nan\n0 0.000000\n5\n", sound_text, damaged("2 gives no area ratio above 1"), true},
    // A ratio whose loss no plan has, as line 1 of O1.res would show it:
    // 1.002001 would need some five million bins by the plain rule, 1.0001
    // one bin, from which the tight count climbs for minutes.
    {"ratio_needing_millions_of_bins", "0.000000 2.000000\n1 1.002001\n0 0.000000\n5\n", sound_text,
     damaged("2 gives an area ratio of the loss 0.400200 %, which no plan has (1 % to 10000 %)"), true},
    {"ratio_of_one_bin", "0.000000 2.000000\n1 1.0001\n0 0.000000\n5\n", sound_text,
     damaged("2 gives an area ratio of the loss 0.020000 %, which no plan has (1 % to 10000 %)"), true},
    {"ratio_below_the_least_loss", "0.000000 2.000000\n1 1.004997\n0 0.000000\n5\n", sound_text,
     damaged("2 gives an area ratio of the loss 0.999400 %, which no plan has (1 % to 10000 %)"), true},
    {"ratio_above_the_largest_loss", "0.000000 2.000000\n1 51.000003\n0 0.000000\n5\n", sound_text,
     damaged("2 gives an area ratio of the loss 10000.000600 %, which no plan has (1 % to 10000 %)"), true},
    {"truncated_histograms", "0.000000 2.000000\n5 1.500000\n0 0.000000\n1 0.400000\n", sound_text,
     damaged("5 is missing or is not two numbers"), true},
    {"truncated_in_a_histogram_line", "0.000000 2.000000\n5 1.500000\n0 0.000000\n1", sound_text,
     damaged("4 is missing or is not two numbers"), true},
    {"histogram_not_a_number", "0.000000 2.000000\n5 1.500000\n0 0.000000\n1 abc\n", sound_text,
     damaged("4 is missing or is not two numbers"), true},
    {"histogram_infinite", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 inf\n5\n", sound_text,
     damaged("4 gives no finite field value"), true},
    {"histogram_negative", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 -0.400000\n5\n", sound_text,
     damaged("4 gives a negative field value"), true},
    {"map_size_missing", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 0.400000\n", sound_text,
     damaged("5 is missing or is not a number"), true},
    {"map_size_not_a_number", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 0.400000\nfive\n", sound_text,
     damaged("5 is missing or is not a number"), true},
    {"map_size_negative", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 0.400000\n-5\n", sound_text,
     damaged("5 gives no valid map size"), true},
    {"too_many_histograms", "0.000000 2.000000\n100001 1.500000\n", sound_text,
     "N_histogram must be < N_histogram_MAX\n", true},
    // temp1.tmp is opened before O1.res, so a missing one leaves the
    // result of the earlier run as it was.
    {"plan_text_missing", plan_numbers_text, std::nullopt,
     "!!! cannot open for reading the file temp1.tmp: No such file or directory", true},
    // Whole numbers beyond the int range are refused, not wrapped around
    // (4294967297 is 2^32 + 1, 4294967301 is 2^32 + 5).
    {"histograms_beyond_int", "0.000000 2.000000\n4294967297 1.500000\n0 0.000000\n5\n", sound_text,
     damaged("2 holds a whole number out of range"), true},
    {"map_size_beyond_int", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 0.400000\n4294967301\n", sound_text,
     damaged("5 holds a whole number out of range"), true},
    {"histogram_number_beyond_int", "0.000000 2.000000\n2 1.500000\n0 0.000000\n-4294967295 0.400000\n5\n",
     sound_text, damaged("4 holds a whole number out of range"), true},
    {"line_after_the_map_size", (plan_numbers_text + "5\n"), sound_text,
     damaged("9 follows the map size"), true},
    // temp1.tmp is checked as a whole before O1.res is opened.
    {"plan_text_empty", plan_numbers_text, "", damaged_text("1 is missing: the file ends before its end-of-copy line"),
     true},
    {"plan_text_cut_in_the_block", plan_numbers_text, text_lines(0, 5),
     damaged_text("6 is missing: the file ends before its end-of-copy line"), true},
    {"plan_text_cut_after_the_block", plan_numbers_text, text_lines(0, 13),
     damaged_text("14 is missing or is not a whole number"), true},
    {"plan_text_cut_in_the_map", plan_numbers_text, text_lines(0, 16),
     damaged_text("17 is missing or is not two whole numbers"), true},
    {"plan_text_cut_in_a_pair", plan_numbers_text, (text_lines(0, 16) + "2"),
     damaged_text("17 is missing or is not two whole numbers"), true},
    {"plan_text_map_size_disagrees", plan_numbers_text, (text_lines(0, 13) + "4\n" + text_lines(14, 18)),
     damaged_text("14 gives the map size 4, temp2.tmp gives 5"), true},
    {"plan_text_pair_not_whole", plan_numbers_text, (text_lines(0, 15) + "1 1.5\n" + text_lines(16, 19)),
     damaged_text("16 is missing or is not two whole numbers"), true},
    {"plan_text_pair_beyond_int", plan_numbers_text,
     (text_lines(0, 15) + "1 4294967297\n" + text_lines(16, 19)),
     damaged_text("16 holds a whole number out of range"), true},
    {"plan_text_index_out_of_order", plan_numbers_text, (text_lines(0, 15) + "2 1\n" + text_lines(16, 19)),
     damaged_text("16 gives the index 2 where 1 belongs"), true},
    {"plan_text_histogram_not_planned", plan_numbers_text,
     (text_lines(0, 15) + "1 5\n" + text_lines(16, 19)),
     damaged_text("16 names the histogram 5, the plan has 0 to 4"), true},
    {"plan_text_line_after_the_map", plan_numbers_text, (plan_text_text + "5 3\n"),
     damaged_text("20 follows the last pair of the map"), true},
};

class PhaseTwoFault : public ::testing::TestWithParam<phase_two_case> {};

TEST_P(PhaseTwoFault, EndsWithStatus1AndNamesTheFile)
{
    const phase_two_case &c = GetParam();
    in_scratch scratch;
    if (c.plan_numbers)
        write_file("temp2.tmp", *c.plan_numbers);
    if (c.plan_text)
        write_file("temp1.tmp", *c.plan_text);
    write_file("O1.res", old_result);
    EXPECT_EQ(fatal_message_of([] { main_2(plain_kind); }), c.message);
    if (c.result_untouched) {
        EXPECT_EQ(read_file("O1.res"), old_result);
        EXPECT_EQ(read_file("O1.res.partial"), "<missing>");
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, PhaseTwoFault, ::testing::ValuesIn(phase_two_cases),
                         [](const ::testing::TestParamInfo<phase_two_case> &info) {
                             return std::string(info.param.name);
                         });

// A kind whose count passes the most bins a histogram may have: refused on
// the ratio's line, before O1.res is touched.
TEST(PhaseTwoKind, ACountOfMoreBinsThanAHistogramHoldsIsRefused)
{
    in_scratch scratch;
    write_file("temp2.tmp", plan_numbers_text);
    write_file("temp1.tmp", plan_text_text);
    write_file("O1.res", old_result);
    table_kind many = plain_kind;
    many.bin_count = [](double, double) { return o1format::largest_Nd_poi + 1; };
    EXPECT_EQ(fatal_message_of([&many] { main_2(many); }),
              damaged("2 gives an area ratio that needs more than 100001 bins"));
    EXPECT_EQ(read_file("O1.res"), old_result);
}

// The two planning files above are a sound plan: phase two reads them and
// ends well, so the faults above are what makes the runs fail.
TEST(PhaseTwoFaultControl, SoundPlanIsBuilt)
{
    in_scratch scratch;
    write_file("temp2.tmp", plan_numbers_text);
    write_file("temp1.tmp", plan_text_text);
    EXPECT_EQ(main_2(plain_kind), 0);
    std::string result = read_file("O1.res");
    EXPECT_NE(result.find(plan_text_text + "4\n0 0.000000 7 0.100000 "), std::string::npos);
}

// A temp2.tmp that can be opened but not read (a directory) is a failed
// read, not a damaged file.
TEST(PhaseTwoFaultRead, PlanNumbersThatCannotBeRead)
{
    in_scratch scratch;
    fs::create_directory("temp2.tmp");
    write_file("temp1.tmp", plan_text_text);
    EXPECT_EQ(fatal_message_of([] { main_2(plain_kind); }),
              "!!! cannot write or read the file temp2.tmp: Is a directory");
}

// Likewise a temp1.tmp that is a directory; it is tried before O1.res is
// opened, so the result of an earlier run stays as it was.
TEST(PhaseTwoFaultRead, PlanTextThatCannotBeRead)
{
    in_scratch scratch;
    write_file("temp2.tmp", plan_numbers_text);
    fs::create_directory("temp1.tmp");
    write_file("O1.res", old_result);
    EXPECT_EQ(fatal_message_of([] { main_2(plain_kind); }),
              "!!! cannot write or read the file temp1.tmp: Is a directory");
    EXPECT_EQ(read_file("O1.res"), old_result);
}

} // namespace

// ---- signals and limits --------------------------------------------------

namespace {

// Runs `script` with bash in a scratch directory that holds `input` as
// .io/in; the script leaves the program's status in .io/status.
struct shell_run {
    std::string dir = make_scratch();
    int status = -1;
    std::string err;
    shell_run(const std::string &input, const std::string &script)
    {
        fs::create_directory(dir + "/.io");
        write_file(dir + "/.io/in", input);
        std::string command = "cd '" + dir + "' && bash -c '" + script + "'";
        int raw = std::system(command.c_str());
        (void)raw;
        status = std::atoi(read_file(dir + "/.io/status").c_str());
        err = read_file(dir + "/.io/err");
    }
    ~shell_run() { remove_scratch(dir); }
};

} // namespace

// The console a pipe that its reader closes early: the writes to it fail
// like any other, and the run says so instead of dying of the signal.
TEST(FileFaultSignals, ConsoleIntoAPipeClosedEarly)
{
    shell_run r("0\n150\n1\n1\n", "\"" O1TABLES_EXE "\" < .io/in 2> .io/err | head -c 30000 > /dev/null; "
                                  "echo ${PIPESTATUS[0]} > .io/status");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal("!!! cannot write to the standard output"));
}
