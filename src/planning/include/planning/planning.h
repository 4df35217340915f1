// The planning phase: the dialog, the range table, the plain histogram grid
// and H-index map, and the planning pass that drives them through the kind
// of table.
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

// One pass of the dialog: asks H0, H_max and the loss, builds the range
// table with build_range_table and prints it.  With `given`, each prompt is
// printed with its given answer after it, and an answer that the dialog
// would refuse is a refused_answer.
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

// Sets H0, H_max, the H ranges Hn[0 .. N_DH] with their steps D_Hn (the
// kind's range_steps last), and factor to the loss as a fraction, for the
// answers h0 < h_max and the loss `losses` in percent.
void build_range_table(double h0, double h_max, double losses, const table_kind &kind);

// The range steps of the plain kind: those the range table laid out.
void plain_range_steps(double losses);

// ---- the plain plan (histogram_grid.cpp, h_map.cpp, plain_plan.cpp) -------

// The histogram grid from H0 to the first value at or above H_max, in
// H_histogram[0..count]; returns count.  The run ends before count would
// pass capacity - 1.
int histogram_grid(double *H_histogram, int capacity);

// Quantises every grid value down to the step of its H range.
void quantise_grid(double *H_histogram, int count);

// The split integral of g1 over [-1, 1] at the field value h (which it
// makes the current one).
double split_integral(double h);

// The offsets of the lookup indices, cst[1 .. N_DH], for the lookup code as
// printed (bounds and steps to six decimals): index 0 at the H0 of the
// title, each range's first index right after the last one of the range
// below it.
void compute_offsets(int cst[100]);

// The H-index map: every lookup index from 0 to the one of the double below
// the printed H_max has its one entry, in order, naming a histogram at or
// below the field values of the index (as temp2.tmp prints it).  The walk
// from H0 to H_max in the range steps gives the entries; those that the
// printed code does not read as it does are mended.  Re-quantises
// H_histogram in memory.
void build_h_map(double *H_histogram, int count, const int cst[100], std::vector<map_entry> &H_map);

// The plain plan (table_kind::plan): grid, quantisation, offsets and map,
// with both planning files written.
plan_made plain_planning(double *H_histogram, int capacity);

// The plain bin count (table_kind::bin_count): the rule of the ratio alone.
int plain_bin_count(double ratio, double h_max);

// The plain size estimate (table_kind::size_estimate): count x 28 bytes x
// the bin count held at 600, with a line when it is held.
double plain_size_estimate(const double *H_histogram, int count, int map_size);

// ---- the planning pass (planning_pass.cpp) --------------------------------

// What one planning pass ends with: the answer to the confirm question and
// the bytes of the planning files it wrote.
struct planning_outcome {
    int answer;
    planning_texts files;
};

// One planning pass from the dialog to the confirm question.  With answers
// given on the command line, no question is asked and the answer is 1.
planning_outcome planning_pass(const table_kind &kind, const given_answers *given = nullptr);
