// The tight envelope of g1 at one field value.  The bins are laid from the
// right end x = 1 leftwards: with the bin area a, the bin whose right edge is
// r has the left edge r - a / g1(r), so its height is exactly g1(r), the
// largest value of g1 on it.  No root search is needed; the area is the
// smallest one whose Nd_poi bins reach -1, found by bisection.
#include "tight/tight.h"
#include "format/density_integral.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "numeric/numeric.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Relative width of the final bracket of the area search.
const double area_tolerance = 1e-10;
// The area written is raised by this much, so that a height recomputed from
// the written edges and area stays above g1 despite the last rounding.
const double area_margin = 1e-12;

// The left edge of the bin whose right edge is `right` and whose width may
// be at most `width`: right - width, raised to the next double when the
// subtraction rounded it down so far that the bin came out wider.  The
// raise is chosen without a branch: it falls either way about half the
// time, and a mispredicted branch here would stall the chain of the walk.
// The left edge is never 0 when it is raised (right - width gives +0 only
// for equal operands, and then right - left is width), so stepping the bits
// away from or towards 0 by the sign gives the next double up.
inline double left_edge(double right, double width)
{
    double left = right - width;
#if defined(__SSE2__)
    __m128d l = _mm_set_sd(left);
    __m128d raise = _mm_cmpgt_sd(_mm_sub_sd(_mm_set_sd(right), l), _mm_set_sd(width));
    __m128d magnitude = _mm_and_pd(l, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff)));
    raise = _mm_and_pd(raise, _mm_cmple_sd(magnitude, _mm_set_sd(DBL_MAX)));
    // +1 on the bits for a positive edge, -1 for a negative one.
    __m128i toward = _mm_or_si128(_mm_castpd_si128(_mm_cmplt_sd(l, _mm_setzero_pd())), _mm_set1_epi64x(1));
    __m128i step = _mm_and_si128(_mm_castpd_si128(raise), toward);
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(l), step)));
#else
    std::int64_t bits = std::bit_cast<std::int64_t>(left);
    std::int64_t raise = (right - left > width) & (std::fabs(left) <= DBL_MAX);
    return std::bit_cast<double>(bits + (-raise & ((bits >> 63) | 1)));
#endif
}

// Lays the bins of area a from x[Nd_poi] = 1 leftwards at the field value
// h.  True when the left edges reach -1 within Nd_poi bins; *stop is the
// index of the edge that did (0 when the last bin did it, or when -1 was not
// reached).
bool walk_reaches(double h, double a, double x[], int Nd_poi, int *stop)
{
    x[Nd_poi] = 1.0;
    for (int i = Nd_poi - 1; i >= 0; i--) {
        double left = left_edge(x[i + 1], a / std::exp((x[i + 1] - 1.0) * h));
        x[i] = left;
        if (left <= -1.0) {
            *stop = i;
            return true;
        }
    }
    *stop = 0;
    return false;
}

[[noreturn]] void unresolved_bins(double h)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "!!! --tight: at H=%f the bins near x=1 are too narrow for double precision; decrease H_max", h);
    nrerror(text);
}

} // namespace

double tight_envelope(double h, int Nd_poi, double x[])
{
    if (!(h >= 0.0) || !std::isfinite(h))
        nrerror("!!! --tight: the field value must be a finite number >= 0");
    int stop;
    // No envelope has less area than the integral; start just below it.
    double lo = o1format::density_integral(h) / Nd_poi;
    while (walk_reaches(h, lo, x, Nd_poi, &stop)) {
        lo = lo * 0.5;
        if (!(lo > 0.0))
            unresolved_bins(h);
    }
    // The excess grows with H towards about (log(Nd_poi) + 2) / Nd_poi; try
    // a little more than that first, then twice the excess as often as needed.
    double excess = (std::log(static_cast<double>(Nd_poi)) + 3.0) / Nd_poi;
    double hi = lo * (1.0 + excess);
    while (!walk_reaches(h, hi, x, Nd_poi, &stop)) {
        lo = hi;
        excess = excess * 2.0;
        hi = lo * (1.0 + excess);
        if (!std::isfinite(hi))
            unresolved_bins(h);
    }
    for (;;) {
        double mid = lo + (hi - lo) * 0.5;
        if (!(mid > lo && mid < hi) || hi - lo <= hi * area_tolerance)
            break;
        if (walk_reaches(h, mid, x, Nd_poi, &stop))
            hi = mid;
        else
            lo = mid;
    }
    walk_reaches(h, hi, x, Nd_poi, &stop);
    if (stop != 0)
        unresolved_bins(h);
    // The walk ended at or beyond -1: the first bin, cut at -1, is no wider
    // than the walk made it.
    x[0] = -1.0;
    for (int i = 0; i < Nd_poi; i++)
        if (!(x[i + 1] > x[i]))
            unresolved_bins(h);
    return hi * (1.0 + area_margin);
}

double tight_excess(double h, int Nd_poi)
{
    std::vector<double> x(static_cast<std::size_t>(Nd_poi) + 1);
    double a = tight_envelope(h, Nd_poi, x.data());
    return (Nd_poi * a) / o1format::density_integral(h) - 1.0;
}

void tight_build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a)
{
    set_field_value(H_value);
    Xlimit = 1.0;
    *a0 = o1format::density_integral(H_value) / Nd_poi;
    *a = tight_envelope(H_value, Nd_poi, x);
    for (int i = 0; i < Nd_poi; i++) {
        f1[i] = *a / (x[i + 1] - x[i]);
        double largest = g1(x[i + 1]);
        if (largest > f1[i]) {
            fatal_turn();
            std::fprintf(stderr, "!!! for f1[%d]=%f <max=%f on [%f,%f]\n", i, f1[i], largest, x[i], x[i + 1]);
            nrerror("f1 must be > max of the function g1");
        }
    }
}
