// Bad answers at every question of the dialog: each row gives the input and
// what the program must do with it, compared as whole console transcripts.
#include "faults/dialog_texts.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <string>

namespace {

// What phase two prints after the answer 1 for this plan, to its end.
const std::string phase_two = "     -----------------------------------\n\n"
                              "Histogram=0, H=0.000000, number of pts=7, loss=0.100000%\n";
const std::string closing = "\n     ---------------------------------------------------\n"
                            "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY\n"
                            "You must COPY THE FIRST LINES of O1.res in your program\n"
                            "You can remove the files temp1.tmp and temp2.tmp\n"
                            "     ---------------------------------------------------\n\n";

struct dialog_case {
    const char *name;
    std::string input;
    // Standard output from its start (the whole of it unless `whole_run`).
    std::string out;
    int status;
    std::string err;
    // The run goes through phase two: `out` is then the start of standard
    // output, which must end with the closing lines.
    bool whole_run = false;
};

// A pass whose answers are accepted as they come: the banner, the three
// prompts and the rest of the pass.
const std::string clean_pass = banner + ask_H0 + ask_H_max + ask_loss + plan_pass;

// The answers that stop at the question with the end of the input.
const std::string rest_after_H0 = "2\n100\n";
const std::string rest_after_H_max = "100\n";

const dialog_case cases[] = {
    // ---- H0
    {"H0_empty_line_is_skipped", "\n\n0\n2\n100\n", clean_pass, 1, input_ended("the question")},
    {"H0_letters", "abc\n0\n2\n100\n", banner + ask_H0 + not_a_number + ask_H0 + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H0_number_then_letters", "0abc\n0\n2\n100\n",
     banner + ask_H0 + not_a_number + ask_H0 + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H0_unfinished_exponent", "0e\n0\n2\n100\n",
     banner + ask_H0 + not_a_number + ask_H0 + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H0_nan", "nan\n0\n" + rest_after_H0, banner + ask_H0 + bad_H0 + ask_H0 + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H0_inf", "inf\n0\n" + rest_after_H0, banner + ask_H0 + bad_H0 + ask_H0 + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H0_1e999_is_infinite", "1e999\n0\n" + rest_after_H0,
     banner + ask_H0 + bad_H0 + ask_H0 + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    // -0 is the field value +0: the summary shows 0.000000, not -0.000000.
    {"H0_minus_zero_is_zero", "-0\n" + rest_after_H0, clean_pass, 1, input_ended("the question")},
    {"H0_negative", "-1\n0\n" + rest_after_H0, banner + ask_H0 + bad_H0 + ask_H0 + ask_H_max + ask_loss + plan_pass,
     1, input_ended("the question")},
    {"H0_100_is_too_large", "100\n0\n" + rest_after_H0,
     banner + ask_H0 + bad_H0 + ask_H0 + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H0_huge", "1e300\n0\n" + rest_after_H0, banner + ask_H0 + bad_H0 + ask_H0 + ask_H_max + ask_loss + plan_pass,
     1, input_ended("the question")},
    // A H0 that prints above itself would leave the field values just above
    // it unserved; one that prints below it is served from the print on.
    {"H0_prints_above_itself", "0.3999996\n0\n" + rest_after_H0,
     banner + ask_H0 + H0_prints_above("0.400000", "0.399999") + ask_H0 + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H0_prints_above_itself_up_to_a_whole_number", "1.9999999\n0\n" + rest_after_H0,
     banner + ask_H0 + H0_prints_above("2.000000", "1.999999") + ask_H0 + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H0_prints_below_itself", "0.0000004\n" + rest_after_H0, clean_pass, 1, input_ended("the question")},
    // A H0 that prints as 100.000000 would stand above the first bound.
    {"H0_prints_as_100", "99.9999999\n0\n" + rest_after_H0,
     banner + ask_H0 + H0_prints_as_100 + ask_H0 + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    // A number is taken at any length that a person could type, and
    // refused only beyond what the dialog keeps of an answer.
    {"H0_of_1500_characters", "0." + std::string(1500, '0') + "\n" + rest_after_H0, clean_pass, 1,
     input_ended("the question")},
    {"H0_beyond_the_longest_answer", std::string(100001, '0') + " 2 100\n0 2 100\n",
     banner + ask_H0 + not_a_number + ask_H0 + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"answers_on_one_line", "0 2 100\n", clean_pass, 1, input_ended("the question")},
    {"answers_with_tabs_and_CRLF", "0\t2\r\n100\r\n", clean_pass, 1, input_ended("the question")},
    // The answers after a refused one were meant for later questions: they
    // are dropped with it, not taken for the question asked again.
    {"H0_refused_drops_rest_of_line", "-1 2 100\n0 2 100\n",
     banner + ask_H0 + bad_H0 + ask_H0 + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H0_not_a_number_drops_rest_of_line", "x 2 100\n0 2 100\n",
     banner + ask_H0 + not_a_number + ask_H0 + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H0_end_of_input", "", banner + ask_H0, 1, input_ended("H0")},
    {"H0_end_of_input_after_blanks", "  \n\n ", banner + ask_H0, 1, input_ended("H0")},
    {"H0_end_of_input_after_refusal", "abc 5", banner + ask_H0 + not_a_number + ask_H0, 1, input_ended("H0")},
    {"H0_nul_byte", std::string("0\0\n0 2 100\n", 11), banner + ask_H0 + not_a_number + ask_H0 + ask_H_max + ask_loss +
     plan_pass, 1, input_ended("the question")},
    // ---- H_max
    {"H_max_empty_line_is_skipped", "0\n\n2\n100\n", clean_pass, 1, input_ended("the question")},
    {"H_max_letters", "0\nabc\n2\n100\n",
     banner + ask_H0 + ask_H_max + not_a_number + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H_max_number_then_letters", "0\n2x\n2\n100\n",
     banner + ask_H0 + ask_H_max + not_a_number + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H_max_nan", "0\nnan\n2\n100\n", banner + ask_H0 + ask_H_max + bad_H_max + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H_max_inf", "0\ninf\n2\n100\n", banner + ask_H0 + ask_H_max + bad_H_max + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H_max_1e999_is_infinite", "0\n1e999\n2\n100\n",
     banner + ask_H0 + ask_H_max + bad_H_max + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H_max_minus_zero_is_not_above_H0", "0\n-0\n2\n100\n",
     banner + ask_H0 + ask_H_max + bad_H_max + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H_max_equal_to_H0", "0\n0\n2\n100\n",
     banner + ask_H0 + ask_H_max + bad_H_max + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H_max_negative", "0\n-2\n2\n100\n",
     banner + ask_H0 + ask_H_max + bad_H_max + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    {"H_max_huge", "0\n1e300\n2\n100\n",
     banner + ask_H0 + ask_H_max + bad_H_max + ask_H_max + ask_loss + plan_pass, 1, input_ended("the question")},
    // 1e100 itself is allowed: the loss is asked next.
    {"H_max_1e100_is_accepted", "0\n1e100\n", banner + ask_H0 + ask_H_max + ask_loss, 1, input_ended("the losses")},
    {"H_max_above_1e100", "0\n1.0000001e100\n", banner + ask_H0 + ask_H_max + bad_H_max + ask_H_max, 1,
     input_ended("H_max")},
    // A H_max that prints as H0, or as the bound of the range below it,
    // leaves a lookup line with no field value.
    {"H_max_prints_as_H0", "0\n1e-7\n2\n100\n",
     banner + ask_H0 + ask_H_max + H_max_prints_as("0.000000", "0.000000") + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H_max_prints_as_range_bound", "0\n100.0000001\n2\n100\n",
     banner + ask_H0 + ask_H_max + H_max_prints_as("100.000000", "100.000000") + ask_H_max + ask_loss + plan_pass,
     1, input_ended("the question")},
    {"H_max_prints_as_decade_bound", "0\n1000.0000004\n2\n100\n",
     banner + ask_H0 + ask_H_max + H_max_prints_as("1000.000000", "1000.000000") + ask_H_max + ask_loss + plan_pass,
     1, input_ended("the question")},
    // A H_max that prints below itself would refuse the field values just
    // below it; one that prints above it serves them all.
    {"H_max_prints_below_itself", "0\n2.0000004\n2\n100\n",
     banner + ask_H0 + ask_H_max + H_max_prints_below("2.000000", "2.000001") + ask_H_max + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"H_max_prints_below_itself_above_1000", "0\n1234.5678904\n2\n100\n",
     banner + ask_H0 + ask_H_max + H_max_prints_below("1234.567890", "1234.567891") + ask_H_max + ask_loss +
         plan_pass,
     1, input_ended("the question")},
    {"H_max_of_2000_characters", "0\n2." + std::string(1997, '0') + "\n100\n", clean_pass, 1,
     input_ended("the question")},
    {"H_max_end_of_input", "0\n", banner + ask_H0 + ask_H_max, 1, input_ended("H_max")},
    // ---- the loss
    {"loss_empty_line_is_skipped", "0\n2\n\n\n100\n", clean_pass, 1, input_ended("the question")},
    {"loss_letters", "0\n2\nten\n100\n", banner + ask_H0 + ask_H_max + ask_loss + not_a_number + ask_loss + plan_pass,
     1, input_ended("the question")},
    {"loss_number_then_percent_sign", "0\n2\n100%\n100\n",
     banner + ask_H0 + ask_H_max + ask_loss + not_a_number + ask_loss + plan_pass, 1, input_ended("the question")},
    {"loss_nan", "0\n2\nnan\n100\n", banner + ask_H0 + ask_H_max + ask_loss + loss_below_1 + ask_loss + plan_pass, 1,
     input_ended("the question")},
    {"loss_inf", "0\n2\ninf\n100\n", banner + ask_H0 + ask_H_max + ask_loss + loss_not_finite + ask_loss + plan_pass,
     1, input_ended("the question")},
    {"loss_1e999_is_infinite", "0\n2\n1e999\n100\n",
     banner + ask_H0 + ask_H_max + ask_loss + loss_not_finite + ask_loss + plan_pass, 1, input_ended("the question")},
    {"loss_minus_zero", "0\n2\n-0\n100\n",
     banner + ask_H0 + ask_H_max + ask_loss + loss_below_1 + ask_loss + plan_pass, 1, input_ended("the question")},
    {"loss_negative", "0\n2\n-10\n100\n",
     banner + ask_H0 + ask_H_max + ask_loss + loss_below_1 + ask_loss + plan_pass, 1, input_ended("the question")},
    {"loss_below_1", "0\n2\n0.999\n100\n",
     banner + ask_H0 + ask_H_max + ask_loss + loss_below_1 + ask_loss + plan_pass, 1, input_ended("the question")},
    // Above 300 % some plain plans accept fewer than one proposal in 1000.
    {"loss_above_300", "0\n2\n300.5\n100\n",
     banner + ask_H0 + ask_H_max + ask_loss + loss_above_300 + ask_loss + plan_pass, 1, input_ended("the question")},
    {"loss_refused_drops_rest_of_line", "0\n2\n0.5 1\n100\n",
     banner + ask_H0 + ask_H_max + ask_loss + loss_below_1 + ask_loss + plan_pass, 1, input_ended("the question")},
    {"loss_end_of_input", "0\n2\n", banner + ask_H0 + ask_H_max + ask_loss, 1, input_ended("the losses")},
    {"loss_end_of_input_after_refusal", "0\n2\n0.5\n",
     banner + ask_H0 + ask_H_max + ask_loss + loss_below_1 + ask_loss, 1, input_ended("the losses")},
    // ---- the question
    {"question_end_of_input", "0\n2\n100\n", clean_pass, 1, input_ended("the question")},
    {"question_letters", "0\n2\n100\nyes\n", clean_pass + not_whole + ask_go_on, 1, input_ended("the question")},
    {"question_number_then_letters", "0\n2\n100\n1abc\n", clean_pass + not_whole + ask_go_on, 1,
     input_ended("the question")},
    {"question_not_whole", "0\n2\n100\n1.5\n", clean_pass + not_whole + ask_go_on, 1, input_ended("the question")},
    {"question_nan", "0\n2\n100\nnan\n", clean_pass + not_whole + ask_go_on, 1, input_ended("the question")},
    {"question_inf", "0\n2\n100\ninf\n", clean_pass + not_whole + ask_go_on, 1, input_ended("the question")},
    {"question_letters_then_end", "0\n2\n100\nno", clean_pass + not_whole + ask_go_on, 1,
     input_ended("the question")},
    // Any whole number but 1 starts the dialog again from the banner.
    {"question_minus_zero_starts_again", "0\n2\n100\n-0\n", clean_pass + banner + ask_H0, 1, input_ended("H0")},
    {"question_negative_starts_again", "0\n2\n100\n-1\n", clean_pass + banner + ask_H0, 1, input_ended("H0")},
    {"question_huge_starts_again", "0\n2\n100\n99999999999999999999\n", clean_pass + banner + ask_H0, 1,
     input_ended("H0")},
    {"question_refused_drops_rest_of_line", "0\n2\n100\nx 1\n", clean_pass + not_whole + ask_go_on, 1,
     input_ended("the question")},
    // ---- whole runs
    {"question_empty_line_then_1", "0\n2\n100\n\n1\n", clean_pass + phase_two, 0, "", true},
    {"question_plus_1", "0\n2\n100\n+1\n", clean_pass + phase_two, 0, "", true},
    {"all_answers_on_one_line_no_line_end", "0 2 100 1", clean_pass + phase_two, 0, "", true},
    {"second_pass_then_1", "0 2 100 0\n0 2 100 1\n", clean_pass + clean_pass + phase_two, 0, "", true},
};

void PrintTo(const dialog_case &c, std::ostream *os)
{
    *os << c.name;
}

class DialogInput : public ::testing::TestWithParam<dialog_case> {};

TEST_P(DialogInput, DoesWhatTheRowSays)
{
    const dialog_case &c = GetParam();
    std::string dir = make_scratch();
    program_run run = run_program_in(dir, c.input, "", 30);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    if (c.whole_run) {
        ASSERT_GE(run.out.size(), c.out.size());
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        ASSERT_GE(run.out.size(), closing.size());
        EXPECT_EQ(run.out.substr(run.out.size() - closing.size()), closing);
        EXPECT_NE(read_file(dir + "/O1.res"), "<missing>");
    } else {
        EXPECT_EQ(run.out, c.out);
        // No run that ended before phase two leaves a result file.
        EXPECT_EQ(read_file(dir + "/O1.res"), "<missing>");
    }
    remove_scratch(dir);
}

INSTANTIATE_TEST_SUITE_P(Rows, DialogInput, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<dialog_case> &info) { return std::string(info.param.name); });

// In --tight the loss may go up to 10000 %: the plan keeps the acceptance
// 1/(1 + loss/100).
TEST(DialogInputTight, LossAbove10000IsAskedAgain)
{
    std::string dir = make_scratch();
    program_run run = run_program_in(dir, "0\n2\n10000.5\n10000\n", "--tight", 30);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, input_ended("the question"));
    std::string start = banner + ask_H0 + ask_H_max + ask_loss + "!!! The loss must be <= 10000 %\n" + ask_loss + "\n";
    EXPECT_EQ(run.out.substr(0, start.size()), start);
    EXPECT_NE(run.out.find("with losses=10000.000000%"), std::string::npos);
    remove_scratch(dir);
}

// A standard input that cannot be read (a directory) ends the run at the
// first question, with its own message.
TEST(DialogInputStream, UnreadableInputEndsTheRun)
{
    std::string dir = make_scratch();
    std::string command = "cd '" + dir + "' && mkdir answers && timeout 30 '" O1TABLES_EXE
                          "' < answers > out 2> err";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_file(dir + "/out"), banner + ask_H0);
    EXPECT_EQ(read_file(dir + "/err"), fatal("!!! the input cannot be read: no answer for H0"));
    remove_scratch(dir);
}

// A console that cannot take the output is no success, even when every
// file was written.
TEST(DialogInputStream, FullStandardOutputIsNoSuccess)
{
    std::string dir = make_scratch();
    std::string command = "cd '" + dir + "' && printf '0 2 100 1\\n' | timeout 30 '" O1TABLES_EXE
                          "' > /dev/full 2> err";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_file(dir + "/err"), fatal("!!! cannot write to the standard output"));
    remove_scratch(dir);
}

} // namespace
