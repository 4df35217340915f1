// The tight plan (option --tight): range steps, histogram field values and
// an H-index map chosen so that a sampler using the tables accepts with
// probability at least 1/(1 + loss/100) at every field value of the plan.
#pragma once

#include "planning/planning.h"

#include <vector>

// The value that "%f" writes and a reader gets back: v to six decimals.
double six_decimals(double v);

// The number of bins of every tight histogram, from the area ratio and
// H_max as phase two reads them back (six decimals): the ordinary count,
// raised where the envelope alone would take more than three quarters of the
// loss (in the logarithm of 1 + loss) at H = max(1e6, H_max).
int tight_nd_poi(double ratio, double h_max);

// Replaces the steps D_Hn[1 .. N_DH] of the range table that the dialog has
// just built (H0, H_max, Hn, N_DH set) by the steps of the tight plan for the
// loss `losses` in percent.  Every step is a six-decimal number.
void tight_range_table(double losses);

// The tight planning stages after the dialog (factor in stage 3): the
// histogram field values in H_histogram[0..count], the offsets, the lookup
// text and the map, written to temp2.tmp and temp1.tmp in the same formats
// as the ordinary plan.  Returns count, the last histogram number.
int tight_planning(double *H_histogram, int capacity, std::vector<map_entry> &H_map);
