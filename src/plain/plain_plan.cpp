// The plain plan: the range steps, the histogram grid quantised to them, the
// offsets and the walk of the map, written to the planning files (temp2.tmp's
// numbers before the walk re-quantises the histogram values in memory); the
// bin count and the size estimate.
#include "plain/plain.h"
#include "plain/plan.h"
#include "ground/bin_count.h"
#include "plan_files/plan_files.h"

#include <cmath>
#include <cstdio>

namespace {

// The size estimate counts at most this many bins a histogram.
const int estimate_Nd_poi_limit = 600;
// Bytes a bin in O1.res, for the size estimate.
const double estimate_bytes_per_bin = 28.0;

} // namespace

range_table plain_range_steps(double h0, double h_max, double losses, const range_table &bounds)
{
    (void)h0;
    (void)h_max;
    range_table r = bounds;
    r.D_Hn[1] = 0.004 * losses;
    for (int j = 2; j <= r.N_DH; j++)
        r.D_Hn[j] = std::pow(10.0, j - 2) * losses * 0.5;
    return r;
}

plan_made plain_planning(const plan_values &v, double *H_histogram, int capacity)
{
    plan_made made;
    made.count = histogram_grid(v, H_histogram, capacity);
    quantise_grid(v.ranges, H_histogram, made.count);
    made.H_map.reserve(4096);
    plan_writer files;
    files.write_numbers(v, H_histogram, made.count);
    int cst[100];
    compute_offsets(v, cst);
    files.write_lookup_code(v, cst);
    build_h_map(v, H_histogram, made.count, cst, made.H_map);
    made.files = files.finish(made.H_map);
    return made;
}

int plain_bin_count(double ratio, double h_max)
{
    (void)h_max;
    return nd_poi_from_factor(ratio);
}

double plain_size_estimate(const plan_values &v, const double *H_histogram, const plan_made &made, int Nd_poi)
{
    (void)v;
    (void)H_histogram;
    if (Nd_poi > estimate_Nd_poi_limit) {
        Nd_poi = estimate_Nd_poi_limit;
        std::printf("sorry, the number of pts for each histogram must be less than 600 => nd=600 =>losses min=1%% \n");
    }
    return static_cast<double>(made.count) * estimate_bytes_per_bin * static_cast<double>(Nd_poi) / 1000000.0;
}
