// The H-index map of the plain plan: the offsets of the lookup indices of
// the H ranges, and the walk that pairs every lookup index with the
// histogram to use.
#include "planning/planning.h"
#include "ground/capacities.h"
#include "ground/run_state.h"
#include "numeric/numeric.h"

namespace {

// The nudges of the walk and of the offsets.  A field value on a bound or on
// a multiple of a step may come out of a division a hair below the whole
// number it stands for; these small amounts, far below any step, take such
// values to the side they belong to.
// The walk starts this far above H0, inside the first index.
const double walk_start_above_H0 = 1e-7;
// The walk's field value is taken this far higher for its lookup index.
const double index_nudge = 1e-7;
// A histogram value is taken this far higher when it is re-quantised down
// to the step of its range.
const double requantise_nudge = 1e-6;
// The first index of a range is that of its lower bound taken this far
// higher ...
const double above_bound = 1e-8;
// ... and the last index of a range (and of the map) that of its upper
// bound taken this far lower.
const double below_bound = 1e-9;

void append_entry(std::vector<map_entry> &H_map, int index, int histogram)
{
    H_map.push_back(map_entry{index, histogram});
    if (static_cast<int>(H_map.size()) > H_map_capacity)
        nrerror("!!! You must reduce increase D_Hn, the total number of pt must be <100001");
}

// The range j with Hn[j-1] <= h < Hn[j]; a bound belongs to the upper range.
int range_of(double h)
{
    for (int j = 1; j <= N_DH; j++)
        if (Hn[j - 1] <= h && h < Hn[j])
            return j;
    nrerror("!!! the walk of the H-index map left the H ranges");
}

// The last histogram whose value does not exceed h; the search stops at the
// last histogram.
int histogram_at(const double *H_histogram, int count, double h)
{
    int k = 0;
    while (k <= count && !(H_histogram[k] > h))
        k++;
    return k > 0 ? k - 1 : 0;
}

} // namespace

void compute_offsets(int cst[100])
{
    for (int j = 1; j <= N_DH; j++) {
        cst[j] = -static_cast<int>((Hn[0] + above_bound) / D_Hn[1]);
        for (int i = 1; i <= j - 1; i++)
            cst[j] += static_cast<int>((Hn[i] - below_bound) / D_Hn[i]) -
                      static_cast<int>((Hn[i] + above_bound) / D_Hn[i + 1]) + 1;
    }
}

void build_h_map(double *H_histogram, int count, const int cst[100], std::vector<map_entry> &H_map)
{
    H_map.clear();
    // The index the walk expects next, and the histogram of the entry before.
    int next_index = 0;
    int previous = -1;
    double h = H0 + walk_start_above_H0;
    while (H_max > h) {
        int j = range_of(h);
        int index = static_cast<int>((h + index_nudge) / D_Hn[j]) + cst[j];
        int k = histogram_at(H_histogram, count, h);
        if (k > previous) {
            double v = H_histogram[k];
            H_histogram[k] = static_cast<int>((v + requantise_nudge) / D_Hn[j]) * D_Hn[j];
        }
        // An index that the walk stepped over gets the histogram of the entry
        // before it, whose value lies below all of its field values.
        while (next_index < index)
            append_entry(H_map, next_index++, previous < 0 ? 0 : previous);
        append_entry(H_map, index, k);
        next_index = index + 1;
        previous = k;
        h = h + D_Hn[j];
        if (h > Hn[j])
            h = Hn[j];
    }
    // The index of the field values just below H_max closes the map.
    int last = static_cast<int>((H_max - below_bound) / D_Hn[N_DH]) + cst[N_DH];
    while (next_index <= last)
        append_entry(H_map, next_index++, previous < 0 ? 0 : previous);
}
