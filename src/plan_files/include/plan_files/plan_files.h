// The planning files that carry the plan from the planning phase to phase
// two: temp2.tmp holds the numbers (H0 and H_max, the number of histograms
// and the area ratio, the histograms' field values, the map size), temp1.tmp
// the lookup code and the map, which phase two copies into O1.res.  Both are
// written and read here only.
#pragma once

#include "ground/table_kind.h"

#include <cstdio>
#include <vector>

const char *const plan_numbers_file = "temp2.tmp";
const char *const plan_text_file = "temp1.tmp";

// ---- writing (the planning phase) -----------------------------------------
// In the order they are called: temp2.tmp is opened with its head and the
// histogram values, temp1.tmp with the lookup code for the offsets
// cst[1 .. N_DH]; then the map goes to temp1.tmp, its size to temp2.tmp, and
// both are closed.
FILE *begin_plan_numbers(const double *H_histogram, int count);
// `fortran_double` writes the FORTRAN reals as double precision literals.
FILE *begin_plan_text(const int cst[100], bool fortran_double = false);
void end_planning_files(FILE *text, FILE *numbers, const std::vector<map_entry> &H_map);

// ---- reading (phase two) --------------------------------------------------
// What phase two takes from temp2.tmp.
struct plan {
    double H0;
    double H_max;
    double factor;
    int N_histogram;
    std::vector<double> H_histogram;
    int map_size;
};

// Reads temp2.tmp, open as `in`, into `p`.  A line that is missing, is not
// made of numbers or holds a value that no plan can have ends the run with
// a message naming the file and the line.
void read_plan(FILE *in, plan &p);

// Opens temp2.tmp, reads it with read_plan and closes it.
void read_plan_numbers(plan &p);

// Opens temp1.tmp and tries its first byte, so that a file that is missing
// or cannot be read ends the run before O1.res is touched.
FILE *open_plan_text();

// Copies temp1.tmp, opened by open_plan_text, into `out` and closes it.
void copy_plan_text(FILE *in, FILE *out);
