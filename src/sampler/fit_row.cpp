// The row of a distribution at a fixed H (see detail::fit_row): its own
// equal-area bins for that H, laid from x = 1 leftwards, their squeezes and
// bounds, and the tail at the far left.
//
// Why its own bins rather than the table's: a histogram of the table
// serves a whole range of H with the loss the user chose, and every
// proposal it refuses costs about an inversion's time (a branch that
// cannot be predicted, a second uniform, a new proposal).  At one H the
// envelope can be the density's own largest value on each bin: bin
// [l, r[ of area A is as wide as A exp((1 - r) H), the widths grow by
// exp(w H) from bin to bin leftwards, and A H w / 2, about, of each bin
// is refused.  Where the bins grow wider than 1 / H the density within
// them is far from flat; there, once what is left to the left holds less
// than A and the density falls by a good share over it, the rest is the
// tail, which a proposal reaches with the
// probability 1 / bins and which is drawn by inverting its own
// distribution function.
#include "loader.h"

#include <cmath>
#include <limits>

namespace o1tables {

namespace detail {

namespace {

// A float at or below v, and one at or above it, for v >= 0: v moved by
// 2^-23 of itself before it is rounded to the nearest float (which moves
// it by 2^-24 at the most) lands on the wanted side, except where the
// float is subnormal; nextafterf mends those.
float float_below(double v)
{
    float f = static_cast<float>(v * (1.0 - 0x1.0p-23));
    return f > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float float_above(double v)
{
    float f = static_cast<float>(v * (1.0 + 0x1.0p-23));
    return f < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// The bounds of the n bins of a row of cells at H into q (at the cells'
// positions; see detail::bin_bounds), with rise[1 + i] the density at the
// left edge of bin i (and rise[1 + n] at 1).
void set_bounds(const draw_cell *c, const double *rise, bin_bounds *q, std::size_t n, double H)
{
    const double a = c[0].left;
    const double margin = bound_margin + H * bound_margin_per_H;
    for (std::size_t i = 0; i < n; i++) {
        const double left = c[1 + i].left;
        const double right = c[2 + i].left;
        const double width = right - left;
        // The chord through the ends.
        const double up = (1.0 + margin) * width / a;
        const float upper0 = float_above(rise[1 + i] * up);
        const float upper1 = float_above(rise[2 + i] * up);
        // The tangent at the middle, whose slope in t is H * width times
        // its value there.
        const double middle = loader::density(H, left + 0.5 * width) * (1.0 - margin) * width / a;
        const double half_rise = 0.5 * H * width;
        float lower0 = 0.0f, lower1 = 0.0f;
        if (half_rise <= 1.0) {
            lower0 = float_below(middle * (1.0 - half_rise));
            lower1 = float_below(middle * (1.0 + half_rise));
        }
        q[1 + i] = bin_bounds{lower0, lower1, upper0, upper1};
    }
}

// Below this H the density is 1 to the double over [-1, 1[, and the
// closed forms below, which divide by H, would lose their precision in
// subnormal numbers: the integrals are taken as those of 1.
const double flat_below = 1e-280;

// The integral of exp((x - 1) H) over [-1, r[.
double mass_below(double H, double r)
{
    if (H < flat_below)
        return r + 1.0;
    return std::exp((r - 1.0) * H) * -std::expm1(-(r + 1.0) * H) / H;
}

// The common area lies this share above the bins' own, A: the room for
// the rounding of exp (an ulp) in the envelope of each bin, which the walk
// checks with the edges as doubles.
const double envelope_margin = 1e-12;

// A tail is made where what is left of [-1, 1[ holds less than a bin's
// area and the density falls by more than exp(tail_rise) over it: the
// bins there would be wider than tail_rise / H and refuse much of their
// proposals.  Where it is flatter, a last bin clipped at -1 does; with 1
// in place of 0.5, at H about 3.26 a bin more was laid and refused 1.5 %
// of all proposals.
const double tail_rise = 0.5;

// Bins beyond which the walk has gone wrong: at most 2.6 bins per
// fitted_bins are laid before the tail (the bins of width up to 1 / H
// hold at least 0.63 A each, and past them the widths grow faster than
// exponentially).
const int most_bins = 4 * fitted_bins;

} // namespace

bool fit_row(double H, fitted_row &f)
{
    const double A = mass_below(H, 1.0) / fitted_bins;
    const double a = A * (1.0 + envelope_margin);
    // The edges from 1 leftwards, with the density at each.
    std::vector<double> edge(1, 1.0), rise(1, 1.0);
    edge.reserve(fitted_bins + 16);
    rise.reserve(fitted_bins + 16);
    // Over a tail the density falls by more than exp(tail_rise), so its
    // integral is at least tail_share of its largest value over H.
    const double tail_share = -std::expm1(-tail_rise);
    bool tail = false;
    for (;;) {
        const double r = edge.back();
        const double top = rise.back(); // the density's largest value on the bin
        if ((r + 1.0) * H > tail_rise && top * tail_share <= A * H && mass_below(H, r) <= A) {
            tail = true;
            break;
        }
        double l = r - A / top;
        if (l <= -1.0)
            l = -1.0;
        else
            // As doubles the bin may come out wider than A / top: then its
            // left edge moves right until the envelope covers it.
            while ((r - l) * top > A)
                l = std::nextafter(l, r);
        if (l == r || edge.size() > static_cast<std::size_t>(most_bins))
            return false; // bins narrower than the doubles next to them
        edge.push_back(l);
        rise.push_back(loader::density(H, l));
        if (l == -1.0)
            break;
    }
    const std::size_t laid = edge.size() - 1;
    const std::size_t n = laid + (tail ? 1 : 0);
    f.bins = static_cast<int>(n);
    // Cell 1 + i holds bin i's left edge; at[1 + i] the density there.
    std::vector<double> at(n + 2);
    f.cells.assign(n + 2, draw_cell{0.0, 0.0});
    f.cells[0].left = a;
    f.cells[1].left = -1.0;
    at[1] = loader::density(H, -1.0);
    for (std::size_t k = 0; k <= laid; k++) {
        f.cells[n + 1 - k].left = edge[k];
        at[n + 1 - k] = rise[k];
    }
    for (std::size_t i = 0; i < n; i++) {
        const double width = f.cells[2 + i].left - f.cells[1 + i].left;
        f.cells[1 + i].stretch = loader::stretch_of(width, a, std::min(at[1 + i], at[2 + i]));
    }
    f.bounds.assign(n + 2, bin_bounds{});
    set_bounds(f.cells.data(), at.data(), f.bounds.data(), n, H);
    f.tail = fitted_tail{};
    if (tail) {
        const double e = f.cells[2].left;
        f.cells[1].stretch = std::numeric_limits<double>::infinity(); // no squeeze: every proposal is tested
        f.bounds[1] = bin_bounds{};
        f.tail.bin = 0;
        f.tail.edge = e;
        f.tail.accept = mass_below(H, e) / a;
        f.tail.m = -std::expm1(-(e + 1.0) * H);
    }
    return true;
}

} // namespace detail

} // namespace o1tables
