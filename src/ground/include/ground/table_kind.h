// What differs between the kinds of table (plain, tight): a description
// chosen once, by its name from the command line, and passed down to the
// rooms that plan and build.  No room asks which kind it is.  What a kind's
// step reads comes to it as arguments and what it makes goes back as its
// result, so that no step reads or writes the run state.
#pragma once

#include <string>
#include <vector>

// The H ranges of a plan: range j = 1 .. N_DH holds Hn[j-1] <= H < Hn[j]
// and has the quantisation step D_Hn[j]; the entries above N_DH are unused.
struct range_table {
    int N_DH = 0;
    double Hn[100] = {};
    double D_Hn[100] = {};
};

// The upper end of the lookup line of range j in a plan up to h_max: the
// range's bound, or h_max where that lies below it.
inline double line_top(const range_table &ranges, int j, double h_max)
{
    return h_max > ranges.Hn[j] ? ranges.Hn[j] : h_max;
}

// What a kind plans from: the dialog's answers, H0 < H_max, the area ratio
// of neighbouring histograms (1 + loss / 200, factor in its third stage)
// and the range table with the kind's steps.
struct plan_values {
    double H0 = 0.0;
    double H_max = 0.0;
    double ratio = 0.0;
    range_table ranges;
};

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

// What determines one histogram's envelope as a plan built it: the field
// value, the bin count and the area whose walk laid the edges.  Phase two
// lays the same edges from it in one walk, without the search.
struct envelope_record {
    double H;
    int Nd_poi;
    double walked_area;
};

// What a plan makes besides the histograms' field values.
struct plan_made {
    // The number of the last histogram.
    int count;
    std::vector<map_entry> H_map;
    planning_texts files;
    // One record per histogram, in order, from a kind that keeps them
    // (envelope_from_record); empty otherwise.
    std::vector<envelope_record> envelopes;
};

// The areas of one histogram's envelope: the exact bin area a0 (the
// integral of g1 over [-1, 1] over Nd_poi) and the common bin area a of the
// envelope.
struct histogram_areas {
    double a0;
    double a;
};

struct table_kind {
    // The word that names the kind on the command line (--kind), and what
    // the help says of it, in a few words.
    const char *name;
    const char *summary;
    // The range table of the answers h0 < h_max for the loss in percent:
    // `bounds`, the bounds Hn[0 .. N_DH] that the dialog lays out for them,
    // with the kind's steps D_Hn[1 .. N_DH].
    range_table (*range_steps)(double h0, double h_max, double losses, const range_table &bounds);
    // Plans the histograms of the plan `v`: their field values in
    // H_histogram[0 .. count] (room for `capacity`), and both planning files
    // written.  Returns count, the map and the bytes of the files.
    plan_made (*plan)(const plan_values &v, double *H_histogram, int capacity);
    // The number of bins of every histogram for the area ratio and H_max of
    // a plan (as the run holds them, or as phase two reads them back).  A
    // count beyond the most bins a histogram may have (largest_Nd_poi) comes
    // back as soon as it is known, before any envelope is built for it.
    int (*bin_count)(double ratio, double h_max);
    // The envelope of one histogram at the field value H_value: the edges
    // x[0 .. Nd_poi] and the heights f1[0 .. Nd_poi - 1], and its areas.
    // Works on the calling thread's field value alone, so threads may build
    // different histograms at once.
    histogram_areas (*envelope)(double H_value, int Nd_poi, double x[], double f1[]);
    // The same envelope, edges, heights and areas, from the record that the
    // plan kept of it (the field value and bin count of the record are the
    // histogram's); null for a kind that keeps no records.
    histogram_areas (*envelope_from_record)(const envelope_record &record, double x[], double f1[]);
    // The console's word on the plan `made` of `v` (field values
    // H_histogram[0 .. made.count]), before the confirmation, for histograms
    // of Nd_poi bins (bin_count of the plan): prints the kind's line on the
    // bin count, if any, and returns the size of O1.res that it estimates,
    // in megabytes.
    double (*size_estimate)(const plan_values &v, const double *H_histogram, const plan_made &made, int Nd_poi);
    // The largest loss in percent that the dialog takes: every plan up to it
    // leaves a table whose every H accepts at least one proposal in 1000.
    double largest_loss;
};
