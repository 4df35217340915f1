// The checks of a result file that need more than one line: the sizes
// agree, the H ranges of the lookup code follow each other, every lookup
// index that a field value in [H0, H_max[ reaches has one map pair naming a
// histogram at or below its field values, and every envelope gives the
// loss of its record and covers the density at every H it serves, with an
// acceptance that lets a draw end.
#include "loader.h"
#include "format/density_integral.h"
#include "format/lookup_index.h"

#include <algorithm>
#include <limits>

namespace o1tables::loader {

namespace {

// The map's check meets the builder's mending of the map (the planning's
// mend_map) here: both start the lookup indices at the H0 of the title as
// printed, take the lowest field value of an index from
// o1format::lowest_served, and let a histogram lie up to
// o1format::served_margin above it (the cover of the density there is
// checked on its own, in check_envelopes).
constexpr double field_tolerance = o1format::served_margin;

// The envelope's area over the integral, n * a / I(H), against 1 + loss /
// 100 from the record.  The record's area has 17 digits and its H is the
// value the program built the envelope at, so the two differ by
//  - the integral the program divided by: a Romberg estimate that stops
//    once its own error estimate is below 1e-6 of it, and whose true error
//    may pass that a little (up to 1.1e-6 in the tables of the test suite):
//    twice the stop's tolerance bounds it.  The closed form of a --tight
//    file, and 2 at H = 0, are exact, but the file does not say which kind
//    it is, so the plain bound holds for both;
//  - the loss's six decimals of a percent: half a unit is 5e-9 of the
//    ratio, which is at least 1;
//  - the rounding of the two quotients, a few units of 1e-16.
// A change of an area or a loss by 2e-6 of it or more shows.
constexpr double integral_tolerance = 2e-6;
constexpr double loss_print_tolerance = 5e-9;
constexpr double rounding_tolerance = 1e-14;
constexpr double area_tolerance = integral_tolerance + loss_print_tolerance + rounding_tolerance;

// The least share of proposals accepted at any H.
constexpr double min_acceptance = 1e-3;


// The lookup indices that field values in [H0, H_max[ reach: for index
// lowest + m, its field values [low[m], high[m][.
struct index_reach {
    long long lowest = 0;
    std::vector<double> low, high;
    std::vector<char> reached;
    std::size_t span() const { return low.size(); }
};

// The sizes of lines 5 to 7 and 10 against each other and the map.
void check_sizes(const layout &L, fault_list &f)
{
    const table &t = L.t;
    if (t.N_H_max != t.map_size + 5)
        f.add(n_h_max_line, "N_H_max is " + std::to_string(t.N_H_max) + ", the map has " +
                                std::to_string(t.map_size) + " pairs: expected " + std::to_string(t.map_size + 5));
    if (L.param_Nd_poi != t.Nd_poi || L.param_N_hist != L.define_N_histogram || L.param_N_O_m != t.N_H_max)
        f.add(fortran_sizes_line, "the FORTRAN sizes differ from the C sizes of lines " + std::to_string(nd_poi_line) +
                                      " to " + std::to_string(n_h_max_line));
}

// H0 and the ranges' bounds increase to H_max, with positive steps.
bool check_ranges(const layout &L, fault_list &f)
{
    const table &t = L.t;
    bool ok = true;
    if (!(t.H0 >= 0.0)) {
        f.add(title_line, "H0 " + show6(t.H0) + " is negative: the lookup code does not serve negative field values");
        ok = false;
    }
    if (!(t.H0 < t.H_max)) {
        f.add(title_line, "H0 " + show6(t.H0) + " is not below H_max " + show6(t.H_max));
        ok = false;
    }
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        const lookup_range &g = t.ranges[j];
        double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
        if (!(g.step > 0.0)) {
            f.add(L.range_lines[j], "the step " + show6(g.step) + " is not positive");
            ok = false;
        }
        if (!(g.bound > low)) {
            f.add(L.range_lines[j], "the bound " + show6(g.bound) + " is not above " + show6(low));
            ok = false;
        }
    }
    if (t.ranges.back().bound != t.H_max) {
        f.add(L.range_lines.back(), "the last bound " + show6(t.ranges.back().bound) + " is not H_max " +
                                        show6(t.H_max) + " of line " + std::to_string(title_line));
        ok = false;
    }
    if (L.else_H_max != t.H_max)
        f.add(L.else_line, "the lookup code refuses H from " + show6(L.else_H_max) + ", line " +
                               std::to_string(title_line) + " gives H_max " + show6(t.H_max));
    return ok;
}

// The lookup indices of the ranges, range by range, and their field values;
// false (with a fault) when they cannot be those of a map of this size.
bool reach_indices(const layout &L, fault_list &f, index_reach &reach)
{
    const table &t = L.t;
    // The first and last index of each range, from its lowest field value
    // and from the double below its bound.
    struct indices {
        long long first, last;
    };
    std::vector<indices> reached;
    long long total = 0;
    long long lowest = std::numeric_limits<long long>::max();
    long long highest = std::numeric_limits<long long>::min();
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        const o1format::lookup_line line = o1format::line_of(t.ranges[j]);
        double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
        double top = std::nextafter(line.bound, 0.0);
        if (!(top / line.step + std::fabs(static_cast<double>(line.cst)) < 2147483647.0)) {
            f.add(L.range_lines[j], "the lookup indices of this range pass the 32-bit range");
            return false;
        }
        indices m{o1format::index_in_line(line, low), o1format::index_in_line(line, top)};
        reached.push_back(m);
        total += m.last - m.first + 1;
        lowest = std::min(lowest, m.first);
        highest = std::max(highest, m.last);
    }
    // A little slack over the map's size, so that the checks below name the
    // indices a map misses; a file far beyond it is refused here, before
    // memory is taken for the indices.
    const long long slack = 1000;
    if (total > static_cast<long long>(t.map_size) + slack || highest - lowest + 1 > total + slack) {
        f.add(L.map_size_line, "the lookup code gives " + std::to_string(total) + " lookup indices from " +
                                   std::to_string(lowest) + " to " + std::to_string(highest) + ", the map has " +
                                   std::to_string(t.map_size) + " pairs");
        return false;
    }
    const std::size_t span = static_cast<std::size_t>(highest - lowest + 1);
    reach.lowest = lowest;
    reach.low.assign(span, std::numeric_limits<double>::infinity());
    reach.high.assign(span, -std::numeric_limits<double>::infinity());
    reach.reached.assign(span, 0);
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        const o1format::lookup_line line = o1format::line_of(t.ranges[j]);
        double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
        for (long long i = reached[j].first; i <= reached[j].last; i++) {
            std::size_t m = static_cast<std::size_t>(i - lowest);
            double lo = o1format::lowest_served(line, low, static_cast<int>(i));
            double hi = std::min(line.bound, o1format::lowest_of_index(line, static_cast<int>(i + 1)));
            reach.low[m] = std::min(reach.low[m], lo);
            reach.high[m] = std::max(reach.high[m], hi);
            reach.reached[m] = 1;
        }
    }
    return true;
}

// The map: one pair per reached index, naming a histogram at or below it.
void check_map(layout &L, fault_list &f, const index_reach &reach)
{
    table &t = L.t;
    const std::size_t span = reach.span();
    t.first_index = static_cast<int>(reach.lowest);
    t.histogram_of.assign(span, -1);
    std::vector<int> pair_line(span, 0);
    for (const map_pair &p : L.pairs) {
        long long m = static_cast<long long>(p.index) - reach.lowest;
        if (m < 0 || m >= static_cast<long long>(span) || !reach.reached[static_cast<std::size_t>(m)]) {
            f.add(p.line, "the map pair names the lookup index " + std::to_string(p.index) +
                              ", which no H in [H0, H_max[ reaches");
            continue;
        }
        std::size_t mm = static_cast<std::size_t>(m);
        if (pair_line[mm] != 0) {
            f.add(p.line, "a second map pair for the lookup index " + std::to_string(p.index) +
                              " (the first is on line " + std::to_string(pair_line[mm]) + ")");
            continue;
        }
        pair_line[mm] = p.line;
        if (p.histogram < 0 || p.histogram > t.N_histogram) {
            f.add(p.line, "the map pair names the histogram " + std::to_string(p.histogram) +
                              ", there are histograms 0 to " + std::to_string(t.N_histogram));
            continue;
        }
        t.histogram_of[mm] = p.histogram;
        double Hk = t.H_histogram[static_cast<std::size_t>(p.histogram)];
        if (Hk > reach.low[mm] + field_tolerance)
            f.add(p.line, "the lookup index " + std::to_string(p.index) + " serves H from " + show(reach.low[mm]) +
                              " but names the histogram " + std::to_string(p.histogram) + " at H=" + show6(Hk) +
                              ", above it");
    }
    // A reached index without a pair, named where its pair would stand.
    int previous_line = L.map_size_line;
    bool missing = false;
    for (std::size_t m = 0; m < span; m++) {
        if (pair_line[m] != 0) {
            previous_line = pair_line[m];
            continue;
        }
        if (!reach.reached[m])
            continue;
        missing = true;
        f.add(previous_line + 1, "missing map entry: no pair for the lookup index " +
                                     std::to_string(static_cast<long long>(m) + reach.lowest) + " (H from " +
                                     show(reach.low[m]) + " to " + show(reach.high[m]) + ")");
    }
    if (L.map_cut_short && !missing)
        f.add(L.map_size_line, "the map size is " + std::to_string(t.map_size) + ", but only " +
                                   std::to_string(L.pairs.size()) + " pairs follow");
}

// The field values each histogram serves, from the map.
void set_served(layout &L, const index_reach &reach)
{
    table &t = L.t;
    const std::size_t histograms = t.H_histogram.size();
    t.served_low.assign(histograms, std::numeric_limits<double>::infinity());
    t.served_high.assign(histograms, -std::numeric_limits<double>::infinity());
    for (std::size_t m = 0; m < reach.span(); m++) {
        int k = t.histogram_of[m];
        if (k < 0)
            continue;
        std::size_t kk = static_cast<std::size_t>(k);
        t.served_low[kk] = std::min(t.served_low[kk], reach.low[m]);
        t.served_high[kk] = std::max(t.served_high[kk], reach.high[m]);
    }
}

// Histogram k's envelope lies at or above the density at H on every bin;
// one fault for the first bin that it does not.
void check_cover(layout &L, fault_list &f, std::size_t k, double H, const std::string &why)
{
    const table &t = L.t;
    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    const detail::draw_cell *x = L.cells_of(k) + 1; // x[i] = x[i].left
    double right = density(H, x[0].left);
    for (std::size_t i = 0; i < n; i++) {
        double left = right;
        right = density(H, x[i + 1].left);
        double height = t.area[k] / (x[i + 1].left - x[i].left);
        double top = std::max(left, right);
        if (height < top) {
            f.add(L.record_lines[k], "height below the density: bin " + std::to_string(i) + " [" + show(x[i].left) +
                                         ", " + show(x[i + 1].left) + "] of histogram " + std::to_string(k) +
                                         " has the height " + show(height) + ", the density at H=" + show(H) + why +
                                         " reaches " + show(top));
            return;
        }
    }
}

// Every envelope: its area gives the loss of its record, it covers the
// density at its own H and at the lowest H it serves (below x = 1 the
// density falls as H grows, so of the H it serves the lowest is where the
// density is highest), and it accepts at least one proposal
// in 1000 at the highest H it serves, so that draws end.
void check_envelopes(layout &L, fault_list &f)
{
    table &t = L.t;
    for (std::size_t k = 0; k < t.H_histogram.size(); k++) {
        if (!L.edges_ordered[k] || !(t.area[k] > 0.0))
            continue;
        double ratio = t.Nd_poi * t.area[k] / o1format::density_integral(t.H_histogram[k]);
        double recorded = 1.0 + t.loss[k] / 100.0;
        if (!(std::fabs(ratio / recorded - 1.0) <= area_tolerance))
            f.add(L.record_lines[k], "the area " + show(t.area[k]) + " of histogram " + std::to_string(k) +
                                         " gives the loss " + show6((ratio - 1.0) * 100.0) + "%, the record says " +
                                         show6(t.loss[k]) + "%");
        check_cover(L, f, k, t.H_histogram[k], "");
        if (t.served_low[k] < t.H_histogram[k])
            check_cover(L, f, k, t.served_low[k], ", the lowest H it serves,");
    }
    for (std::size_t k = 0; k < t.H_histogram.size(); k++) {
        if (!(t.served_low[k] < t.served_high[k]) || !(t.area[k] > 0.0))
            continue;
        double worst = o1format::density_integral(t.served_high[k]) / (t.Nd_poi * t.area[k]);
        if (!(worst >= min_acceptance))
            f.add(L.record_lines[k], "the envelope of histogram " + std::to_string(k) + " accepts only " +
                                         show(worst) + " of the proposals at H=" + show(t.served_high[k]));
    }
}

} // namespace

void check_across_lines(layout &L, fault_list &f)
{
    check_sizes(L, f);
    if (!check_ranges(L, f))
        return;
    index_reach reach;
    if (!reach_indices(L, f, reach))
        return;
    check_map(L, f, reach);
    set_served(L, reach);
    check_envelopes(L, f);
}

} // namespace o1tables::loader
