// The equal-area envelope of g1 for one field value: the bin edges for a
// given area, the search of the area whose edges end on Xlimit, and the
// final corrections of the last edges, the area and the heights.
#pragma once

#include "numeric/numeric.h"

// The plain bins are searched on [-1, Xlimit] with Xlimit = 1 + this /
// Nd_poi, a little beyond the interval, and corrections pulls the last edge
// back by as much.
const double xlimit_stretch = 0.01;

// g1(x2), the largest value of g1 on [x1, x2] for H >= 0.
double g1_Deltax_max(double x1, double x2);

// The residual g1(x2) * (x2 - x1) - a of a bin [x1, x2] of area a.
double g1_Deltax(double x1, double x2, double a);

// What the outward search found, and what it evaluated on its way: the
// residual at c when c_known, and the last trial point before c with its
// residual when before_known.
struct outward_search {
    double c;
    double f_c = 0.0;
    bool c_known = false;
    double t_before = 0.0;
    double f_before = 0.0;
    bool before_known = false;
};

// The outward search from x1 in steps s for the first trial point c where
// fn(x1, c, p) is positive; half a step past a trial point where it is
// exactly 0; Xlimit + 1 once the trial points pass Xlimit.
outward_search root1(residual_fn fn, double x1, double s, double p);

// The right edge of the bin of area a that starts at x1, or Xlimit + 1.
double find_x(double x1, double a);

// All edges x[1..Nd_poi] for the area a, from x[0].
void find_x_all(double a, double x[], int Nd_poi);

// The bin area whose last edge lands on Xlimit, searched from a0; x holds
// the edges of the last trial.
double find_a(double a0, double x[], int Nd_poi);

// Sets the last edge to the end of the interval, lowered back to 1,
// repairs the one before, raises *a by the safety factor and fills the
// heights f1 (bin_heights); returns the factor.
double corrections(double x[], double f1[], double *a, int Nd_poi);

// A point of observation with no effect on any result: find_a (codes 2 and
// 3) and corrections (4, 5 and 6) call it with what they hold at fixed
// places, where a debugger or a tracing build can watch the search; it
// returns the array element at *index for code 1, and 0 for every other.
double xo_xnd_change(int code, double value, int *index, double array[], int *Nd_poi);
