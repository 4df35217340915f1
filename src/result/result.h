// Phase two: reads the plan back, builds every histogram and writes O1.res.
#pragma once

// The highest number of histograms that phase two builds.
const int N_histogram_MAX = 100000;

// The envelope of one histogram at the field value H_value: the edges
// x[0..Nd_poi], the heights f1[0..Nd_poi-1], the exact bin area *a0 and the
// area *a of the envelope.  Sets H (and Xlimit for a non-zero H).
void build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a);

// Phase two of a run; returns 0 after a complete run.
int main_2();
