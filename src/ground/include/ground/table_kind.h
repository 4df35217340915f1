// What differs between the kinds of table (plain and tight): a description
// chosen once, from the command line, and passed down to the rooms that
// plan and build.  No room asks which kind it is.
#pragma once

#include <string>
#include <vector>

// One entry of the H-index map: a lookup index and the histogram to use.
struct map_entry {
    int index;
    int histogram;
};

// The bytes of the two planning files as a plan wrote them.
struct planning_texts {
    std::string numbers; // temp2.tmp
    std::string text;    // temp1.tmp
};

// What a plan makes besides the histograms' field values.
struct plan_made {
    // The number of the last histogram.
    int count;
    std::vector<map_entry> H_map;
    planning_texts files;
};

struct table_kind {
    // Sets the steps D_Hn[1 .. N_DH] of the range table that the dialog has
    // just laid out (H0, H_max, Hn, N_DH set), for the loss in percent.
    void (*range_steps)(double losses);
    // Plans the histograms (factor in its third stage): their field values
    // in H_histogram[0..count], and both planning files written.  Returns
    // count, the map and the bytes of the files.
    plan_made (*plan)(double *H_histogram, int capacity);
    // The number of bins of every histogram for the area ratio and H_max of
    // the plan (as the run holds them, or as phase two reads them back).
    int (*bin_count)(double ratio, double h_max);
    // The envelope of one histogram at the field value H_value: the edges
    // x[0..Nd_poi], the heights f1[0..Nd_poi-1], the exact bin area *a0 and
    // the area *a of the envelope.  Sets the calling thread's H (and Xlimit),
    // so threads may build different histograms at once.
    void (*envelope)(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a);
    // The console's word, before the confirmation, on the plan just made
    // (H_histogram[0..count], a map of map_size entries, factor in stage 3):
    // prints the kind's line on the bin count, if any, and returns the size
    // of O1.res that it estimates, in megabytes.
    double (*size_estimate)(const double *H_histogram, int count, int map_size);
    // The largest loss in percent that the dialog takes: every plan up to it
    // leaves a table whose every H accepts at least one proposal in 1000.
    double largest_loss;
};
