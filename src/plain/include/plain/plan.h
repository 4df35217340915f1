// The stages of the plain plan: the histogram grid and its quantisation,
// the offsets of the lookup code and the H-index map.  Each reads the plan's
// values `v` that it is given.
#pragma once

#include "ground/table_kind.h"

#include <vector>

// The histogram grid from v.H0 to the first value at or above v.H_max, the
// normalisation integral falling by v.ratio from one histogram to the next,
// in H_histogram[0..count]; returns count.  The run ends before count would
// pass capacity - 1.
int histogram_grid(const plan_values &v, double *H_histogram, int capacity);

// Quantises every grid value down to the step of its H range.
void quantise_grid(const range_table &ranges, double *H_histogram, int count);

// The split integral of g1 over [-1, 1] at the field value h (which it
// makes the current one).
double split_integral(double h);

// The offsets of the lookup indices, cst[1 .. N_DH], for the lookup code as
// printed (bounds and steps to six decimals): index 0 at the H0 of the
// title, each range's first index right after the last one of the range
// below it.
void compute_offsets(const plan_values &v, int cst[100]);

// The H-index map: every lookup index from 0 to the one of the double below
// the printed H_max has its one entry, in order, naming a histogram at or
// below the field values of the index (as temp2.tmp prints it) or at most
// o1format::served_margin above them.  The walk from H0 to H_max in the
// range steps gives the entries; those that the printed code does not read
// as it does are mended.  Re-quantises H_histogram in memory.
void build_h_map(const plan_values &v, double *H_histogram, int count, const int cst[100],
                 std::vector<map_entry> &H_map);
