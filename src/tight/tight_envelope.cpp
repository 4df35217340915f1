// The tight envelope of g1 at one field value.  The bins are laid from the
// right end x = 1 leftwards: with the bin area a, the bin whose right edge is
// r has the left edge r - a / g1(r), so its height is exactly g1(r), the
// largest value of g1 on it.  No root search is needed; the area is the
// smallest one whose Nd_poi bins reach -1, found by bisection.
#include "tight/tight.h"
#include "format/density_integral.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "runtime/fatal_error.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Relative width of the final bracket of the area search.
const double area_tolerance = 1e-10;
// The area written is raised by this much, so that a height recomputed from
// the written edges and area stays above g1 despite the last rounding.
const double area_margin = 1e-12;

// The next double above v, for a finite v.
double next_up(double v)
{
    if (v == 0.0)
        return std::nextafter(v, 1.0);
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    bits = v > 0.0 ? bits + 1 : bits - 1;
    return std::bit_cast<double>(bits);
}

// Lays the bins of area a from x[Nd_poi] = 1 leftwards at the field value
// h.  True when the left edges reach -1 within Nd_poi bins; *stop is the
// index of the edge that did (0 when the last bin did it, or when -1 was not
// reached).
bool walk_reaches(double h, double a, double x[], int Nd_poi, int *stop)
{
    x[Nd_poi] = 1.0;
    for (int i = Nd_poi - 1; i >= 0; i--) {
        double right = x[i + 1];
        double width = a / std::exp((right - 1.0) * h);
        double left = right - width;
        // Round the left edge up when the subtraction rounded it down, so
        // that the bin is never wider than a / g1(right).
        if (right - left > width && std::isfinite(left))
            left = next_up(left);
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
    throw fatal_error(text);
}

} // namespace

double tight_envelope(double h, int Nd_poi, double x[])
{
    if (!(h >= 0.0) || !std::isfinite(h))
        throw fatal_error("!!! --tight: the field value must be a finite number >= 0");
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
            const char *pattern = "!!! for f1[%d]=%f <max=%f on [%f,%f]\n";
            std::string diagnostic(
                static_cast<std::size_t>(std::snprintf(nullptr, 0, pattern, i, f1[i], largest, x[i], x[i + 1])), ' ');
            std::snprintf(diagnostic.data(), diagnostic.size() + 1, pattern, i, f1[i], largest, x[i], x[i + 1]);
            throw fatal_error("f1 must be > max of the function g1", diagnostic);
        }
    }
}

void too_narrow_bins(double h)
{
    unresolved_bins(h);
}
