// Phase two: reads the plan back, builds every histogram and writes O1.res.
#pragma once

#include <cstdio>
#include <vector>

// The highest number of histograms that phase two builds.
const int N_histogram_MAX = 100000;

// The most bins that phase two builds a histogram with (phase one plans at
// most 1666).
const int largest_Nd_poi = 100001;

// What phase two takes from temp2.tmp.
struct plan {
    double H0;
    double H_max;
    double factor;
    // The bins of every histogram, by the bin-count rule of the plan's kind.
    int Nd_poi;
    int N_histogram;
    std::vector<double> H_histogram;
    int map_size;
};

// Reads temp2.tmp, open as `in`, into `p`.  A line that is missing, is not
// made of numbers or holds a value that no plan can have ends the run with
// a message naming the file and the line.
void read_plan(FILE *in, plan &p);

// The envelope of one histogram at the field value H_value: the edges
// x[0..Nd_poi], the heights f1[0..Nd_poi-1], the exact bin area *a0 and the
// area *a of the envelope.  Sets the calling thread's H (and Xlimit for a
// non-zero H), so threads may build different histograms at once.
void build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a);

// The result file, in the working directory.
const char *const result_file = "O1.res";

// Every histogram of the plan built with build_histogram, its console line
// printed and its record appended to `out`, in histogram order: on the
// calling thread, or on `threads` worker threads with the calling thread
// writing.  A fatal condition in one histogram ends the run after the
// output of every histogram before it, as on one thread.
void write_histograms_serially(const plan &p, int Nd_poi, FILE *out);
void write_histograms_in_parallel(const plan &p, int Nd_poi, FILE *out, int threads);

// Room for the text of one edge.
const int edge_text_room = 32;

// The text that "%20.16e" gives for v, written to buf (edge_text_room
// chars, no terminating zero needed); returns its length.
int format_edge(char *buf, double v);

// Phase two of a run; returns 0 after a complete run.
int main_2();
