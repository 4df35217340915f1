// The tight envelope of g1: equal-area bins laid from x = 1 towards -1, each
// exactly as high as g1 at its right edge, with the smallest bin area that
// reaches -1 in Nd_poi bins.  Uses only locals and the globals H and Xlimit,
// so several threads may build envelopes at once.
#pragma once

// The integral of g1 over [-1, 1] at the field value h >= 0, in closed form:
// (1 - exp(-2h)) / h, and 2 for h = 0.
double g1_integral(double h);

// The envelope at the current H: fills x[0..Nd_poi] (x[0] = -1, x[Nd_poi] = 1)
// and returns the common bin area.  Every height area/(x[i+1] - x[i]) is at
// least g1(x[i+1]).  Ends the run when the bins cannot be told apart in
// double precision.
double tight_envelope(int Nd_poi, double x[]);

// The excess (area of the envelope / integral - 1, a fraction) of the tight
// envelope of Nd_poi bins at the field value h; sets H to h.
double tight_excess(double h, int Nd_poi);

// The tight counterpart of build_histogram: the same arguments and results
// (edges, heights, exact bin area *a0 = integral / Nd_poi, envelope area *a).
// Sets H, and Xlimit to the end of the interval.
void tight_build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a);
