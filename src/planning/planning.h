// The planning phase: the dialog, the histogram grid, the H-index map and
// the two planning files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Room for histogram numbers 0 .. 100000, and for as many map entries.
const int H_histogram_capacity = 100001;
const int H_map_capacity = 100000;

// One entry of the H-index map: a lookup index and the histogram to use.
struct map_entry {
    int index;
    int histogram;
};

// The set-up hook of both phases; it does nothing.
void precision();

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

// One pass of the dialog: reads H0, H_max and the loss, builds the range
// table and prints it; leaves `factor` at the loss as a fraction.  With
// `given`, each prompt is printed with its given answer after it, and an
// answer that the dialog would refuse ends the run (refuse_given_answer).
void in_out(const given_answers *given = nullptr);

// The dialog's acceptance checks, one per question: the line that refuses
// the answer v (with its line end), or an empty text when v is accepted.
// They serve the answers typed in the dialog and those given as options.
std::string refusal_of_H0(double v);
std::string refusal_of_H_max(double v, double h0);
std::string refusal_of_loss(double v);

// Ends the run on a given answer that a check refused: the refusal goes to
// the error stream, and the status is 2, that of a faulty command line.
[[noreturn]] void refuse_given_answer(const std::string &refusal);

// The dialog's readers.  Each takes the next answer from `in`: blanks and
// line ends are skipped, and the answer runs up to the next blank or line
// end, so several answers may stand on one line.  An answer that is not
// wholly a number ("%lf" syntax for read_real, a decimal whole number for
// read_int) drops the rest of its input line and gives false.  The end of
// the input, or a failed read, ends the run with a message naming `what`.
bool read_real(FILE *in, double *value, const char *what);
// The value of a whole answer in "%lf" syntax; false for any other text.
bool real_from_text(const std::string &answer, double *value);
bool read_int(FILE *in, int *value, const char *what);

// The histogram grid from H0 to the first value at or above H_max, in
// H_histogram[0..count]; returns count.  The run ends before count would
// pass capacity - 1.
int histogram_grid(double *H_histogram, int capacity);

// Quantises every grid value down to the step of its H range.
void quantise_grid(double *H_histogram, int count);

// The split integral of g1 over [-1, 1] at the current H.
double split_integral();

// The offsets of the lookup indices, cst[1 .. N_DH].
void compute_offsets(int cst[100]);

// The walk from H0 to H_max that builds the H-index map; the entries that
// the walk itself cannot reach are added so that every lookup index from 0
// to the last has its one entry.  Re-quantises H_histogram in memory.
void build_h_map(double *H_histogram, int count, const int cst[100], std::vector<map_entry> &H_map);

// The line of temp1.tmp that ends the lookup text to copy.
const char *const plan_text_end = "$------------------- end copy ------------------------";

// The planning files in the order they are written: temp2.tmp is opened
// with its head and the histogram values, temp1.tmp with the lookup text
// for the offsets cst[1 .. N_DH]; then the map goes to temp1.tmp, its size
// to temp2.tmp, and both are closed.
FILE *begin_plan_numbers(const double *H_histogram, int count);
FILE *begin_plan_text(const int cst[100]);
void end_planning_files(FILE *text, FILE *numbers, const std::vector<map_entry> &H_map);

// The size in bytes of temp1.tmp as written.
std::uintmax_t plan_text_size();

// Writes temp2.tmp and temp1.tmp and builds the map; returns the map size.
int write_planning_files(double *H_histogram, int count, std::vector<map_entry> &H_map);

// One planning pass from the dialog to the confirm question; returns the
// answer to the question.  With answers given on the command line, no
// question is asked and the answer is 1.
int planning_pass(const given_answers *given = nullptr);
