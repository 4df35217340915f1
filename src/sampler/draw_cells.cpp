// The rows of cells that a draw reads (see detail::draw_cell), made from the
// checked file: each bin's stretch from the lower bound of the density on
// it for every H that its histogram serves, the map as the positions of
// the rows, and the grid that takes H to its row (see detail::grid_cell).
#include "loader.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace o1tables {

namespace loader {

void set_stretches(detail::draw_cell *c, std::size_t n, double H, bool bounded)
{
    const double a = c[0].left;
    double right = density(H, c[1].left);
    for (std::size_t i = 0; i < n; i++) {
        detail::draw_cell &bin = c[1 + i];
        double left = right;
        right = density(H, c[2 + i].left);
        double width = c[2 + i].left - bin.left;
        bin.stretch = bounded ? stretch_of(width, a, std::min(left, right)) : std::numeric_limits<double>::infinity();
    }
}

void build_cells(layout &L)
{
    table &t = L.t;
    detail::draw_table &d = *L.d;
    const std::size_t histograms = t.H_histogram.size();
    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    for (std::size_t k = 0; k < histograms; k++) {
        // A histogram that serves no H gets no squeeze.
        const bool served = t.served_low[k] <= t.served_high[k];
        set_stretches(L.cells_of(k), n, t.served_high[k], served);
        if (!served)
            t.served_low[k] = t.served_high[k] = 0.0;
    }
    d.name = t.name;
    d.H0 = t.H0;
    d.H_max = t.H_max;
    d.Nd_poi = t.Nd_poi;
    d.ranges.clear();
    for (const lookup_range &g : t.ranges)
        d.ranges.push_back(detail::draw_range{g.bound, g.step, g.cst - t.first_index});
    d.block_of.resize(t.histogram_of.size());
    for (std::size_t m = 0; m < t.histogram_of.size(); m++) {
        std::int32_t k = t.histogram_of[m];
        d.block_of[m] = k < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::size_t>(k) * L.row());
    }
    d.grid = detail::make_grid(t, min_grid_bits, max_grid_bits);
}

} // namespace loader

namespace detail {

namespace {

// Where the histogram that serves H changes, in increasing H: histogram
// histogram[s] serves [start[s], start[s + 1]) (the last to H_max).
struct served_runs {
    std::vector<double> start;
    std::vector<std::int32_t> histogram;
};

// The runs, range by range and quotient by quotient as the lookup code
// takes H: the field values of quotient q of a range are those from where
// (int)(H / step) reaches q to where it reaches q + 1, within the range.
served_runs served_from(const table &t)
{
    served_runs runs;
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        const lookup_range &g = t.ranges[j];
        const double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
        const long long first = static_cast<int>(low / g.step);
        const long long last = static_cast<int>(std::nextafter(g.bound, 0.0) / g.step);
        for (long long q = first; q <= last; q++) {
            double lo = std::max(low, loader::first_reaching(static_cast<int>(q), g.step));
            double hi = std::min(g.bound, loader::first_reaching(static_cast<int>(q + 1), g.step));
            if (!(lo < hi))
                continue;
            std::int32_t k = t.histogram_of[static_cast<std::size_t>(g.cst + q - t.first_index)];
            if (runs.histogram.empty() || runs.histogram.back() != k) {
                runs.start.push_back(lo);
                runs.histogram.push_back(k);
            }
        }
    }
    return runs;
}

// The smallest H >= 0 in grid cell c, that is, whose grid_index is c or
// more (the index of H + 1 grows with H, rounding included).
double grid_start(std::size_t c, int bits)
{
    if (c == 0)
        return 0.0;
    const int shift = 52 - bits;
    const std::uint64_t one = std::bit_cast<std::uint64_t>(1.0);
    double h = std::bit_cast<double>((static_cast<std::uint64_t>(c) + (one >> shift)) << shift) - 1.0;
    const double inf = std::numeric_limits<double>::infinity();
    while (grid_index(h, bits) < c)
        h = std::nextafter(h, inf);
    for (;;) {
        double p = std::nextafter(h, 0.0);
        if (p < 0.0 || grid_index(p, bits) < c)
            return h;
        h = p;
    }
}

// The most cells of a grid: 512 KB.
const std::size_t max_grid_cells = std::size_t(1) << 15;

} // namespace

draw_grid make_grid(const table &t, int min_bits, int max_bits)
{
    const served_runs runs = served_from(t);
    const std::uint32_t row = static_cast<std::uint32_t>(t.Nd_poi + 2);
    const double top = std::nextafter(t.H_max, 0.0);
    const double inf = std::numeric_limits<double>::infinity();
    draw_grid grid;
    for (int bits = min_bits;; bits++) {
        const std::size_t size = grid_index(top, bits) + 1;
        const bool last = bits >= max_bits || grid_index(top, bits + 1) + 1 > max_grid_cells;
        grid.bits = bits;
        grid.cells.assign(size, grid_cell{inf, {0, 0}});
        bool every_cell_simple = true;
        std::size_t s = 0; // the run that holds the cell's first H
        for (std::size_t c = 0; c < size; c++) {
            const double from = std::max(grid_start(c, bits), t.H0);
            const double to = grid_start(c + 1, bits);
            while (s + 1 < runs.start.size() && runs.start[s + 1] <= from)
                s++;
            std::size_t e = s; // the last run that starts in the cell
            while (e + 1 < runs.start.size() && runs.start[e + 1] < to)
                e++;
            const std::uint32_t below = row * static_cast<std::uint32_t>(runs.histogram[s]);
            const std::uint32_t above = row * static_cast<std::uint32_t>(runs.histogram[e]);
            if (e == s) {
                grid.cells[c] = grid_cell{inf, {below, below}};
            } else if (e == s + 1) {
                grid.cells[c] = grid_cell{runs.start[e], {below, above}};
            } else {
                grid.cells[c] = grid_cell{inf, {grid_cell::exact, grid_cell::exact}};
                every_cell_simple = false;
            }
        }
        if (every_cell_simple || last)
            return grid;
    }
}

} // namespace detail

} // namespace o1tables
