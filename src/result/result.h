// Phase two: reads the plan back, builds every histogram and writes O1.res.
#pragma once

// The highest number of histograms that phase two builds.
const int N_histogram_MAX = 100000;

// The envelope of one histogram at the field value H_value: the edges
// x[0..Nd_poi], the heights f1[0..Nd_poi-1], the exact bin area *a0 and the
// area *a of the envelope.  Sets the calling thread's H (and Xlimit for a
// non-zero H), so threads may build different histograms at once.
void build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a);

// Room for the text of one edge.
const int edge_text_room = 32;

// The text that "%20.16e" gives for v, written to buf (edge_text_room
// chars, no terminating zero needed); returns its length.
int format_edge(char *buf, double v);

// Phase two of a run; returns 0 after a complete run.
int main_2();
