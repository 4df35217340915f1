// Files that cannot be created, written or read: every such run ends with
// status 1 and a message naming the file, never with a success.  The tests
// run as root, so the faults are made with directories and /dev/full, not
// with permissions.
#include "faults/dialog_texts.h"
#include "kinds/kinds.h"
#include "result/result.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string closing_line = "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY";

// ---- whole runs ----------------------------------------------------------

enum class fault { directory, full_disk, dangling_link };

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
    {"result_in_a_missing_directory", "O1.res", fault::dangling_link, "0 2 100 1\n",
     fatal("!!! cannot create the file O1.res: No such file or directory")},
    // The whole file stays in the buffer until it is closed.
    {"result_on_a_full_disk_at_close", "O1.res", fault::full_disk, "0 2 100 1\n",
     fatal("!!! cannot write the file O1.res: No space left on device")},
    // 104 bins: the buffer overflows while the records are written.
    {"result_on_a_full_disk_while_writing", "O1.res", fault::full_disk, "0 2 10 1\n",
     fatal("!!! cannot write or read the file O1.res: No space left on device")},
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
    else if (c.kind == fault::full_disk)
        fs::create_symlink("/dev/full", target);
    else
        fs::create_symlink(fs::path(dir) / "no such directory" / c.file, target);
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
                                   "IF(h.LT.2.000000 ) THEN \n\t j=0+int(h/0.400000)\n"
                                   "ELSE \n\tWRITE(6,*) \"H must be < 2.000000\"\n\tSTOP\nENDIF\n"
                                   "$------------------- end copy ------------------------\n"
                                   "5\n0 0\n1 1\n2 2\n3 2\n4 3\n";

const std::string old_result = "an O1.res of an earlier run\n";

struct phase_two_case {
    const char *name;
    // temp2.tmp as written; nullptr for none.
    const char *plan_numbers;
    bool plan_text_exists;
    // The standard error stream, as a regular expression.
    std::string err;
    // O1.res must still be the one of the earlier run.
    bool result_untouched;
};

void PrintTo(const phase_two_case &c, std::ostream *os)
{
    *os << c.name;
}

std::string damaged(const std::string &line)
{
    return "^!!! the file temp2\\.tmp is damaged: line " + line + "\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";
}

const phase_two_case phase_two_cases[] = {
    {"plan_numbers_missing", nullptr, true,
     "^!!! cannot open for reading the file temp2\\.tmp: No such file or directory\n", true},
    {"plan_numbers_empty", "", true, damaged("1 is missing or is not two numbers"), true},
    {"plan_numbers_blank", "\n\n  \n", true, damaged("1 is missing or is not two numbers"), true},
    {"first_line_letters", "H0 H_max\n5 1.5\n", true, damaged("1 is missing or is not two numbers"), true},
    {"first_line_one_number", "0.000000\n", true, damaged("1 is missing or is not two numbers"), true},
    {"truncated_after_line_1", "0.000000 2.000000\n", true, damaged("2 is missing or is not two numbers"), true},
    {"truncated_in_line_2", "0.000000 2.000000\n5", true, damaged("2 is missing or is not two numbers"), true},
    {"no_histogram", "0.000000 2.000000\n0 1.500000\n5\n", true, damaged("2 plans no histogram"), true},
    {"ratio_not_above_1", "0.000000 2.000000\n1 1.000000\n0 0.000000\n5\n", true,
     damaged("2 gives no area ratio above 1"), true},
    {"ratio_nan", "0.000000 2.000000\n1 nan\n0 0.000000\n5\n", true, damaged("2 gives no area ratio above 1"), true},
    // 5 / (1.002001 - 1.002) bins, about five million.
    {"ratio_needing_millions_of_bins", "0.000000 2.000000\n1 1.002001\n0 0.000000\n5\n", true,
     damaged("2 gives an area ratio that needs more than 100001 bins"), true},
    {"truncated_histograms", "0.000000 2.000000\n5 1.500000\n0 0.000000\n1 0.400000\n", true,
     damaged("5 is missing or is not two numbers"), true},
    {"truncated_in_a_histogram_line", "0.000000 2.000000\n5 1.500000\n0 0.000000\n1", true,
     damaged("4 is missing or is not two numbers"), true},
    {"histogram_not_a_number", "0.000000 2.000000\n5 1.500000\n0 0.000000\n1 abc\n", true,
     damaged("4 is missing or is not two numbers"), true},
    {"histogram_infinite", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 inf\n5\n", true,
     damaged("4 gives no finite field value"), true},
    {"histogram_negative", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 -0.400000\n5\n", true,
     damaged("4 gives a negative field value"), true},
    {"map_size_missing", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 0.400000\n", true,
     damaged("5 is missing or is not a number"), true},
    {"map_size_not_a_number", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 0.400000\nfive\n", true,
     damaged("5 is missing or is not a number"), true},
    {"map_size_negative", "0.000000 2.000000\n2 1.500000\n0 0.000000\n1 0.400000\n-5\n", true,
     damaged("5 gives no valid map size"), true},
    {"too_many_histograms", "0.000000 2.000000\n100001 1.500000\n", true,
     "^N_histogram must be < N_histogram_MAX\n\n\\.\\.\\.now exiting to system\\.\\.\\.\n$", true},
    // temp1.tmp is opened before O1.res, so a missing one leaves the
    // result of the earlier run as it was.
    {"plan_text_missing", plan_numbers_text.c_str(), false,
     "^!!! cannot open for reading the file temp1\\.tmp: No such file or directory\n", true},
};

class PhaseTwoFault : public ::testing::TestWithParam<phase_two_case> {};

TEST_P(PhaseTwoFault, EndsWithStatus1AndNamesTheFile)
{
    const phase_two_case &c = GetParam();
    in_scratch scratch;
    if (c.plan_numbers != nullptr)
        write_file("temp2.tmp", c.plan_numbers);
    if (c.plan_text_exists)
        write_file("temp1.tmp", plan_text_text);
    write_file("O1.res", old_result);
    EXPECT_EXIT(main_2(plain_kind), ::testing::ExitedWithCode(1), c.err);
    if (c.result_untouched) {
        EXPECT_EQ(read_file("O1.res"), old_result);
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, PhaseTwoFault, ::testing::ValuesIn(phase_two_cases),
                         [](const ::testing::TestParamInfo<phase_two_case> &info) {
                             return std::string(info.param.name);
                         });

// The two planning files above are a sound plan: phase two reads them and
// ends well, so the faults above are what makes the runs fail.
TEST(PhaseTwoFaultControl, SoundPlanIsBuilt)
{
    in_scratch scratch;
    write_file("temp2.tmp", plan_numbers_text);
    write_file("temp1.tmp", plan_text_text);
    EXPECT_EXIT(
        {
            main_2(plain_kind);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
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
    EXPECT_EXIT(main_2(plain_kind), ::testing::ExitedWithCode(1),
                "^!!! cannot write or read the file temp2\\.tmp: Is a directory\n");
}

// Likewise a temp1.tmp that is a directory; it is tried before O1.res is
// opened, so the result of an earlier run stays as it was.
TEST(PhaseTwoFaultRead, PlanTextThatCannotBeRead)
{
    in_scratch scratch;
    write_file("temp2.tmp", plan_numbers_text);
    fs::create_directory("temp1.tmp");
    write_file("O1.res", old_result);
    EXPECT_EXIT(main_2(plain_kind), ::testing::ExitedWithCode(1),
                "^!!! cannot write or read the file temp1\\.tmp: Is a directory\n");
    EXPECT_EQ(read_file("O1.res"), old_result);
}

} // namespace
