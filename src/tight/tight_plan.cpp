// The tight plan.  Every lookup index of the generated code serves the field
// values from its lowest one up to the lowest one of the next index; the
// histogram named by an index lies at or below its lowest field value, so
// its envelope covers g1 there (g1 falls as H grows, for every x <= 1).  A
// sampler at the field value h that uses histogram k accepts with the
// probability integral(h) / (Nd_poi * a_k), which is smallest at the top of
// the field values that k serves.  The histograms are therefore chosen
// greedily, index by index: each next histogram starts at the last index up
// to which the envelope of the one before still keeps the acceptance of the
// loss.  The range steps are fine enough that one histogram spans at least
// two indices, and coarse enough that the map stays within its limit.
#include "tight/tight.h"
#include "tight/area_walks.h"
#include "format/lookup_index.h"
#include "format/result_lines.h"
#include "ground/bin_count.h"
#include "format/capacities.h"
#include "format/density_integral.h"
#include "ground/run_state.h"
#include "plan_files/plan_files.h"
#include "runtime/fatal_error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using o1format::six_decimals;

namespace {

// The acceptance is kept with this relative margin, so that a reader who
// recomputes it from the written tables finds it kept too.
const double acceptance_margin = 1e-9;
// The share of the loss, in the logarithm of 1 + loss, that the envelope of
// the largest field value may take.
const double envelope_share = 0.75;
// The field value at which the bin count is judged (at least).
const double bin_count_reference = 1e6;
// Above it, with at least this many bins, the envelope's excess is the one
// it has at bin_count_reference plus what the rounding of the edges near
// x = 1 adds, and that grows with the bin count.
const int rounding_bins = 100;
// The margin by which the least excess that more bins could reach must
// exceed the allowed one before the count is given up at once.
const double rounding_margin = 0.9;
// Steps per smallest histogram spacing: at least least_steps; between
// coarsest_steps and finest_steps as the size of the result file suggests.
const double least_steps = 1.5;
const double coarsest_steps = 2.0;
const double finest_steps = 16.0;
// Sizes in bytes, for weighing the map against the histograms.
const double bytes_per_entry = 12.0;
const double bytes_per_edge = 23.0;

[[noreturn]] void map_too_large()
{
    throw fatal_error("!!! You must reduce increase D_Hn, the total number of pt must be <100001");
}

// The lookup indices as the generated code computes them: range j holds the
// field values from bottom(j) up to below top(j), and a field value h in it
// has the index cst[j] + (int)(h / D_Hn[j]).
struct index_layout {
    int cst[100];
    int first[100];
    int last[100];
    double top; // the end of the field values served
};

double range_bottom(int j)
{
    return j == 1 ? H0 : Hn[j - 1];
}

double range_top(const index_layout &layout, int j)
{
    return j == N_DH ? layout.top : Hn[j];
}

// H_max, or the bound that the lookup code tests (H_max to six decimals)
// when that lies above it.
double served_top()
{
    double bound = six_decimals(H_max);
    return bound > H_max ? bound : H_max;
}

// Range j as a line of the lookup code (its bound does not matter here).
o1format::lookup_line line_of(const index_layout &layout, int j)
{
    return o1format::lookup_line{range_top(layout, j), layout.cst[j], D_Hn[j]};
}

int index_in(const index_layout &layout, int j, double h)
{
    return o1format::index_in_line(line_of(layout, j), h);
}

// Offsets that make the indices run 0, 1, 2, ... from H0 on, every range
// starting right after the last index of the range below it.  Returns the
// number of indices (more than the map's limit when it stops early).
long long lay_out_indices(index_layout &layout)
{
    layout.top = served_top();
    long long next = 0;
    for (int j = 1; j <= N_DH; j++) {
        double bottom = range_bottom(j);
        double below_top = std::nextafter(range_top(layout, j), bottom);
        if (!(below_top / D_Hn[j] < 1e9) || next > H_map_capacity)
            return H_map_capacity + 1LL;
        layout.first[j] = static_cast<int>(next);
        layout.cst[j] = static_cast<int>(next) - static_cast<int>(bottom / D_Hn[j]);
        layout.last[j] = index_in(layout, j, below_top);
        next = layout.last[j] + 1LL;
    }
    return next;
}

// The lowest field value whose index is m, for m in range j.
double lowest_of_index(const index_layout &layout, int j, int m)
{
    double bottom = range_bottom(j);
    if (m == layout.first[j])
        return bottom;
    double t = o1format::lowest_of_index(line_of(layout, j), m);
    return t < bottom ? bottom : t;
}

// The largest six-decimal number at or below v (v >= 0).
double six_decimals_at_or_below(double v)
{
    double c = six_decimals(v);
    if (c > v)
        c = six_decimals(v - 1e-6);
    if (c > v)
        throw fatal_error("!!! --tight: no six-decimal field value below a lookup index");
    return c;
}

// d log(1/integral) / dH at h: 1/h - 2/(exp(2h) - 1), which falls from 1 at
// h = 0; 1 is used near 0, where the difference loses its digits.
double log_slope(double h)
{
    if (h < 1e-3)
        return 1.0;
    return 1.0 / h - 2.0 / std::expm1(2.0 * h);
}

// `target` rounded down to two significant digits, as six decimals.
double round_step(double target)
{
    double unit = std::pow(10.0, std::floor(std::log10(target)) - 1.0);
    double digits = std::floor(target / unit);
    double step = six_decimals(digits * unit);
    if (step > target)
        step = six_decimals((digits - 1.0) * unit);
    if (!(step > 0.0))
        throw fatal_error("!!! --tight: the H steps would be below 0.000001; increase the losses");
    return step;
}

void set_steps(double log_rho, double k)
{
    for (int j = 1; j <= N_DH; j++)
        D_Hn[j] = round_step(log_rho / (log_slope(range_bottom(j)) * k));
}

planning_texts write_plan(const double *H_histogram, int count, const index_layout &layout,
                          const std::vector<map_entry> &H_map)
{
    plan_writer files;
    files.write_numbers(H_histogram, count);
    files.write_lookup_code(layout.cst);
    return files.finish(H_map);
}

} // namespace

// Whether no count of bins from n on can keep the excess within `allowed`
// at the field value `reference`, where n bins give `excess`.  The excess
// is taken as E + r: E, the excess at bin_count_reference, falls at least as
// 1/n, and r, the rest, which the rounding of the narrow bins next to x = 1
// makes, grows as n; their sum is then at least 2 sqrt(E r) (at the count
// where they are equal), or its value at n when that count lies below n.
bool rounding_keeps_the_excess_above(double reference, int n, double excess, double allowed)
{
    if (!(reference > bin_count_reference) || n < rounding_bins)
        return false;
    double ideal = tight_excess(bin_count_reference, n);
    double rounding = excess - ideal;
    if (!(rounding > 0.0))
        return false;
    double least = rounding >= ideal ? excess : 2.0 * std::sqrt(ideal * rounding);
    return rounding_margin * least > allowed - 1.0;
}

int tight_nd_poi(double ratio, double h_max)
{
    int n = nd_poi_from_factor(ratio);
    double losses = (ratio - 1.0) * 2.0;
    double reference = h_max > bin_count_reference ? h_max : bin_count_reference;
    double allowed = std::pow(1.0 + losses, envelope_share);
    double excess = tight_excess(reference, n);
    // Where more bins only make the bins near x = 1 narrower, the search
    // would climb to the count at which they can no longer be told apart.
    if (!(1.0 + excess <= allowed) && rounding_keeps_the_excess_above(reference, n, excess, allowed))
        too_narrow_bins(reference);
    while (!(1.0 + excess <= allowed)) {
        if (n >= H_map_capacity)
            throw fatal_error("!!! --tight: no number of bins keeps the losses up to H_max; decrease H_max");
        n = n + 1;
        excess = tight_excess(reference, n);
    }
    return n;
}

void tight_range_table(double losses)
{
    double loss = losses / 100.0;
    int n = tight_nd_poi(six_decimals(1.0 + 0.5 * loss), six_decimals(H_max));
    double top = served_top();
    // The smallest ratio of the integrals of neighbouring histograms that
    // the loss leaves next to the envelope of the largest field value.
    double log_rho = std::log((1.0 + loss) / (1.0 + tight_excess(top, n)));
    if (!(log_rho > 0.0))
        throw fatal_error("!!! --tight: the envelopes alone take the whole loss; increase the losses or decrease H_max");

    // Indices needed for one step per smallest histogram spacing, and the
    // number of histograms, to weigh a finer map against fewer histograms.
    double entries = 0.0;
    for (int j = 1; j <= N_DH; j++) {
        double upper = j == N_DH ? top : Hn[j];
        entries += (upper - range_bottom(j)) * log_slope(range_bottom(j)) / log_rho;
    }
    double histograms = (std::log(o1format::density_integral(H0)) - std::log(o1format::density_integral(top))) / log_rho + 1.0;
    double k = std::sqrt(histograms * (n + 2) * bytes_per_edge / (2.0 * entries * bytes_per_entry));
    if (k < coarsest_steps)
        k = coarsest_steps;
    if (k > finest_steps)
        k = finest_steps;
    if (k * entries > 0.95 * H_map_capacity)
        k = 0.95 * H_map_capacity / entries;
    for (;;) {
        if (k < least_steps)
            map_too_large();
        set_steps(log_rho, k);
        index_layout layout;
        if (lay_out_indices(layout) <= H_map_capacity)
            return;
        k = k * 0.95;
    }
}

plan_made tight_planning(double *H_histogram, int capacity)
{
    double loss = (factor - 1.0) * 2.0;
    int n = tight_nd_poi(six_decimals(factor), six_decimals(H_max));
    index_layout layout;
    long long total = lay_out_indices(layout);
    if (total > H_map_capacity)
        map_too_large();
    int last = static_cast<int>(total);
    std::vector<double> lowest(static_cast<std::size_t>(last) + 1);
    for (int j = 1; j <= N_DH; j++)
        for (int m = layout.first[j]; m <= layout.last[j]; m++)
            lowest[m] = lowest_of_index(layout, j, m);
    lowest[last] = layout.top;

    std::vector<int> owner(static_cast<std::size_t>(last));
    std::vector<double> x(static_cast<std::size_t>(n) + 1);
    // Each histogram's field value waits for the envelope before it: the
    // threads of the run walk the areas of each envelope together.
    walk_team team(walk_team_size(n));
    int count = 0;
    int m = 0;
    double value = six_decimals_at_or_below(lowest[0]);
    for (;;) {
        H_histogram[count] = value;
        double needed = n * tight_envelope(value, n, x.data(), &team) * (1.0 + acceptance_margin);
        int next = m + 1;
        if (!(o1format::density_integral(lowest[next]) * (1.0 + loss) >= needed))
            throw fatal_error("!!! --tight: the H steps are too coarse to keep the losses");
        while (next < last && o1format::density_integral(lowest[next + 1]) * (1.0 + loss) >= needed)
            next++;
        for (int i = m; i < next; i++)
            owner[i] = count;
        if (next == last)
            break;
        if (count + 1 >= capacity || count + 1 >= N_histogram_MAX)
            throw fatal_error("!!! Too many histograms: increase the losses or decrease H_max");
        count = count + 1;
        m = next;
        value = six_decimals_at_or_below(lowest[m]);
        if (count % 10 == 0)
            std::printf("count=%d, H_result=%f\n", count, value);
    }

    plan_made made;
    made.count = count;
    made.H_map.reserve(owner.size());
    for (int i = 0; i < last; i++)
        made.H_map.push_back(map_entry{i, owner[i]});
    made.files = write_plan(H_histogram, count, layout, made.H_map);
    return made;
}

int tight_bin_count(double ratio, double h_max)
{
    return tight_nd_poi(six_decimals(ratio), six_decimals(h_max));
}

double tight_size_estimate(const double *H_histogram, int count, int map_size)
{
    int Nd_poi = tight_bin_count(factor, H_max);
    std::printf("the number of pts for each histogram is %d\n", Nd_poi);
    // The head as phase two will write it from temp2.tmp's six decimals,
    // temp1.tmp as written, and the line of the last histogram's number.
    double loss = (o1format::six_decimals(factor) - 1.0) * 200.0;
    double bytes = static_cast<double>(o1format::result_head(o1format::six_decimals(H0), o1format::six_decimals(H_max),
                                                             loss, Nd_poi, count, map_size + 5)
                                           .size());
    bytes += static_cast<double>(plan_text_size());
    bytes += std::snprintf(nullptr, 0, "%d\n", count);
    for (int k = 0; k <= count; k++) {
        // The record line with the asked loss for the histogram's own, and
        // an area of as many digits as any.
        bytes += std::snprintf(nullptr, 0, o1format::record_line, k, H_histogram[k], Nd_poi, loss, 1.0) + 1;
        // Every edge takes 23 bytes with its line end, one more when it is
        // negative: x[0] = -1, and of the others about the share of the area
        // of g1 that lies below x = 0, 1 / (1 + exp(H)).
        double negative = 1.0 + Nd_poi / (1.0 + std::exp(H_histogram[k]));
        bytes += (Nd_poi + 1.0) * bytes_per_edge + negative;
    }
    return bytes / 1000000.0;
}
