// The plain kind of table: the range steps of the dialog's loss, the plan
// whose neighbouring histograms differ by the area ratio in their
// normalisation integrals, the bin count of that ratio alone, and the
// equal-area envelopes found by root search.  Its steps, with the arguments
// and results of table_kind.
#pragma once

#include "ground/table_kind.h"

// The steps of the range table: 0.004 * losses below 100, and
// 10^(j-2) * losses / 2 in range j >= 2 (the decade from 10^j to 10^(j+1)).
range_table plain_range_steps(double h0, double h_max, double losses, const range_table &bounds);

// The plain plan: the grid of field values, quantised to the range steps,
// the offsets of the lookup code and the walk of the map, with both
// planning files written.
plan_made plain_planning(const plan_values &v, double *H_histogram, int capacity);

// The bin-count rule of the area ratio alone.
int plain_bin_count(double ratio, double h_max);

// The envelope: at H = 0 equal bins of height 1.001; otherwise the bins are
// searched on [-1, Xlimit], a little beyond 1, and corrected back to end on
// 1.  Sets the calling thread's H, and Xlimit for a non-zero H.
histogram_areas plain_build_histogram(double H_value, int Nd_poi, double x[], double f1[]);

// The size estimate: count x 28 bytes x the bin count held at 600, with a
// line when it is held.
double plain_size_estimate(const plan_values &v, const double *H_histogram, const plan_made &made, int Nd_poi);
