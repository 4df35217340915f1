// One stage of the extended trapezoidal rule, refining the estimate that
// the stage before it left behind.
#include "numeric/numeric.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

// Jumps shorter than this are not worth their set-up.
const double shortest_jump = 16.0;

// The unit u of the binade of x (the doubles of x's exponent, multiples of
// u) and the end of it that x moves towards when it grows: 2^e or -2^(e-1)
// for x = f * 2^e with 0.5 <= |f| < 1.  Both are powers of two, so they are
// made from x's exponent bits where they are normal doubles (true then);
// elsewhere (and for 0) as frexp and ldexp give them.
bool binade(double x, double *u, double *end)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    std::uint64_t field = bits >> 52 & 0x7ff;
    if (field >= 53 && field <= 2045) {
        *u = std::bit_cast<double>((field - 52) << 52);
        *end = x < 0.0 ? -std::bit_cast<double>(field << 52) : std::bit_cast<double>((field + 1) << 52);
        return true;
    }
    int e;
    double f = std::frexp(x, &e);
    *u = std::ldexp(1.0, e - 53);
    *end = f < 0.0 ? -std::ldexp(1.0, e - 1) : std::ldexp(1.0, e);
    return false;
}

} // namespace

// Point j of a stage is x; the next is x + del, rounded.  Within one binade
// (the doubles of one exponent, which are the multiples of one unit u, its
// closed ends included) that rounding goes to the multiple of u nearest to
// x + del, which is x + q*u with q the whole number nearest to del/u, the
// same for every x of the binade, unless del/u lies exactly half-way
// between two whole numbers (then the tie goes to the even neighbour, which
// depends on x).  So while the exact sums stay inside the binade, m steps
// move the bits of x by m*q, and m steps are taken at once; near the ends of
// a binade, near 0 and on a tie the steps are taken one by one.  The result
// is the same double as m repeated additions.
abscissa skip_points(double x, double del, int j, int it, double from)
{
    while (j <= it && x < from) {
        double u;
        double end;
        bool normal = binade(x, &u, &end);
        double r = del / u;
        double whole = std::floor(r);
        double m = -1.0;
        if (del > 0.0 && std::fabs(x) >= DBL_MIN && r < 4503599627370496.0 && r - whole != 0.5) {
            double q = r - whole < 0.5 ? whole : whole + 1.0;
            double d = q * u;
            if (d > 0.0) {
                // Step i (i = 1, 2, ...) sums x + (i - 1)*d + del, which must
                // not pass `end`; points j .. j + m - 1 must lie below
                // `from`; and no point past it + 1.  Two steps of margin
                // against the rounding of these estimates.
                double safe = std::floor((end - x - del) / d) - 2.0;
                double below = std::floor((from - x) / d) - 2.0;
                double left = static_cast<double>(it + 1 - j);
                m = safe < below ? safe : below;
                if (left < m)
                    m = left;
                if (m >= shortest_jump) {
                    std::uint64_t steps = static_cast<std::uint64_t>(m) * static_cast<std::uint64_t>(q);
                    // Upwards is a larger magnitude for x > 0, a smaller one
                    // for x < 0.
                    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
                    x = std::bit_cast<double>(x > 0.0 ? bits + steps : bits - steps);
                    j += static_cast<int>(m);
                    continue;
                }
            }
        }
        // No jump: what kept it from x (the binade's unit, a tie, the end of
        // the binade, of the points below `from` or of the stage near) keeps
        // it from every later point of the binade, so the points are added
        // one by one up to the binade's end without looking again.
        do {
            x += del;
            ++j;
        } while (normal && j <= it && x < from && x < end);
    }
    return abscissa{x, j};
}

double trapzd(integrand_fn func, double a, double b, int n, double previous, double from)
{
    if (n == 1) {
        double fa = func(a);
        double fb = func(b);
        return (fa + fb) * (0.5 * (b - a));
    }
    int it = 1;
    for (int j = 1; j < n - 1; j++)
        it <<= 1;
    double tnm = it;
    double del = (b - a) / tnm;
    double x = a + 0.5 * del;
    double sum = 0.0;
    // The points before `from` would each add +0 to the sum, which leaves
    // it +0: only the abscissae are carried along.
    abscissa first = skip_points(x, del, 1, it, from);
    x = first.x;
    for (int j = first.j; j <= it; j++, x += del)
        sum += func(x);
    return 0.5 * (previous + (b - a) * sum / tnm);
}
