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

// The lowest field value of range j of the plan v: H0 for the first.
double range_bottom(const plan_values &v, int j)
{
    return j == 1 ? v.H0 : v.ranges.Hn[j - 1];
}

// H_max, or the bound that the lookup code tests (H_max to six decimals)
// when that lies above it.
double served_top(double h_max)
{
    double bound = six_decimals(h_max);
    return bound > h_max ? bound : h_max;
}

// The lookup indices of the plan v as the generated code computes them:
// range j holds the field values from its bottom up to below its top, and a
// field value h in it has the index cst[j] + (int)(h / D_Hn[j]).
struct index_layout {
    const plan_values *v;
    int cst[100];
    int first[100];
    int last[100];
    double top; // the end of the field values served

    double bottom_of(int j) const { return range_bottom(*v, j); }
    double top_of(int j) const { return j == v->ranges.N_DH ? top : v->ranges.Hn[j]; }
    // Range j as a line of the lookup code.
    o1format::lookup_line range_line(int j) const
    {
        return o1format::lookup_line{top_of(j), cst[j], v->ranges.D_Hn[j]};
    }
};

// Offsets that make the indices of the plan v run 0, 1, 2, ... from H0 on,
// every range starting right after the last index of the range below it.
// Returns the number of indices (more than the map's limit when it stops
// early).
long long lay_out_indices(const plan_values &v, index_layout &layout)
{
    layout.v = &v;
    layout.top = served_top(v.H_max);
    long long next = 0;
    for (int j = 1; j <= v.ranges.N_DH; j++) {
        double bottom = layout.bottom_of(j);
        double below_top = std::nextafter(layout.top_of(j), bottom);
        if (!(below_top / v.ranges.D_Hn[j] < 1e9) || next > o1format::H_map_capacity)
            return o1format::H_map_capacity + 1LL;
        layout.first[j] = static_cast<int>(next);
        layout.cst[j] = static_cast<int>(next) - static_cast<int>(bottom / v.ranges.D_Hn[j]);
        layout.last[j] = o1format::index_in_line(layout.range_line(j), below_top);
        next = layout.last[j] + 1LL;
    }
    return next;
}

// The largest six-decimal number at or below v (v >= 0).
double six_decimals_at_or_below(double v)
{
    double c = six_decimals(v);
    if (c > v)
        c = six_decimals(v - 1e-6);
    if (c > v)
        nrerror("!!! --tight: no six-decimal field value below a lookup index");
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
        nrerror("!!! --tight: the H steps would be below 0.000001; increase the losses");
    return step;
}

void set_steps(plan_values &v, double log_rho, double k)
{
    for (int j = 1; j <= v.ranges.N_DH; j++)
        v.ranges.D_Hn[j] = round_step(log_rho / (log_slope(range_bottom(v, j)) * k));
}

// The guess of each next envelope's area from the ones before: the ratio of
// walked to least area on the line through the last two envelopes' ratios
// against H, give or take four times how far the last guess missed.  The
// ratio changes slowly and smoothly along the chain, so the guess saves
// the search most of its first rounds.
class area_trend {
public:
    // The guess for the envelope at h, or none yet.
    const area_guess *at(double h)
    {
        if (!(h_ > h_before_) || !std::isfinite(missed_))
            return nullptr;
        guess_.ratio = ratio_ + (ratio_ - ratio_before_) * ((h - h_) / (h_ - h_before_));
        guess_.spread = 4.0 * missed_;
        return &guess_;
    }

    // The envelope at h came out with the ratio `ratio`; `guessed` is what
    // at(h) returned for it.
    void add(double h, double ratio, const area_guess *guessed)
    {
        if (guessed != nullptr)
            missed_ = std::fabs(ratio - guessed->ratio);
        else if (h_ > h_before_)
            missed_ = std::fabs(ratio - ratio_);
        h_before_ = h_;
        ratio_before_ = ratio_;
        h_ = h;
        ratio_ = ratio;
    }

private:
    double h_before_ = NAN;
    double ratio_before_ = NAN;
    double h_ = NAN;
    double ratio_ = NAN;
    double missed_ = NAN;
    area_guess guess_{NAN, NAN};
};

planning_texts write_plan(const plan_values &v, const double *H_histogram, int count, const index_layout &layout,
                          const std::vector<map_entry> &H_map)
{
    plan_writer files;
    files.write_numbers(v, H_histogram, count);
    files.write_lookup_code(v, layout.cst);
    return files.finish(H_map);
}

} // namespace

namespace {

// What the rounding near x = 1 does to the excess of n bins at the field
// value `reference`, where they give `excess`.  The excess is taken as
// E + r: E, the excess at bin_count_reference, falls at least as 1/n, and r,
// the rest, which the rounding of the narrow bins next to x = 1 makes, grows
// as n.  Their sum is then at least 2 sqrt(E r), at the count where they are
// equal (`turn`), or its value at n when that count lies below n.
struct rounding_model {
    bool applies = false; // above bin_count_reference, rounding_bins or more, r > 0
    double least = 0.0;
    double turn = 0.0;
};

rounding_model rounding_at(double reference, int n, double excess)
{
    rounding_model m;
    if (!(reference > bin_count_reference) || n < rounding_bins)
        return m;
    double ideal = tight_excess(bin_count_reference, n);
    double rounding = excess - ideal;
    if (!(rounding > 0.0))
        return m;
    m.applies = true;
    m.least = rounding >= ideal ? excess : 2.0 * std::sqrt(ideal * rounding);
    m.turn = n * std::sqrt(ideal / rounding);
    return m;
}

// The bin count of the ratio and H_max as phase two reads them back.
int bins_for(double ratio, double h_max)
{
    int n = nd_poi_from_factor(ratio);
    double losses = (ratio - 1.0) * 2.0;
    double reference = h_max > bin_count_reference ? h_max : bin_count_reference;
    double allowed = std::pow(1.0 + losses, envelope_share);
    double excess = tight_excess(reference, n);
    if (1.0 + excess <= allowed)
        return n;
    // Where more bins only make the bins near x = 1 narrower, the search
    // would climb to the count at which they can no longer be told apart:
    // given up at once where even the least excess stays above the allowed
    // one, and on the way once the count has passed the turn and the excess
    // has grown past where it started.
    rounding_model rounding = rounding_at(reference, n, excess);
    if (rounding.applies && rounding_margin * rounding.least > allowed - 1.0)
        too_narrow_bins(reference);
    double first = excess;
    while (!(1.0 + excess <= allowed)) {
        if (n >= o1format::H_map_capacity)
            nrerror("!!! --tight: no number of bins keeps the losses up to H_max; decrease H_max");
        n = n + 1;
        excess = tight_excess(reference, n);
        if (rounding.applies && n > rounding.turn && excess > first)
            too_narrow_bins(reference);
    }
    return n;
}

} // namespace

int tight_bin_count(double ratio, double h_max)
{
    // A count beyond the most bins would be refused whatever the envelopes
    // gave; none is built for it.
    int start = nd_poi_from_factor(six_decimals(ratio));
    if (start > o1format::largest_Nd_poi)
        return start;
    return bins_for(six_decimals(ratio), six_decimals(h_max));
}

range_table tight_range_steps(double h0, double h_max, double losses, const range_table &bounds)
{
    plan_values v;
    v.H0 = h0;
    v.H_max = h_max;
    v.ranges = bounds;
    double loss = losses / 100.0;
    int n = tight_bin_count(1.0 + 0.5 * loss, h_max);
    double top = served_top(h_max);
    // The smallest ratio of the integrals of neighbouring histograms that
    // the loss leaves next to the envelope of the largest field value.
    double log_rho = std::log((1.0 + loss) / (1.0 + tight_excess(top, n)));
    if (!(log_rho > 0.0))
        nrerror("!!! --tight: the envelopes alone take the whole loss; increase the losses or decrease H_max");

    // Indices needed for one step per smallest histogram spacing, and the
    // number of histograms, to weigh a finer map against fewer histograms.
    double entries = 0.0;
    for (int j = 1; j <= v.ranges.N_DH; j++) {
        double upper = j == v.ranges.N_DH ? top : v.ranges.Hn[j];
        entries += (upper - range_bottom(v, j)) * log_slope(range_bottom(v, j)) / log_rho;
    }
    double histograms =
        (std::log(o1format::density_integral(h0)) - std::log(o1format::density_integral(top))) / log_rho + 1.0;
    double k = std::sqrt(histograms * (n + 2) * bytes_per_edge / (2.0 * entries * bytes_per_entry));
    if (k < coarsest_steps)
        k = coarsest_steps;
    if (k > finest_steps)
        k = finest_steps;
    if (k * entries > 0.95 * o1format::H_map_capacity)
        k = 0.95 * o1format::H_map_capacity / entries;
    for (;;) {
        if (k < least_steps)
            map_too_large();
        set_steps(v, log_rho, k);
        index_layout layout;
        if (lay_out_indices(v, layout) <= o1format::H_map_capacity)
            return v.ranges;
        k = k * 0.95;
    }
}

plan_made tight_planning(const plan_values &v, double *H_histogram, int capacity)
{
    double loss = (v.ratio - 1.0) * 2.0;
    int n = tight_bin_count(v.ratio, v.H_max);
    index_layout layout;
    long long total = lay_out_indices(v, layout);
    if (total > o1format::H_map_capacity)
        map_too_large();
    int last = static_cast<int>(total);
    std::vector<double> lowest(static_cast<std::size_t>(last) + 1);
    for (int j = 1; j <= v.ranges.N_DH; j++)
        for (int m = layout.first[j]; m <= layout.last[j]; m++)
            lowest[m] = o1format::lowest_served(layout.range_line(j), layout.bottom_of(j), m);
    lowest[last] = layout.top;

    std::vector<int> owner(static_cast<std::size_t>(last));
    std::vector<double> x(static_cast<std::size_t>(n) + 1);
    // Each histogram's field value waits for the envelope before it: the
    // threads of the run walk the areas of each envelope together.
    walk_team team(walk_team_size(n));
    plan_made made;
    int count = 0;
    int m = 0;
    double value = six_decimals_at_or_below(lowest[0]);
    area_trend trend;
    for (;;) {
        H_histogram[count] = value;
        const area_guess *guess = trend.at(value);
        tight_areas areas = tight_envelope_areas(value, n, x.data(), &team, guess);
        trend.add(value, areas.walked / (o1format::density_integral(value) / n), guess);
        made.envelopes.push_back(envelope_record{value, n, areas.walked});
        int next = tight_served_end(lowest.data(), m, last, loss, n * areas.area);
        for (int i = m; i < next; i++)
            owner[i] = count;
        if (next == last)
            break;
        if (count + 1 >= capacity || count + 1 >= o1format::N_histogram_MAX)
            nrerror("!!! Too many histograms: increase the losses or decrease H_max");
        count = count + 1;
        m = next;
        value = six_decimals_at_or_below(lowest[m]);
        if (count % 10 == 0)
            std::printf("count=%d, H_result=%f\n", count, value);
    }

    made.count = count;
    made.H_map.reserve(owner.size());
    for (int i = 0; i < last; i++)
        made.H_map.push_back(map_entry{i, owner[i]});
    made.files = write_plan(v, H_histogram, count, layout, made.H_map);
    return made;
}

int tight_served_end(const double lowest[], int m, int last, double loss, double area_times_bins)
{
    double needed = area_times_bins * (1.0 + acceptance_margin);
    int next = m + 1;
    if (!(o1format::density_integral(lowest[next]) * (1.0 + loss) >= needed))
        nrerror("!!! --tight: the H steps are too coarse to keep the losses");
    while (next < last && o1format::density_integral(lowest[next + 1]) * (1.0 + loss) >= needed)
        next++;
    return next;
}

double tight_size_estimate(const plan_values &v, const double *H_histogram, const plan_made &made, int Nd_poi)
{
    int count = made.count;
    int map_size = static_cast<int>(made.H_map.size());
    std::printf("the number of pts for each histogram is %d\n", Nd_poi);
    // The head as phase two will write it from temp2.tmp's six decimals,
    // temp1.tmp as written, and the line of the last histogram's number.
    double loss = (o1format::six_decimals(v.ratio) - 1.0) * 200.0;
    double bytes = static_cast<double>(o1format::result_head(o1format::six_decimals(v.H0),
                                                             o1format::six_decimals(v.H_max), loss, Nd_poi, count,
                                                             map_size + 5)
                                           .size());
    bytes += static_cast<double>(made.files.text.size());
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
