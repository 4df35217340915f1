// The tight kind of table (option --tight): range steps, histogram field
// values and an H-index map chosen so that a sampler using the tables
// accepts with probability at least 1/(1 + loss/100) at every field value of
// the plan, and envelopes laid from x = 1 whose every bin is exactly as high
// as g1 at its right edge.
#pragma once

#include "ground/table_kind.h"

#include <vector>

class walk_team;

// ---- the envelope (tight_envelope.cpp) ------------------------------------

// The envelope at the field value h: fills x[0..Nd_poi] (x[0] = -1,
// x[Nd_poi] = 1) and returns the common bin area.  Every height
// area/(x[i+1] - x[i]) is at least g1(x[i+1]).  Uses only locals, so several
// threads may build envelopes at once.  Ends the run when the bins cannot be
// told apart in double precision.  With a team (tight/area_walks.h, one
// envelope at a time) its threads walk with the calling one; the envelope is
// the same.
double tight_envelope(double h, int Nd_poi, double x[], walk_team *team = nullptr);

// The excess (area of the envelope / integral - 1, a fraction) of the tight
// envelope of Nd_poi bins at the field value h.
double tight_excess(double h, int Nd_poi);

// The fatal error of bins too narrow for double precision near x = 1 at the
// field value h.
[[noreturn]] void too_narrow_bins(double h);

// The tight envelope of one histogram, with the arguments and results of
// table_kind::envelope.  Sets H, and Xlimit to the end of the interval.
void tight_build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a);

// ---- the plan (tight_plan.cpp) --------------------------------------------

// The number of bins of every tight histogram, from the area ratio and H_max
// as phase two reads them back (six decimals): the plain count, raised where
// the envelope alone would take more than three quarters of the loss (in the
// logarithm of 1 + loss) at H = max(1e6, H_max).
int tight_nd_poi(double ratio, double h_max);

// tight_nd_poi of the ratio and H_max rounded to six decimals, as phase two
// reads them back: table_kind::bin_count.
int tight_bin_count(double ratio, double h_max);

// Replaces the steps D_Hn[1 .. N_DH] of the range table that the dialog has
// just laid out (H0, H_max, Hn, N_DH set) by the steps of the tight plan for
// the loss `losses` in percent.  Every step is a six-decimal number.
void tight_range_table(double losses);

// The tight planning stages after the dialog (factor in stage 3): the
// histogram field values in H_histogram[0..count], the offsets, the lookup
// code and the map, written to temp2.tmp and temp1.tmp in the same formats
// as the plain plan.
plan_made tight_planning(double *H_histogram, int capacity);

// The tight size estimate (table_kind::size_estimate): prints the bin count,
// which the tight plan does not hold at 600, and returns the size of O1.res
// that phase two will write: the head, temp1.tmp as written and one record
// per histogram, of which only the digits of each loss (taken as those of
// the asked loss) and the signs of the edges are estimated.
double tight_size_estimate(const double *H_histogram, int count, int map_size);
