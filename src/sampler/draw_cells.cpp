// The rows of cells that a draw reads (see detail::draw_cell), made from the
// checked file: each bin's stretch from the lower bound of the density on
// it for every H that its histogram serves, and the map as the positions of
// the rows.
#include "loader.h"

#include <algorithm>
#include <limits>

namespace o1tables::loader {

namespace {

// The lower bound is taken a little below the density at the bin's lower
// end, so that rounding in exp cannot cross it.
constexpr double squeeze_margin = 1e-12;

// The stretches of histogram k's row; a histogram that serves no H gets no
// squeeze (every proposal is tested against the density).
void stretch_row(layout &L, std::size_t k)
{
    table &t = L.t;
    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    const bool served = t.served_low[k] <= t.served_high[k];
    const double H = t.served_high[k];
    detail::draw_cell *c = L.cells_of(k);
    double right = density(H, c[1].left);
    for (std::size_t i = 0; i < n; i++) {
        detail::draw_cell &bin = c[1 + i];
        double left = right;
        right = density(H, c[2 + i].left);
        double width = c[2 + i].left - bin.left;
        double height = t.area[k] / width;
        double squeeze = served ? std::min(1.0, std::min(left, right) * (1.0 - squeeze_margin) / height) : 0.0;
        bin.stretch = squeeze > 0.0 ? width / squeeze : std::numeric_limits<double>::infinity();
    }
}

} // namespace

void build_cells(layout &L)
{
    table &t = L.t;
    detail::draw_table &d = *L.d;
    const std::size_t histograms = t.H_histogram.size();
    for (std::size_t k = 0; k < histograms; k++) {
        stretch_row(L, k);
        if (!(t.served_low[k] <= t.served_high[k]))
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
}

} // namespace o1tables::loader
