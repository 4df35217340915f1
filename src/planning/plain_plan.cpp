// The plain plan: the histogram grid quantised to the range steps, the
// offsets and the walk of the map, written to the planning files in the
// order in which phase one has always written them (temp2.tmp's numbers
// before the walk re-quantises the histogram values in memory).
#include "planning/planning.h"
#include "ground/bin_count.h"
#include "ground/run_state.h"
#include "plan_files/plan_files.h"

#include <cstdio>

namespace {

// The size estimate counts at most this many bins a histogram.
const int estimate_Nd_poi_limit = 600;
// Bytes a bin in O1.res, for the size estimate.
const double estimate_bytes_per_bin = 28.0;

} // namespace

plan_made plain_planning(double *H_histogram, int capacity)
{
    plan_made made;
    made.count = histogram_grid(H_histogram, capacity);
    quantise_grid(H_histogram, made.count);
    made.H_map.reserve(4096);
    plan_writer files;
    files.write_numbers(H_histogram, made.count);
    int cst[100];
    compute_offsets(cst);
    files.write_lookup_code(cst);
    build_h_map(H_histogram, made.count, cst, made.H_map);
    made.files = files.finish(made.H_map);
    return made;
}

int plain_bin_count(double ratio, double h_max)
{
    (void)h_max;
    return nd_poi_from_factor(ratio);
}

double plain_size_estimate(const double *H_histogram, int count, int map_size)
{
    (void)H_histogram;
    (void)map_size;
    int Nd_poi = plain_bin_count(factor, H_max);
    if (Nd_poi > estimate_Nd_poi_limit) {
        Nd_poi = estimate_Nd_poi_limit;
        std::printf("sorry, the number of pts for each histogram must be less than 600 => nd=600 =>losses min=1%% \n");
    }
    return static_cast<double>(count) * estimate_bytes_per_bin * static_cast<double>(Nd_poi) / 1000000.0;
}
