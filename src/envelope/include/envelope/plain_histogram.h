// The plain envelope of one histogram: the equal-area bins found by root
// search (bin_edges.cpp), the area that ends them on the interval's end
// (find_a) and the corrections.
#pragma once

// The envelope at the field value H_value: the edges x[0..Nd_poi], the
// heights f1[0..Nd_poi-1], the exact bin area *a0 and the area *a of the
// envelope.  Sets the calling thread's H (and Xlimit for a non-zero H).
void plain_build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a);
