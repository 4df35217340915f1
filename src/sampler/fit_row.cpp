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
// is refused.  The row has as many bins as the top bits of a word have
// values, so that the bin is those bits: all but the leftmost are laid
// from 1, and the area is chosen so that what they leave to the left holds
// a little less than a bin; where the density is far from flat over that
// rest, it is the tail, drawn by inverting its own distribution function.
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

// The bounds of the bins of a row laid at H from `first` on into q (see
// detail::bin_bounds), with at[i] the density at the left edge of bin i
// (and at[fitted_bins] at 1).
void set_bounds(const row_bin *bins, const double *at, bin_bounds *q, double H, double a, int first)
{
    const double margin = bound_margin + H * bound_margin_per_H;
    for (int i = first; i < fitted_bins; i++) {
        const row_bin &b = bins[i];
        const double width = b.width;
        // The chord through the ends (the last bin's right end lies a
        // little short of 1, where the density is below its value at 1).
        const double up = (1.0 + margin) * width / a;
        const float upper0 = float_above(at[i] * up);
        const float upper1 = float_above(at[i + 1] * up);
        // The tangent at the middle, whose slope in t is H * width times
        // its value there.
        const double middle = loader::density(H, b.left + 0.5 * width) * (1.0 - margin) * width / a;
        const double half_rise = 0.5 * H * width;
        float lower0 = 0.0f, lower1 = 0.0f;
        if (half_rise <= 1.0) {
            lower0 = float_below(middle * (1.0 - half_rise));
            lower1 = float_below(middle * (1.0 + half_rise));
        }
        q[i] = bin_bounds{lower0, lower1, upper0, upper1};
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


// The share of a bin's area that the rest left of the laid bins is meant
// to hold: as much as the estimate of the area allows (within some 10^-4),
// since the tail's refusals and the last bins' losses grow as it shrinks.
const double rest_share = 0.8;

// The walks before the area is given up (two do it: the first with the
// density's integral over fitted_bins, the second with the area that its
// losses call for).
const int most_walks = 8;

// Where the last bin ends, short of the reals that round to 1: 1 - 2^-54,
// less some room for the rounding of a proposal (of its width's size
// times 2^-52 at the most).
double end_of_last_bin(double left)
{
    const double end = 1.0 - left - 0x1.0p-54; // its width, as 1 - left is exact
    return end * (1.0 - 0x1.0p-50);
}

// The bin's scale and inner for its squeeze (see detail::row_bin): inner
// u of 2^53 under the squeeze, scale = width / inner, and both ways that a
// user's flags may compute left + u * scale, with or without a fused
// multiply-add, reach no further than `right`.
void set_squeeze(row_bin &b, double squeeze, double right)
{
    b.inner = static_cast<std::uint64_t>(std::floor(std::min(1.0, squeeze) * 0x1.0p53));
    b.scale = b.inner > 0 ? b.width / static_cast<double>(b.inner) : 0.0;
    if (b.inner == 0)
        return;
    const double top = static_cast<double>(b.inner - 1);
    while (b.scale > 0.0 && !(b.left + top * b.scale <= right && std::fma(top, b.scale, b.left) <= right))
        b.scale = std::nextafter(b.scale, 0.0);
}

} // namespace

bool fit_row(double H, fitted_row &f)
{
    const double I = mass_below(H, 1.0);
    constexpr int laid = fitted_bins - 1; // from 1 leftwards; bin 0 is the rest
    // edge[k] is the left edge of the k-th bin laid from 1 (edge[0] = 1),
    // rise[k] the density there.
    std::vector<double> edge(laid + 1, 1.0), rise(laid + 1, 1.0);
    double A = I / fitted_bins;
    double in_rest = 0.0;
    for (int walk = 0;; walk++) {
        if (walk == most_walks)
            return false;
        int k = 0;
        for (; k < laid; k++) {
            const double r = edge[k], top = rise[k];
            double l = r - A / top;
            if (l <= -1.0)
                break;
            // As doubles the bin may come out wider than A / top: then its
            // left edge moves right until the envelope covers it.
            while ((r - l) * top > A)
                l = std::nextafter(l, r);
            if (l == r)
                return false; // bins narrower than the doubles next to them
            edge[k + 1] = l;
            rise[k + 1] = loader::density(H, l);
        }
        in_rest = k == laid ? mass_below(H, edge[laid]) : 0.0;
        if (k == laid && in_rest <= A)
            break;
        // The share of their area that the bins laid fill, and the area
        // with which they would leave rest_share of a bin (if they reached
        // -1, all the density in k + 1 bins).
        const double bins_used = k == laid ? laid : k + 1.0;
        const double filled = (I - in_rest) / (bins_used * A);
        A = I / (laid * filled + rest_share);
    }
    const double a = A * (1.0 + envelope_margin);
    f.area = a;
    f.bins.assign(fitted_bins, row_bin{});
    // The density at each bin's left edge, and at its right end.
    std::vector<double> at(fitted_bins + 1);
    std::vector<double> right(fitted_bins);
    for (int i = 1; i < fitted_bins; i++) {
        row_bin &b = f.bins[static_cast<std::size_t>(i)];
        b.left = edge[static_cast<std::size_t>(laid + 1 - i)];
        at[static_cast<std::size_t>(i)] = rise[static_cast<std::size_t>(laid + 1 - i)];
        right[static_cast<std::size_t>(i)] = edge[static_cast<std::size_t>(laid - i)];
    }
    at[fitted_bins] = 1.0;
    const double e = edge[laid];
    f.bins[0].left = -1.0;
    at[0] = loader::density(H, -1.0);
    right[0] = e;
    // The rest left of the laid bins is a bin as the others where the
    // envelope over it, a over its width, covers the density at its right
    // end; otherwise the tail.
    f.tail = fitted_tail{};
    f.tail.present = (e + 1.0) * rise[laid] > A;
    for (int i = 0; i < fitted_bins; i++) {
        row_bin &b = f.bins[static_cast<std::size_t>(i)];
        const std::size_t j = static_cast<std::size_t>(i);
        b.width = i == fitted_bins - 1 ? end_of_last_bin(b.left) : right[j] - b.left;
        if (i == fitted_bins - 1)
            right[j] = b.left + b.width;
        if (i == 0 && f.tail.present)
            continue; // inner 0: every proposal there is the tail's
        // The squeeze: the density's least value on the bin, at its left
        // edge, a little lowered (see squeeze_margin), over its height.
        set_squeeze(b, at[j] * (1.0 - squeeze_margin) / (a / b.width), right[j]);
    }
    f.bounds.assign(fitted_bins, bin_bounds{});
    set_bounds(f.bins.data(), at.data(), f.bounds.data(), H, a, f.tail.present ? 1 : 0);
    if (f.tail.present) {
        f.tail.edge = e;
        f.tail.accept = in_rest / a;
        f.tail.m = H < flat_below ? 0.0 : -std::expm1(-(e + 1.0) * H);
    }
    return true;
}

} // namespace detail

} // namespace o1tables
