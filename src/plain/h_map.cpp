// The H-index map of the plain plan: the offsets of the lookup indices of
// the H ranges, and the walk that pairs every lookup index with the
// histogram to use, mended where the printed lookup code reads it otherwise.
#include "plain/plan.h"
#include "format/capacities.h"
#include "format/lookup_index.h"
#include "plan_files/plan_files.h"
#include "runtime/fatal_error.h"

#include <cmath>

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
// The walk's last index is that of H_max taken this far lower.
const double below_bound = 1e-9;

void append_entry(std::vector<map_entry> &H_map, int index, int histogram)
{
    H_map.push_back(map_entry{index, histogram});
    if (static_cast<int>(H_map.size()) > o1format::H_map_capacity)
        map_too_large();
}

// The range j with Hn[j-1] <= h < Hn[j]; a bound belongs to the upper range.
int range_of(const range_table &r, double h)
{
    for (int j = 1; j <= r.N_DH; j++)
        if (r.Hn[j - 1] <= h && h < r.Hn[j])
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

// The lookup line of range j as the code prints it, with the offset cst.
o1format::lookup_line printed_line(const plan_values &v, int j, int cst)
{
    return o1format::as_printed(o1format::lookup_line{line_top(v.ranges, j, v.H_max), cst, v.ranges.D_Hn[j]});
}

// The walk from H0 to H_max in the steps of the ranges, one entry per step;
// an index that it steps over gets the histogram of the entry before.  Its
// indices and histograms are those of every plan whose offsets and steps the
// printed code shares; mend_map keeps them where they serve.
void walk(const plan_values &v, double *H_histogram, int count, const int cst[100], std::vector<map_entry> &H_map)
{
    const range_table &r = v.ranges;
    H_map.clear();
    // The index the walk expects next, and the histogram of the entry before.
    int next_index = 0;
    int previous = -1;
    double h = v.H0 + walk_start_above_H0;
    while (v.H_max > h) {
        int j = range_of(r, h);
        int index = static_cast<int>((h + index_nudge) / r.D_Hn[j]) + cst[j];
        int k = histogram_at(H_histogram, count, h);
        if (k > previous) {
            double value = H_histogram[k];
            H_histogram[k] = static_cast<int>((value + requantise_nudge) / r.D_Hn[j]) * r.D_Hn[j];
        }
        while (next_index < index)
            append_entry(H_map, next_index++, previous < 0 ? 0 : previous);
        append_entry(H_map, index, k);
        next_index = index + 1;
        previous = k;
        h = h + r.D_Hn[j];
        if (h > r.Hn[j])
            h = r.Hn[j];
    }
    // The index of the field values just below H_max closes the map.
    int last = static_cast<int>((v.H_max - below_bound) / r.D_Hn[r.N_DH]) + cst[r.N_DH];
    while (next_index <= last)
        append_entry(H_map, next_index++, previous < 0 ? 0 : previous);
}

// The map as the printed code reads it: one pair for every index m from 0
// (at the H0 of the title) to that of the double below the last printed
// bound, in order, naming a histogram (as temp2.tmp prints its value) at or
// below the lowest field value of m.  The walk's pair for m is kept where it
// does so; elsewhere (an index the walk missed or named twice, a histogram
// above the index, an index past the last) m gets the last histogram at or
// below its lowest field value.
void mend_map(const plan_values &v, const std::vector<map_entry> &walked, const std::vector<double> &printed,
              const int cst[100], std::vector<map_entry> &H_map)
{
    std::vector<o1format::lookup_line> lines;
    std::vector<int> last_of_line;
    double bottom = o1format::six_decimals(v.H0);
    std::vector<double> bottom_of_line;
    for (int j = 1; j <= v.ranges.N_DH; j++) {
        lines.push_back(printed_line(v, j, cst[j]));
        bottom_of_line.push_back(bottom);
        last_of_line.push_back(o1format::index_in_line(lines.back(), std::nextafter(lines.back().bound, bottom)));
        bottom = lines.back().bound;
    }
    int last = last_of_line.back();
    if (last < 0 || last >= o1format::H_map_capacity)
        map_too_large();
    std::vector<int> walk_histogram(static_cast<std::size_t>(last) + 1, -1);
    for (const map_entry &e : walked)
        if (e.index >= 0 && e.index <= last && walk_histogram[static_cast<std::size_t>(e.index)] < 0)
            walk_histogram[static_cast<std::size_t>(e.index)] = e.histogram;

    H_map.clear();
    const int histograms = static_cast<int>(printed.size());
    std::size_t j = 0;
    int below = 0; // the last histogram at or below the lowest field value so far
    for (int m = 0; m <= last; m++) {
        while (m > last_of_line[j])
            j++;
        double low = o1format::lowest_served(lines[j], bottom_of_line[j], m);
        while (below + 1 < histograms && printed[static_cast<std::size_t>(below) + 1] <= low)
            below++;
        int k = walk_histogram[static_cast<std::size_t>(m)];
        if (k < 0 || k >= histograms || !(printed[static_cast<std::size_t>(k)] <= low + o1format::served_margin))
            k = below;
        if (!(printed[static_cast<std::size_t>(k)] <= low + o1format::served_margin))
            nrerror("!!! no histogram lies at or below the field values of a lookup index");
        append_entry(H_map, m, k);
    }
}

} // namespace

void compute_offsets(const plan_values &v, int cst[100])
{
    // The code serves H from the H0 of the title; each range's indices start
    // right after the last index of the range below it.
    double bottom = o1format::six_decimals(v.H0);
    int next = 0;
    for (int j = 1; j <= v.ranges.N_DH; j++) {
        o1format::lookup_line line = printed_line(v, j, 0);
        cst[j] = next - static_cast<int>(bottom / line.step);
        line.cst = cst[j];
        next = o1format::index_in_line(line, std::nextafter(line.bound, bottom)) + 1;
        bottom = line.bound;
    }
}

void build_h_map(const plan_values &v, double *H_histogram, int count, const int cst[100],
                 std::vector<map_entry> &H_map)
{
    // The histogram values as temp2.tmp holds them, before the walk
    // re-quantises them in memory.
    std::vector<double> printed(static_cast<std::size_t>(count) + 1);
    for (int k = 0; k <= count; k++)
        printed[static_cast<std::size_t>(k)] = o1format::six_decimals(H_histogram[k]);
    std::vector<map_entry> walked;
    walked.reserve(H_map.capacity());
    walk(v, H_histogram, count, cst, walked);
    mend_map(v, walked, printed, cst, H_map);
}
