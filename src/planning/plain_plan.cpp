// The plain plan: the histogram grid quantised to the range steps, the
// offsets and the walk of the map, written to the planning files in the
// order in which phase one has always written them (temp2.tmp's numbers
// before the walk re-quantises the histogram values in memory).
#include "planning/planning.h"
#include "ground/bin_count.h"
#include "plan_files/plan_files.h"

int plain_planning(double *H_histogram, int capacity, std::vector<map_entry> &H_map)
{
    int count = histogram_grid(H_histogram, capacity);
    quantise_grid(H_histogram, count);
    H_map.reserve(4096);
    FILE *numbers = begin_plan_numbers(H_histogram, count);
    int cst[100];
    compute_offsets(cst);
    FILE *text = begin_plan_text(cst);
    build_h_map(H_histogram, count, cst, H_map);
    end_planning_files(text, numbers, H_map);
    return count;
}

int plain_bin_count(double ratio, double h_max)
{
    (void)h_max;
    return nd_poi_from_factor(ratio);
}
