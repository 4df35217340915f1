// The draw at H above a small field value, without a table: y from the
// exponential density exp(-y) on [0, 2H[, then x = 1 - y / H.  Nothing here
// is part of the library's interface; it is in a header so that a draw can
// be inlined into the caller's loop.
//
// Why this is the density: with X drawn from exp(H x - H) on [-1, 1[, the
// variable Y = (1 - X) H has the density exp(-y) on [0, 2H[, whatever H is.
// An exponential Y on [0, infinity[ taken modulo 2H has exactly that
// density too (the exponential forgets its past: the stretch [2Hk, 2H(k+1)[
// holds the same shape, scaled by exp(-2Hk)), so no draw is refused.
//
// Which doubles come out: x is the double nearest the real 1 - y / H, and
// a real that rounds to 1 is drawn again, so each double of [1/2, 1[ comes
// out with the probability of the reals that round to it (over that of
// the reals that round into [-1, 1[).  Below 1/2 the subtraction is exact
// and x is 1 - q for the double q nearest y / H: the doubles finer than
// 2^-53 there are merged into their neighbours, none of which carries more
// than 2^-53 of the probability.  y itself is drawn at a resolution of
// 2^-53 of the width of its layer (under 11), finer than the 2^-53 H of y
// that round to one x next to 1 wherever H is above a few thousand; below,
// no double carries more than 2^-53 H / (1 - exp(-2H)) of the probability.
//
// This code is compiled with the user's flags, -ffast-math included: every
// decision that keeps x in [-1, 1[ is an integer comparison, on the bits
// of the very double that is returned.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <utility>

namespace o1tables::detail {

// The exponential ziggurat: exp_layer_count layers of one area v, layer i
// the rectangle [0, t_i[ x [exp(-t_i), exp(-t_(i+1))[ for i >= 1 (t_1 = r,
// t_count = 0), and layer 0 the base [0, r[ x [0, exp(-r)[ with the tail
// y >= r, whose mass exp(-r) is that of [r, r + 1[ x [0, exp(-r)[, so that
// the base is drawn as [0, r + 1[ wide.  A layer's point with y below
// t_(i+1) lies under the curve whatever its height: then y is the draw
// with no exp, in 99.5 % of the draws.  The layers are computed from
// these definitions when the library is first used (exponential_layers).
// (Measured with H passed, xoshiro256**, against the inversion: 256
// layers 0.32, 512 0.30, 1024 0.28; the fast part of the table, 16 bytes a
// layer, stays in the first-level cache.)
inline constexpr int exp_layer_count = 1024;

// The layers as two arrays, one load each from the same index (a layer's
// pair in one struct costs the index's scaling on every draw).
struct exp_layers {
    double scale[exp_layer_count];        // t_i 2^-53: y = u * scale for u, 53 random bits
    std::uint64_t inner[exp_layer_count]; // u below this gives y below t_(i+1)
    double bottom[exp_layer_count + 1];   // exp(-t_i), the height where layer i starts (1 at t_count = 0)
    double r;                             // t_1, where the tail starts
    double area;                          // v, the area of every layer
};

// The layers, computed once (the first call), immutable after.
const exp_layers &exponential_layers() noexcept;

// 64 random bits from any uniform random bit generator: one call of a
// 64-bit generator, two of a 32-bit one; from any other, the 53 bits of a
// uniform double in the top of the word.
template <class G> std::uint64_t random_word(G &g)
{
    using U = typename G::result_type;
    constexpr std::uint64_t lo = static_cast<std::uint64_t>(G::min());
    constexpr std::uint64_t hi = static_cast<std::uint64_t>(G::max());
    if constexpr (lo == 0 && hi == std::numeric_limits<std::uint64_t>::max() && sizeof(U) >= 8) {
        return static_cast<std::uint64_t>(g());
    } else if constexpr (lo == 0 && hi == 0xffffffffu) {
        const std::uint64_t a = static_cast<std::uint64_t>(g()) & 0xffffffffu;
        const std::uint64_t b = static_cast<std::uint64_t>(g()) & 0xffffffffu;
        return (a << 32) | b;
    } else {
        double u = std::generate_canonical<double, std::numeric_limits<double>::digits>(g);
        if (!(u < 1.0))
            u = 0x1.fffffffffffffp-1;
        return static_cast<std::uint64_t>(u * 0x1.0p64);
    }
}

// A word that the compiler must hold in a general register, as it was
// computed: it cannot pair it with a neighbour in a vector register.
[[gnu::always_inline]] inline void opaque_word(std::uint64_t &w)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(w));
#else
    (void)w;
#endif
}

template <std::size_t... k>
[[gnu::always_inline]] inline void opaque_words(std::uint64_t *w, std::index_sequence<k...>)
{
    (opaque_word(w[k]), ...);
}

// The generator that an out-of-line rest draws from: for a small one, a
// copy, copied back when the rest is done, so that the caller's generator
// never has its address taken and its words can stay in registers in the
// caller's loop (a call that took the generator itself would have them
// stored and loaded at every draw).  A large state, as std::mt19937_64's,
// is passed as it is.  The copy holds no reference to the caller's
// generator, which would let it escape all the same; a state of whole
// words comes back word by word, each opaque, as the compiler would
// otherwise load two at once into a vector register and hold the state
// there in the caller's loop.
template <class G, bool Copied = sizeof(G) <= 64 && std::is_trivially_copy_constructible_v<G> &&
                                 std::is_trivially_copy_assignable_v<G>>
struct generator_for_rest {
    [[gnu::always_inline]] explicit generator_for_rest(const G &home) : copy(home) {}
    [[gnu::always_inline]] G &get(G &) { return copy; }
    [[gnu::always_inline]] void back(G &home) const
    {
        if constexpr (sizeof(G) % sizeof(std::uint64_t) == 0) {
            constexpr std::size_t n = sizeof(G) / sizeof(std::uint64_t);
            auto w = std::bit_cast<std::array<std::uint64_t, n>>(copy);
            opaque_words(w.data(), std::make_index_sequence<n>{});
            home = std::bit_cast<G>(w);
        } else {
            home = copy;
        }
    }
    G copy;
};

template <class G> struct generator_for_rest<G, false> {
    [[gnu::always_inline]] explicit generator_for_rest(const G &) {}
    [[gnu::always_inline]] G &get(G &home) { return home; }
    [[gnu::always_inline]] void back(G &) const {}
};

// The layer from the top 10 bits of a word and u from the 53 below them (a
// source of 53-bit uniforms, like the C interface's, leaves the lowest
// bits 0: u then has 43 bits, the layer still its 10).
inline unsigned layer_of(std::uint64_t w)
{
    return static_cast<unsigned>(w >> 54);
}

inline std::uint64_t place_of(std::uint64_t w)
{
    return (w >> 1) & ((std::uint64_t(1) << 53) - 1);
}

// u < 2^53 as a double, exactly, by the signed conversion (one instruction
// where the unsigned one takes several).
inline double as_double(std::uint64_t u)
{
    return static_cast<double>(static_cast<std::int64_t>(u));
}

// The rest of an exponential draw whose first point left its layer's inner
// part: the wedge's height against exp(-y), the tail as r + a new draw,
// and new points until one is taken.
template <class G> [[gnu::noinline]] double exponential_rest(const exp_layers &z, G &g, unsigned i, std::uint64_t u)
{
    double offset = 0.0;
    for (;;) {
        const double y = as_double(u) * z.scale[i];
        if (i == 0) {
            offset += z.r; // beyond r the exponential starts again
        } else {
            const double v = as_double(place_of(random_word(g))) * 0x1.0p-53;
            const double height = z.bottom[i] + v * (z.bottom[i + 1] - z.bottom[i]);
            if (height < std::exp(-y))
                return offset + y;
        }
        const std::uint64_t w = random_word(g);
        i = layer_of(w);
        u = place_of(w);
        if (u < z.inner[i])
            return offset + as_double(u) * z.scale[i];
    }
}

// y >= 0 with the density exp(-y).
template <class G> inline double exponential(const exp_layers &z, G &g)
{
    const std::uint64_t w = random_word(g);
    const unsigned i = layer_of(w);
    const std::uint64_t u = place_of(w);
    if (u < z.inner[i]) [[likely]]
        return as_double(u) * z.scale[i];
    generator_for_rest<G> c(g);
    const double y = exponential_rest(z, c.get(g), i, u);
    c.back(g);
    return y;
}

// y taken modulo c = 2H: y - k c with k = floor(y / c), and a step of c
// where the rounding of the quotient put k one off; the result lies in
// [0, c[ (held below c, so that 1 - y / H cannot round below -1).  Without
// branches, as for small H a good share of the draws have k above 0.  (The
// product k c and the difference round: by no more than the resolution y
// is drawn at.)
inline double fold(double y, double c, double inverse_c)
{
    const double k = static_cast<double>(static_cast<std::int64_t>(y * inverse_c));
    double r = y - k * c;
    r = r < 0.0 ? r + c : r;
    r = r >= c ? r - c : r;
    const double below_c = c * (1.0 - 0x1.0p-53); // the double below c
    r = r < below_c ? r : below_c;
    return r < 0.0 ? 0.0 : r;
}

// Whether x, at or above -1, lies below 1: on its bits, so that no
// assumption of the user's flags about the arithmetic that made x can
// change the answer (a negative double's bits are a negative number).
inline bool below_one(double x)
{
    return std::bit_cast<std::int64_t>(x) < std::bit_cast<std::int64_t>(1.0);
}

// A draw whose x rounded to 1 (y below 2^-54 H, or the rounding of y / H):
// drawn again from y given that y lies above s = 2^-54 H, which for the
// exponential is s + a new draw (folded into [0, 2H - s[), so that it ends
// even where nearly all of the density lies within 2^-54 of 1.  There x
// below 1 - 2^-54 rounds to the double below 1 at the most, which is the
// draw where the arithmetic still gives 1.
template <class G>
[[gnu::noinline]] double x_near_one(const exp_layers &z, double H, double inverse_H, G &g)
{
    const double s = H * 0x1.0p-54;
    const double c = 2.0 * H - s; // infinite for H above half the largest double: then nothing to fold
    double e = exponential(z, g);
    if (e >= c)
        e = fold(e, c, 1.0 / c);
    const double y = s + e;
    const double x = 1.0 - y * inverse_H;
    return below_one(x) ? x : 0x1.fffffffffffffp-1;
}

// The smallest H drawn this way.  Below it the ways of the table serve:
// the resolution of y (about 2^-53 of a layer's width) would be coarse
// against [0, 2H[.
inline constexpr double exponential_from = 0x1.0p-10;

// Below this H every draw is folded, without a branch that would go
// either way (the fold is needed once in exp(2H) draws, and a branch that
// goes wrong that often costs more than the fold); above, the fold is a
// branch that rarely goes wrong, and no branch on H goes wrong where H
// changes about 2 from draw to draw, as in a heat bath.  Measured with the
// threshold at 0.75, 1.5, 2 and above every H, the draws with one H passed
// cost 0.93, 0.45, 0.46 and 0.45 of the inversion at H = 0.75, 0.36, 0.36,
// 0.36 and 0.47 at H = 3, and those of a heat bath at K = 0.7 0.28, 0.36,
// 0.39 and 0.31 (at K = 2, 0.22 but for the last, 0.31).
inline constexpr double fold_always_below = 0.75;

// Whether H >= c, for H at or above 0 (or -0) and c above 0: one
// comparison of the bits as whole numbers (those of -0 are negative),
// where one of doubles takes two instructions.
inline bool at_least(double H, double c)
{
    return std::bit_cast<std::int64_t>(H) >= std::bit_cast<std::int64_t>(c);
}

// What a draw at one H takes besides H: 1 / H, for the H the exponential
// serves (from exponential_from up, where 2^-900 is below half an ulp of
// H, so that |H| + 2^-900 is H).  For any other H it is some finite number
// that no draw reads, and no division by 0 is made (a user may trap it).
// Without a branch: a division under a branch the compiler leaves in the
// loop, where one made every time it hoists out of a loop with the same
// H.
inline double inverse_of(double H)
{
    return 1.0 / (std::fabs(H) + 0x1.0p-900);
}

// x = 1 - (y mod 2H) / H for y >= 0 with q = y / H, on x rather than y:
// 1 - (y - 2Hk) / H = 2k + 1 - q with k = floor(q / 2), whose subtraction
// is exact for k >= 1 (q lies in [2k, 2k + 2[), so that x lies in
// ]-1, 1] however q rounded; a user's flags that contract the product
// into the subtraction may take it a little below -1, and the caller
// takes only x with |x| < 1 (strictly_inside).  The resolution of x is
// that of q, 2^-53 q, as it is for y folded and divided.
//
// 2k is found by rounding rather than by two conversions: t = q - 1
// (exact from q = 2 on; below, the double nearest 1 - q negated), and the
// even whole number nearest t is what t + 1.5 * 2^53 rounds to, less
// 1.5 * 2^53, as the doubles from 2^53 to 2^54 are the even whole numbers;
// x = 2k - t is exact.  Where t is an odd whole number (q = 2k) the tie
// may give 2k - 2: x is then -1, which strictly_inside sends to the rest
// as it sends the 1 of the other side.  Each step is opaque to the
// compiler, so that no flags of the user's let it merge one with the next.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
inline double opaque(double v)
{
#if defined(__x86_64__)
    __asm__("" : "+x"(v));
#else
    __asm__("" : "+w"(v));
#endif
    return v;
}

inline double folded(double q)
{
    constexpr double evens = 0x1.8p53;
    const double t = opaque(q - 1.0);
    const double even = opaque(opaque(t + evens) - evens);
    return even - t;
}
#else
inline double folded(double q)
{
    const std::int64_t k = static_cast<std::int64_t>(q * 0.5);
    return static_cast<double>(2 * k + 1) - q;
}
#endif

// Whether |x| < 1, on the bits of x (its sign dropped).
inline bool strictly_inside(double x)
{
    constexpr std::uint64_t magnitude = ~(std::uint64_t(1) << 63);
    return (std::bit_cast<std::uint64_t>(x) & magnitude) < std::bit_cast<std::uint64_t>(1.0);
}

// Whether x = 1 - q lies in [-1, 1[ for q >= 0 without a fold or a draw
// again: q in [2^-53, 2[, one unsigned comparison of its bits.  (q below
// 2^-53, where x may round to 1, goes to the rest; so does q from 2 on.)
// It holds however the user's flags compute 1 - q: q below 2 and above
// 2^-53 as a double means the product it rounds is so too.
inline bool plainly_inside(double q)
{
    constexpr std::uint64_t low = 0x3ca0000000000000u; // the bits of 2^-53
    constexpr std::uint64_t two = 0x4000000000000000u; // and of 2
    return std::bit_cast<std::uint64_t>(q) - low < two - low;
}

// The rest of a draw at H >= exponential_from whose word w did not give x
// at once: its point left the layer's inner part, y / H came out at 2 or
// beyond (above fold_always_below, where the fold is a rare branch), or x
// rounded to 1.  From the same word, y modulo 2H and x = 1 - y / H, drawn
// again where that is 1.
template <class G>
[[gnu::noinline]] double exponential_draw_rest(const exp_layers &z, double H, double inverse_H, G &g,
                                               std::uint64_t w)
{
    const unsigned i = layer_of(w);
    const std::uint64_t u = place_of(w);
    double y = u < z.inner[i] ? as_double(u) * z.scale[i] : exponential_rest(z, g, i, u);
    const double c = 2.0 * H;
    if (y >= c)
        y = fold(y, c, 0.5 * inverse_H);
    const double x = 1.0 - y * inverse_H;
    if (!below_one(x))
        return x_near_one(z, H, inverse_H, g);
    return x;
}

// One x at H >= exponential_from, with inverse_H = 1 / H: the double
// nearest 1 - y / H, drawn again where that is 1, folded without a branch
// (Folded, for H below fold_always_below) or with a rare one.  In all but
// some 0.7 % of the draws one word gives x with a lookup, a comparison and
// four operations (and the fold); the rest goes out of line, `rest(w)`
// from the word w, which is exponential_draw_rest or a caller's own that
// ends in it.
template <bool Folded, class G, class Rest>
[[gnu::always_inline]] inline double draw_exponential(const exp_layers &z, double inverse_H, G &g, Rest &&rest)
{
    const std::uint64_t w = random_word(g);
    const unsigned i = layer_of(w);
    const std::uint64_t u = place_of(w);
    if (u < z.inner[i]) [[likely]] {
        // q = y / H, which reaches 2 where y reaches 2H.
        const double q = as_double(u) * z.scale[i] * inverse_H;
        if constexpr (Folded) {
            const double x = folded(q);
            if (strictly_inside(x)) [[likely]]
                return x;
        } else {
            if (plainly_inside(q)) [[likely]]
                return 1.0 - q;
            // y at 2H or beyond, once in exp(2H) draws (a fifth of them
            // just above fold_always_below), folded here rather than out
            // of line.
            const double x = folded(q);
            if (strictly_inside(x)) [[likely]]
                return x;
        }
    }
    return rest(w);
}

// The same for any H >= exponential_from.
template <class G, class Rest>
[[gnu::always_inline]] inline double draw_exponential(const exp_layers &z, double H, double inverse_H, G &g, Rest &&rest)
{
    if (at_least(H, fold_always_below)) [[likely]]
        return draw_exponential<false>(z, inverse_H, g, rest);
    return draw_exponential<true>(z, inverse_H, g, rest);
}

template <class G> [[gnu::always_inline]] inline double draw_exponential(const exp_layers &z, double H, double inverse_H, G &g)
{
    return draw_exponential(z, H, inverse_H, g,
                            [&](std::uint64_t w) {
                                generator_for_rest<G> c(g);
                                const double x = exponential_draw_rest(z, H, inverse_H, c.get(g), w);
                                c.back(g);
                                return x;
                            });
}

} // namespace o1tables::detail
