// Romberg integration: trapezoid stages extrapolated to zero step size.
#include "numeric/numeric.h"
#include "runtime/fatal_error.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

const double relative_tolerance = 1.0e-6;
// Stage n has 2^(n-2) new points in a 32-bit count, so no stage past 32
// can be formed.
const int max_stages = 32;
const int points = 5;

// Romberg integration whose stages skip the points below `from`.
double romberg(integrand_fn func, double a, double b, double from)
{
    // Index 0 is unused: the tables run from stage 1.
    double s[max_stages + 2];
    double h[max_stages + 3];
    h[1] = 1.0;
    double previous = 0.0;
    for (int j = 1; j <= max_stages; j++) {
        s[j] = trapzd(func, a, b, j, previous, from);
        previous = s[j];
        if (j >= points) {
            // polint sees elements 1..5: stages j-4 .. j.
            extrapolation e = polint(&h[j - points], &s[j - points], points, 0.0);
            if (std::fabs(e.dy) < relative_tolerance * std::fabs(e.y))
                return e.y;
            // An integral that is 0 at every sample point can never meet the
            // relative test.
            if (e.y == 0.0 && e.dy == 0.0)
                return 0.0;
        }
        h[j + 1] = 0.25 * h[j];
    }
    nrerror("Too many steps in routine qromb");
}

bool is_plus_zero(double v)
{
    return v == 0.0 && !std::signbit(v);
}

// The doubles in their order as unsigned integers, and back.
std::uint64_t order_key(double v)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    return (bits & 0x8000000000000000u) != 0 ? ~bits : bits | 0x8000000000000000u;
}

double from_order_key(std::uint64_t key)
{
    return std::bit_cast<double>((key & 0x8000000000000000u) != 0 ? key & 0x7fffffffffffffffu : ~key);
}

} // namespace

double first_nonzero(integrand_fn func, double a, double b)
{
    if (is_plus_zero(func(b)))
        return std::nextafter(b, HUGE_VAL);
    // func is +0 at lo and not +0 at hi; no double lies between them at the end.
    std::uint64_t lo = order_key(a);
    std::uint64_t hi = order_key(b);
    while (hi - lo > 1) {
        std::uint64_t mid = lo + (hi - lo) / 2;
        if (is_plus_zero(func(from_order_key(mid))))
            lo = mid;
        else
            hi = mid;
    }
    return from_order_key(hi);
}

double qromb(integrand_fn func, double a, double b)
{
    // Only an integrand that starts at +0 and runs forward has a prefix of
    // +0 points; a decreasing one is +0 at most at the end.
    double from = -HUGE_VAL;
    if (a < b && is_plus_zero(func(a)))
        from = first_nonzero(func, a, b);
    return romberg(func, a, b, from);
}
