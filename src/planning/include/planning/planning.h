// The planning phase: the dialog, the range table, and the planning pass
// that makes the plan through the kind of table.
#pragma once

#include "ground/table_kind.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// ---- the dialog (dialog.cpp) ----------------------------------------------

// An answer given on the command line: the text as given and its value.
struct given_answer {
    std::string text;
    double value = 0.0;
};

// The three answers of the dialog, given on the command line.
struct given_answers {
    given_answer H0;
    given_answer H_max;
    given_answer loss;
};

// A given answer that the dialog refuses, with the line that refuses it:
// main writes the line to the error stream and ends the run with status 2,
// that of a faulty command line.
class refused_answer : public std::runtime_error {
public:
    explicit refused_answer(const std::string &refusal);
};

// One pass of the dialog, its input and output: asks H0, H_max and the
// loss, builds the range table with build_range_table and prints it.  With
// `given`, each prompt is printed with its given answer after it, and an
// answer that the dialog would refuse is a refused_answer.
void in_out(const table_kind &kind, const given_answers *given = nullptr);

// The dialog's judgement of each answer: the line that refuses it (without
// its line end), or an empty string for an answer the dialog takes.  A
// refused answer is asked again.  Beyond the ranges of the questions, a
// value must print (to six decimals, as the lookup code and the files hold
// it) as it is meant: H0 below 100.000000, H_max above H0 and above the
// bound of the range table below it.  The loss is at most the kind's
// largest_loss.  They judge the answers typed in the dialog and those given
// as options.
std::string h0_refusal(double h0);
std::string h_max_refusal(double h_max, double h0);
std::string loss_refusal(double losses, const table_kind &kind);

// The dialog's readers.  Each takes the next answer from `in`: blanks and
// line ends are skipped, and the answer runs up to the next blank or line
// end, so several answers may stand on one line.  An answer that is not
// wholly a number ("%lf" syntax for read_real, a decimal whole number for
// read_int) drops the rest of its input line and gives false.  The end of
// the input, or a failed read, is fatal with a message naming `what`.
bool read_real(FILE *in, double *value, const char *what);
bool read_int(FILE *in, int *value, const char *what);
// The value of a whole answer in "%lf" syntax; false for any other text.
bool real_from_text(const std::string &answer, double *value);

// ---- the range table (range_table.cpp) ------------------------------------

// The bound Hn[j] of the range table, j >= 1: 100, then the decades 1000,
// 10000, ... (10^(j+1)).
double range_bound(int j);

// The bounds of the range table for the answers h0 < h_max: Hn[0] = h0, then
// range_bound(j) for j = 1 up to the first bound at or above h_max, N_DH the
// last j; the steps are left at 0 for the kind to set.
range_table range_bounds(double h0, double h_max);

// The run state of the answers h0 < h_max and the loss `losses` in
// percent: H0, H_max, the range table with the steps of `kind`, and factor
// in its second stage (the loss as a fraction).
void build_range_table(double h0, double h_max, double losses, const table_kind &kind);

// ---- the planning pass (planning_pass.cpp) --------------------------------

// What one planning pass ends with: the answer to the confirm question, the
// bytes of the planning files it wrote and the records of the envelopes it
// built (for phase two, when the kind keeps them).
struct planning_outcome {
    int answer;
    planning_texts files;
    std::vector<envelope_record> envelopes;
};

// One planning pass from the dialog to the confirm question.  With answers
// given on the command line, no question is asked and the answer is 1.
planning_outcome planning_pass(const table_kind &kind, const given_answers *given = nullptr);
