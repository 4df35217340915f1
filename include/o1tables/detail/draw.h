// The draw engine of o1_distribution: the cells that a draw reads, the path
// from H to its histogram's cells, and one draw from those cells.  Nothing
// here is part of the library's interface; it is in a header so that a draw
// can be inlined into the caller's loop.
#pragma once

#include "o1tables/detail/exponential.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace o1tables {

struct table;

namespace detail {

// The sampler's own form of a histogram: n + 2 cells in a row.  The first
// holds the bins' common area a (in `left`); cell 1 + i holds bin i's left
// edge and its stretch, width / squeeze, or +infinity where the squeeze is
// 0; the last holds the right edge of the last bin.  The squeeze is a lower
// bound of the density on the bin, for every H the histogram serves, over
// the bin's height a / width.  A proposal x = left + f * stretch with f
// uniform in [0, 1[ falls inside its bin, before the next cell's left edge,
// exactly when f lies (to within rounding of relative size 2^-51) below the
// squeeze: then it is accepted without looking at the density.  16 bytes a
// bin keep a histogram of 100 bins in 26 cache lines.
//
// The edges are held within [-1, 1] (the loader clips the file's, which may
// lie up to 1e-12 beyond): a proposal accepted on the fast path lies below
// the next edge, so below 1, and every draw is in [-1, 1[.
struct draw_cell {
    double left;
    double stretch;
};

// The lower bounds of the density in the cells lie this share below its
// least value on the bin.  Why the fast test then never accepts above the
// density: the sum left + f * stretch rounds to a double below the next
// edge only if its exact value lies below it, so the test accepts f below
// squeeze * (1 + 2^-51) at the most (the rounding of the product and of the
// stretch); the margin leaves room for that and for the error of exp
// (under an ulp), with four orders of magnitude to spare.
inline constexpr double squeeze_margin = 1e-12;

// The bounds that spare most proposals which left the squeeze their exp,
// for one bin of a row fitted to one H: with t in [0, 1[ the proposal's
// place in the bin, x = left + t * width, and r(x) = exp((x - 1) H) *
// width / a the density over the bin's height, lower(t) <= r(x) <=
// upper(t), where lower and upper are the straight lines through their
// values at t = 0 and t = 1 (the density is convex, so the chord through
// the bin's ends lies above it and the tangent at the bin's middle below
// it).  A height f below the lower line is accepted, one at or above the
// upper line refused, and only between them, for under a tenth of the
// proposals that leave the squeeze, is exp computed.
//
// Floats, rounded outwards, so that a fitted row takes 16 bytes a bin
// more; a tangent that falls below 0 within the bin is replaced by 0 (no
// lower line), so that both lines are blends of two values of the same
// sign and keep the relative precision of a float.  (The stored rows,
// for H given to the draw, have none: their bounds would have to hold
// over the whole range of H a histogram serves, which leaves half of the
// heights to exp, and as a second array they cost a cache miss on every
// proposal that leaves the squeeze; measured, the draws got slower.)
struct bin_bounds {
    float lower0, lower1;
    float upper0, upper1;
};

// How far the bounds lie outside the values they were computed from, a
// share bound_margin + H * bound_margin_per_H: the bounds are evaluated at
// t while the density is at x, which the rounding of left + t * width
// moves by up to an ulp of x, a relative change of the density of up to
// H * 2^-52 (the second term, with room to spare); the first is for the
// error of exp, of the float rounding (done outwards, besides) and of the
// blend.
inline constexpr double bound_margin = 1e-9;
inline constexpr double bound_margin_per_H = 0x1.0p-50;

// One bin of a row laid for one H (see fit_row), as a proposal reads it:
// 32 bytes, one cache line.  A word gives the bin (its top bits) and u, 53
// bits below them (place_of); u below `inner` (of 2^53) falls under the
// bin's squeeze, a lower bound of the density on the bin over its height,
// and then x = left + u * scale, scale = width / inner, is the draw: the
// proposals under the squeeze, placed uniformly in the bin.  x may round
// onto the bin's right edge, which is then the draw (the reals next below
// it round to it); `scale` is set so that it comes no further.  The
// decision does not wait for x, and where u reaches `inner` it is the
// height of the proposal, uniform in [inner 2^-53, 1[.  The last bin ends
// a little short of 1 - 2^-54, where the reals begin that round to 1 and
// are drawn again, so that its x never round to 1.  The tail has inner =
// 0: every proposal there goes on to its own test.
struct alignas(32) row_bin {
    double left;
    double scale;
    std::uint64_t inner;
    double width;
};

// The far left of a row laid for one H, [-1, edge[, the row's bin 0,
// where the density is far from flat: there (when `present`) it is drawn
// by inverting its own distribution function, x = edge + log1p(-u m) / H
// with u uniform and m = 1 - exp(-(edge + 1) H) (m = 0 where the density
// is flat to the double: x = edge - u (edge + 1)), after a proposal there
// is accepted with the probability `accept`, the tail's share of a bin's
// area.  Where the density is flat enough over it, bin 0 is a bin as the
// others.
struct fitted_tail {
    bool present = false;
    double edge = -1.0;
    double accept = 0.0;
    double m = 0.0;
};

// The bins of a row laid for one H: as many as the values of the top
// fitted_bits bits of a word.
inline constexpr int fitted_bits = 10;
inline constexpr int fitted_bins = 1 << fitted_bits;

inline unsigned fitted_bin_of(std::uint64_t w)
{
    return static_cast<unsigned>(w >> (64 - fitted_bits));
}

// The row that a distribution at its own H draws from, made for that H
// alone (see fit_row): its own bins of one area, so that the share of
// proposals refused no longer depends on the table's loss, with their
// squeezes and bounds at H, and its tail.
struct fitted_row {
    std::vector<row_bin> bins;      // fitted_bins of them, from -1 to 1
    std::vector<bin_bounds> bounds; // bounds[i] for bin i (none for the tail)
    double area = 0.0;              // of every bin, a little above the density's integral over fitted_bins
    fitted_tail tail;
};

// One cell of the grid that takes a field value H straight to the row of
// cells of its histogram.  The grid is indexed by the top bits of H + 1
// (cells of equal width within each octave of H + 1, see grid_index); each
// cell covers an interval of H in which the histogram changes at most once,
// at `split`: H below it has its row at cells[row[0]], H at or above it at
// cells[row[1]].  A cell over an interval where the histogram changes more
// often holds grid_cell::exact in both and sends H to the lookup code's own
// path (position_of and block_of).
struct grid_cell {
    double split;
    std::uint32_t row[2];
    static constexpr std::uint32_t exact = 0xffffffffu;
};

// The grid: `bits` bits of the mantissa of H + 1, so 2^bits cells an
// octave; cell c covers the H whose H + 1 has its bits, shifted right by
// 52 - bits, equal to c plus those of 1.
struct draw_grid {
    int bits = 0;
    std::vector<grid_cell> cells;
};

// One H range of the lookup code as a draw uses it: the quotient H / step
// plus map_offset (cst minus the lowest lookup index) is the position of the
// lookup index in block_of.
struct draw_range {
    double bound;
    double step;
    int map_offset;
};

// All that a draw reads from a loaded table; one per table, immutable.
struct draw_table {
    std::string name; // for the messages
    double H0 = 0;
    double H_max = 0;
    int Nd_poi = 0;
    std::vector<draw_range> ranges; // in the order of the lookup code
    // block_of[position] is where the cells of the histogram of that lookup
    // index start in `cells` (0 for an index that no H reaches); histogram
    // k's row starts at cells[k * (Nd_poi + 2)].
    std::vector<std::uint32_t> block_of;
    std::vector<draw_cell> cells;
    draw_grid grid; // from H straight to block_of's value
};

// The draw part of a loaded table (the loader makes both together).
const draw_table &draw_part(const table &t);

[[noreturn]] void outside_domain(const draw_table &d, double H);

// Whether H lies in [H0, H_max[, on the bits of the doubles (H0 >= 0):
// those of non-negative doubles are ordered as the numbers, those of NaNs
// lie above infinity's and those of negative numbers above both, so one
// unsigned comparison refuses all of them, whatever the user's flags let
// the compiler assume about NaNs.  -0 is taken as 0.
inline bool in_domain(const draw_table &d, double H)
{
    constexpr std::uint64_t minus_zero = std::uint64_t(1) << 63;
    std::uint64_t h = std::bit_cast<std::uint64_t>(H);
    h = h == minus_zero ? 0 : h;
    const std::uint64_t low = std::bit_cast<std::uint64_t>(d.H0);
    return h - low < std::bit_cast<std::uint64_t>(d.H_max) - low;
}

// Where the lookup index of H lies in block_of, for H in [H0, H_max[.
inline std::size_t position_of(const draw_table &d, double H)
{
    // The first range whose bound lies above H: the bounds increase and the
    // last is H_max, so it is the count of the other bounds at or below H
    // (counted without branches, as H may jump between ranges at every draw).
    const draw_range *r = d.ranges.data();
    std::size_t last = d.ranges.size() - 1;
    std::size_t j_range = 0;
    for (std::size_t q = 0; q < last; q++)
        j_range += H >= r[q].bound ? 1 : 0;
    r += j_range;
    return static_cast<std::size_t>(r->map_offset + static_cast<int>(H / r->step));
}

// The grid cell of H, for H in [0, H_max[: the bits of H + 1 above the top
// `bits` bits of the mantissa, counted from those of 1.  H + 1 rounds, but
// the rounding is monotone, so each cell still covers an interval of H; the
// loader finds the ends of those intervals exactly.
inline std::size_t grid_index(double H, int bits)
{
    constexpr std::uint64_t one = 0x3ff0000000000000u; // the bits of 1.0
    const int shift = 52 - bits;
    return static_cast<std::size_t>((std::bit_cast<std::uint64_t>(H + 1.0) >> shift) - (one >> shift));
}

// The grid for the ranges and the map of t: the fewest mantissa bits from
// min_bits up with which no cell sees the histogram change twice, stopping
// at max_bits or at 2^15 cells; cells that see more changes go to the
// lookup code's path.  The loader builds it with bits from 4 to 20; the
// tests with others.
draw_grid make_grid(const table &t, int min_bits, int max_bits);

// Where the cells of the histogram that serves H start, by the lookup
// code's own path, for H in [H0, H_max[.
[[gnu::noinline]] std::uint32_t row_by_lookup_code(const draw_table &d, double H);

// The cells of the histogram that serves H, for H in [H0, H_max[: one grid
// cell, and the comparison with its split as an index rather than a branch,
// as H may jump between cells at every draw.
inline std::uint32_t row_offset(const draw_table &d, double H)
{
    const grid_cell &c = d.grid.cells[grid_index(H, d.grid.bits)];
    std::uint32_t row = c.row[H >= c.split ? 1 : 0];
    if (row == grid_cell::exact) [[unlikely]]
        row = row_by_lookup_code(d, H);
    return row;
}

inline const draw_cell *row_of(const draw_table &d, double H)
{
    return d.cells.data() + row_offset(d, H);
}

// The row of a distribution at a fixed H in [0, fitted_up_to] into `f`:
// fitted_bins bins of one area A, the last fitted_bins - 1 laid from x = 1
// leftwards, each as wide as A over the density at its right end (so that
// the row's envelope on each bin is the density's largest value there),
// and bin 0 the rest, [-1, edge[, which holds at most A: A is the
// density's integral and the bins' losses over fitted_bins - 1/5 bins, as
// a second walk finds them, so that the rest holds some four fifths of a
// bin.  Where the density is flat enough over the rest, bin 0 is a bin as
// the others; otherwise (from H about 3.3 on) it is the tail (see
// fitted_tail).  At every H up to 1e8 at most
// 0.4 % of the proposals are refused.  (Measured at H = 3, 20 and 150 on
// the --tight 5 % table, xoshiro256**, ratios to the inversion: 0.41-0.46
// with 256 bins, 0.37-0.41 with 512, 0.35-0.37 with 1024, the same with
// 2048: a proposal that leaves the squeeze costs some 30 ns, a branch that
// cannot be predicted, and their share goes as one over the bins.)  The
// row, 48 bytes a bin with its bounds, takes 48 KB; three exps a bin, some
// 90 microseconds in all.  False, with `f` unusable, where the bins would
// come out narrower than the doubles next to 1 (H above some 1e13).
bool fit_row(double H, fitted_row &f);

// The largest H for which a distribution lays a row: up to it at most
// 0.4 % of the proposals are refused and a bin next to 1 spans some 10^5
// doubles; above, the exponential's way serves every draw.
inline constexpr double fitted_up_to = 1e8;

// The draws at one H after which a distribution lays its row: laying it
// takes some 90 microseconds, which the row's draws (some 0.5 to 1 ns
// faster than the exponential's at a fixed H) pay back over 100000 to
// 200000 draws.  The exponential's way counts them by its rests, which
// come once in draws_per_rest of its draws at any H, so that its draws
// need no count of their own; a draw from the table counts one.
inline constexpr int draws_before_row = 131072;
inline constexpr int draws_per_rest = 156;

// The same with the domain checked: std::domain_error for H outside
// [H0, H_max[.
inline const draw_cell *block_for(const draw_table &d, double H)
{
    if (!in_domain(d, H)) [[unlikely]]
        outside_domain(d, H);
    return row_of(d, H);
}

// A uniform double in [0, 1[ from any uniform random bit generator: 53 bits
// from one call of a 64-bit generator, two calls of a 32-bit one.
template <class G> double unit_uniform(G &g)
{
    using U = typename G::result_type;
    constexpr std::uint64_t lo = static_cast<std::uint64_t>(G::min());
    constexpr std::uint64_t hi = static_cast<std::uint64_t>(G::max());
    if constexpr (lo == 0 && hi == std::numeric_limits<std::uint64_t>::max() && sizeof(U) >= 8) {
        return static_cast<double>(static_cast<std::uint64_t>(g()) >> 11) * 0x1.0p-53;
    } else if constexpr (lo == 0 && hi == 0xffffffffu) {
        std::uint64_t a = static_cast<std::uint64_t>(g()) & 0xffffffffu;
        std::uint64_t b = static_cast<std::uint64_t>(g()) & 0xffffffffu;
        return static_cast<double>(((a << 32) | b) >> 11) * 0x1.0p-53;
    } else {
        double u = std::generate_canonical<double, std::numeric_limits<double>::digits>(g);
        return u < 1.0 ? u : 0x1.fffffffffffffp-1;
    }
}

// A bin i in [0, n[ and f in [0, 1[, independent and uniform, from one
// uniform: from one call of a full 64-bit generator, i is the high word of
// the 128-bit product of the call's value and n, f its low word (where the
// compiler has 128-bit integers; otherwise i and f are the integer and the
// fractional part of n times a uniform double).
template <class G> void bin_and_fraction(G &g, int n, int &i, double &f)
{
#if defined(__SIZEOF_INT128__)
    using U = typename G::result_type;
    constexpr std::uint64_t lo = static_cast<std::uint64_t>(G::min());
    constexpr std::uint64_t hi = static_cast<std::uint64_t>(G::max());
    if constexpr (lo == 0 && hi == std::numeric_limits<std::uint64_t>::max() && sizeof(U) >= 8) {
        __extension__ typedef unsigned __int128 wide;
        wide p = static_cast<wide>(static_cast<std::uint64_t>(g())) * static_cast<std::uint64_t>(n);
        i = static_cast<int>(static_cast<std::uint64_t>(p >> 64));
        f = static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(p) >> 11)) * 0x1.0p-53;
        return;
    }
#endif
    double t = unit_uniform(g) * n;
    i = static_cast<int>(t);
    if (i > n - 1)
        i = n - 1;
    f = t - i;
}

// The first proposal of a draw from the n bins of the row at blk: one
// uniform gives the bin i and f, uniform in [0, 1[ and independent of i.
// With the probability `squeeze` f falls under the bin's lower bound: the
// proposal is accepted whatever x is, and f / squeeze, uniform in [0, 1[,
// places x in the bin (x = left + f * stretch lands inside the bin exactly
// then).  True with x then; otherwise f is the height of the proposal,
// uniform in [squeeze, 1[.
template <class G> inline bool first_proposal(const draw_cell *blk, int n, G &g, int &i, double &f, double &x)
{
    bin_and_fraction(g, n, i, f);
    const draw_cell *b = blk + 1 + i;
    x = b->left + f * b->stretch;
    return x < b[1].left;
}

// Whether a first proposal x = left + f * stretch of bin b that did not
// lie below the bin's right edge was placed there all the same: f under
// the squeeze (f * stretch under the width), with x rounded onto the edge
// (x is then the draw: the reals next below the edge round to it; or, at
// the edge 1, refused, as the reals that round to 1 are).  The rounding
// of f * stretch and of the width leaves the question open for a share
// 2^-52 of the bin's proposals at the most.
inline bool placed_on_edge(const draw_cell *b, double f, double x)
{
    return x == b[1].left && f * b->stretch < b[1].left - b->left;
}

// The rest of a trial whose proposal x left its bin i (f at or above the
// squeeze, or x rounded onto the bin's right edge), and the trials after it
// until one is accepted, from a stored row (blk its first cell).
template <bool Count, class G>
[[gnu::noinline]] double draw_rest(const draw_cell *blk, int n, double H, G &g, long *trials, int i, double f,
                                   double x)
{
    const double a = blk->left;
    for (;;) {
        const draw_cell *b = blk + 1 + i;
        if (placed_on_edge(b, f, x)) {
            if (below_one(x))
                return x;
        } else {
            // f is the height of the proposal in units of the bin's height
            // a / width, uniform in [squeeze, 1[; a second uniform places x.
            // (Acceptance uses the bin's own width, so a bin that the
            // clipping to [-1, 1] made narrower still gives exactly the
            // density.)
            const double left = b->left;
            const double width = b[1].left - left;
            x = left + unit_uniform(g) * width;
            if (f * a < std::exp((x - 1.0) * H) * width && below_one(x))
                return x;
        }
        if constexpr (Count)
            ++*trials;
        if (first_proposal(blk, n, g, i, f, x))
            return x;
    }
}

// The rest of a draw from a row laid for one H whose word w did not give x
// at once (u at or above its bin's inner), and the proposals after it
// until one is accepted: u is then the proposal's height, and a second
// uniform places x in the bin; the bounds decide at the place t of x in
// the bin, and exp only between them; the outcome is combined without
// branches, as it cannot be predicted, and only the rare turns to exp and
// to the tail are branches.
template <class G> [[gnu::noinline]] double fitted_rest(const fitted_row &r, double H, G &g, std::uint64_t w)
{
    const row_bin *bins = r.bins.data();
    const bin_bounds *bounds = r.bounds.data();
    const double a = r.area;
    for (;; w = random_word(g)) {
        const unsigned i = fitted_bin_of(w);
        const std::uint64_t u = place_of(w);
        const row_bin &b = bins[i];
        if (u < b.inner)
            return b.left + as_double(u) * b.scale;
        const double f = as_double(u) * 0x1.0p-53;
        if (i == 0 && r.tail.present) [[unlikely]] {
            // The tail: f is uniform in [0, 1[ there.
            if (f < r.tail.accept) {
                // Rounding may take x onto the edge (the reals next below
                // it round to it) or below -1.
                const fitted_tail &z = r.tail;
                const double v = unit_uniform(g);
                const double y = z.m > 0.0 ? z.edge + std::log1p(-v * z.m) / H : z.edge - v * (z.edge + 1.0);
                if (below_one(y))
                    return y >= -1.0 ? y : -1.0;
            }
            continue;
        }
        const double t = unit_uniform(g);
        const double x = b.left + t * b.width;
        const bin_bounds q = bounds[i];
        const double lower = q.lower0 + (static_cast<double>(q.lower1) - q.lower0) * t;
        const double upper = q.upper0 + (static_cast<double>(q.upper1) - q.upper0) * t;
        // As whole numbers, so that the compiler does not branch on each
        // comparison: exp only between the lines (lower <= upper).  (The
        // acceptance uses the bin's own width, so the bin that the clipping
        // to [-1, 1] made narrower still gives exactly the density.)
        const int inside = below_one(x);
        int accept = (f < lower) & inside;
        if ((f < upper) - (f < lower) > 0) [[unlikely]]
            accept = (f * a < std::exp((x - 1.0) * H) * b.width) & inside;
        if (accept)
            return x;
    }
}

// One draw from a row laid for one H (bins its first bin): one word, one
// lookup, a comparison of whole numbers, a product and a sum, in 99.6 % of
// the draws; the rest out of line.
template <class G> [[gnu::always_inline]] inline double draw_fitted(const row_bin *bins, const fitted_row &r, double H, G &g)
{
    const std::uint64_t w = random_word(g);
    const row_bin &b = bins[fitted_bin_of(w)];
    const std::uint64_t u = place_of(w);
    if (u < b.inner) [[likely]]
        return b.left + as_double(u) * b.scale;
    generator_for_rest<G> c(g);
    const double x = fitted_rest(r, H, c.get(g), w);
    c.back(g);
    return x;
}

// One draw at H from the n bins of a stored row (blk its first cell); with
// Count, the trials (proposals) it took are added to *trials.  The first
// proposal, accepted in the common case, is kept small enough to be
// inlined.
template <bool Count, class G> inline double draw(const draw_cell *blk, int n, double H, G &g, long *trials)
{
    if constexpr (Count)
        ++*trials;
    int i;
    double f, x;
    if (first_proposal(blk, n, g, i, f, x)) [[likely]]
        return x;
    return draw_rest<Count>(blk, n, H, g, trials, i, f, x);
}

// The same out of line, for the field values below exponential_from, so
// that the common way's code stays small where it is inlined.
template <class G> [[gnu::noinline]] double draw_from_row(const draw_cell *blk, int n, double H, G &g)
{
    return draw<false>(blk, n, H, g, nullptr);
}

// The exponential's way at H >= exponential_from with its rest, folded
// (every draw, as below fold_always_below) or not.
template <bool Folded, class G>
[[gnu::always_inline]] inline double draw_exponential_at(const exp_layers &z, double H, double inverse_H, G &g)
{
    return draw_exponential<Folded>(z, inverse_H, g, [&](std::uint64_t w) {
        generator_for_rest<G> c(g);
        const double x = exponential_draw_rest(z, H, inverse_H, c.get(g), w);
        c.back(g);
        return x;
    });
}

// The table's histogram at H, below exponential_from.
template <class G> [[gnu::always_inline]] inline double draw_by_table(const draw_table &d, double H, G &g)
{
    generator_for_rest<G> c(g);
    const double x = draw_from_row(row_of(d, H), d.Nd_poi, H, c.get(g));
    c.back(g);
    return x;
}

// One draw at H in [H0, H_max[ (the caller has checked it), with
// inverse_H = inverse_of(H), by the fastest exact way for that H: the
// exponential from exponential_from up, the table's histogram for H below
// (where the density is flat to within 2^-9 and the histogram refuses
// hardly anything).
template <class G>
[[gnu::always_inline]] inline double draw_at(const draw_table &d, const exp_layers &z, double H, double inverse_H, G &g)
{
    if (at_least(H, fold_always_below)) [[likely]]
        return draw_exponential_at<false>(z, H, inverse_H, g);
    if (at_least(H, exponential_from))
        return draw_exponential_at<true>(z, H, inverse_H, g);
    return draw_by_table(d, H, g);
}

// The doubles of [a, b[, 0 <= a, as one unsigned comparison of their bits
// (those of NaNs, negative numbers and -0 lie above those of every
// non-negative double): empty where b <= a.
struct bits_range {
    std::uint64_t low = 0, span = 0;
    static bits_range of(double a, double b)
    {
        const std::uint64_t from = std::bit_cast<std::uint64_t>(a), to = std::bit_cast<std::uint64_t>(b);
        return {from, to > from ? to - from : 0};
    }
    bool holds(std::uint64_t h) const { return h - low < span; }
};

// The ways fill can draw a batch: one draw_at after the other, or the
// inversion of the distribution function with the C library's vector
// functions, four at a time (AVX2) or eight (AVX-512), where the processor
// and the build have them (see fill_inversion.cpp).
enum class fill_way { single_draws, inversion_avx2, inversion_avx512 };

bool fill_way_runs(fill_way w) noexcept;
// The way fill takes on this processor: the fastest of those it runs, as
// measured.
fill_way fill_way_chosen() noexcept;
// x[i] from H[i] and the uniform u[i], for i < n (x may be H), by a way of
// inversion that runs here.
void invert_batch(fill_way w, const double *H, const double *u, double *x, std::size_t n) noexcept;

// Draws x[i] at H[i] for i < n, every H[i] in [H0, H_max[ (the caller has
// checked them), by the way w, which must run here.  Every way gives the
// exact distribution; they take the generator's words differently.  The
// inversion takes the uniforms in chunks, drawn in order.  (Inlined
// where it is called, as the single draws are.)
template <class G>
[[gnu::always_inline]] inline void fill_by(fill_way w, const draw_table &d, const exp_layers &z, G &g, const double *H,
                                           double *x, std::size_t n)
{
    if (w == fill_way::single_draws) {
        for (std::size_t i = 0; i < n; i++)
            x[i] = draw_at(d, z, H[i], inverse_of(H[i]), g);
        return;
    }
    constexpr std::size_t chunk = 256;
    double u[chunk];
    double field[chunk]; // H kept, as x may be H
    for (std::size_t i = 0; i < n; i += chunk) {
        const std::size_t m = n - i < chunk ? n - i : chunk;
        for (std::size_t j = 0; j < m; j++) {
            field[j] = H[i + j];
            u[j] = unit_uniform(g);
        }
        invert_batch(w, field, u, x + i, m);
        // Where x rounded to 1, drawn again as the single draw does it
        // (field values below exponential_from give 2u - 1 or an inverse
        // that cannot round to 1: their density is flat to 2^-9).
        for (std::size_t j = 0; j < m; j++)
            if (!below_one(x[i + j])) [[unlikely]] {
                generator_for_rest<G> c(g);
                x[i + j] = x_near_one(z, field[j], inverse_of(field[j]), c.get(g));
                c.back(g);
            }
    }
}

} // namespace detail
} // namespace o1tables
