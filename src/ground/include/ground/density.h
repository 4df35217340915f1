// The density of the tables, g1(x) = exp((x - 1) * H), and the rule that
// every envelope's heights cover it.
#pragma once

// The density at the calling thread's field value H.
double g1(double x);

// The heights f1[i] = a / (x[i+1] - x[i]) of the bins x[0 .. Nd_poi] of the
// area a, in order, each held against g1 at its right edge, the largest
// value of g1 on the bin (H >= 0): a lower height is fatal, after the
// diagnostic line that names the bin.
void bin_heights(const double x[], double f1[], double a, int Nd_poi);

// Its integral over [-1, 1] in closed form is o1format::density_integral,
// which the readers of O1.res share.
