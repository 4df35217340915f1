// The planning phase: the dialog, the histogram grid, the H-index map and
// the two planning files.
#pragma once

#include <cstdio>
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

// One pass of the dialog: reads H0, H_max and the loss, builds the range
// table and prints it; leaves `factor` at the loss as a fraction.
void in_out();

// The dialog's readers.  Each takes the next answer from `in`: blanks and
// line ends are skipped, and the answer runs up to the next blank or line
// end, so several answers may stand on one line.  An answer that is not
// wholly a number ("%lf" syntax for read_real, a decimal whole number for
// read_int) drops the rest of its input line and gives false.  The end of
// the input, or a failed read, ends the run with a message naming `what`.
bool read_real(FILE *in, double *value, const char *what);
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

// The planning files in the order they are written: temp2.tmp is opened
// with its head and the histogram values, temp1.tmp with the lookup text
// for the offsets cst[1 .. N_DH]; then the map goes to temp1.tmp, its size
// to temp2.tmp, and both are closed.
FILE *begin_plan_numbers(const double *H_histogram, int count);
FILE *begin_plan_text(const int cst[100]);
void end_planning_files(FILE *text, FILE *numbers, const std::vector<map_entry> &H_map);

// Writes temp2.tmp and temp1.tmp and builds the map; returns the map size.
int write_planning_files(double *H_histogram, int count, std::vector<map_entry> &H_map);

// One planning pass from the dialog to the confirm question; returns the
// answer to the question.
int planning_pass();
