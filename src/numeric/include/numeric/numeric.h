// The numerical toolkit: Romberg integration, Ridders' root finder and the
// tables of doubles with an arbitrary index range.  Stateless: every result
// comes back as a value.  A condition a routine cannot go on from is a
// fatal_error (runtime/fatal_error.h) with the routine's message.
#pragma once

// ---- tables of doubles (vector.cpp) -------------------------------------

// A table of doubles with the indices l..u; never null.
double *vector(int l, int u);

// Gives back a table made by `vector` for the lowest index l.
void free_vector(double *v, int l, int u);

// ---- Romberg integration (trapzd.cpp, polint.cpp, qromb.cpp) ------------

// An integrand: one double in, one double out; any context comes from
// process-wide variables.
typedef double (*integrand_fn)(double);

// Stage n of the extended trapezoidal rule on [a, b]: for n = 1 the
// two-point rule, for n > 1 `previous` (the estimate of stage n - 1 of the
// same integral) refined with the 2^(n-2) new points.  The points below
// `from`, where the integrand is +0, are not evaluated (adding +0 leaves the
// sum as it is), so the result is the same double as evaluating them;
// -HUGE_VAL evaluates them all.
double trapzd(integrand_fn func, double a, double b, int n, double previous, double from);

// Where skip_points leaves the walk over the abscissae of a stage.
struct abscissa {
    double x;
    int j;
};

// The abscissae of a stage, point j being x and each next one the one
// before plus del (rounded as a double): steps over the points below
// `from`, up to point it + 1 at most, and returns the first point not
// skipped, the same double as the additions one by one would give.
abscissa skip_points(double x, double del, int j, int it, double from);

// What Neville's extrapolation gives: the value and its last correction.
struct extrapolation {
    double y;
    double dy;
};

// The value at t of the polynomial through the points (xa[1..n],
// ya[1..n]), and the last correction as its error estimate.
extrapolation polint(const double xa[], const double ya[], int n, double t);

// The integral of func from a to b, to the relative tolerance 1e-6, for an
// integrand that is non-negative and non-decreasing on [a, b] (g1 at any
// H >= 0): when it is +0 at a (and a < b), the first abscissa at which it is
// not +0 is found by bisection over the doubles, and the stages skip the
// points before it.  The result is the same double as Romberg's over every
// point.
double qromb(integrand_fn func, double a, double b);

// The smallest double x in [a, b] at which func is not +0, for a func that
// is +0 at a and non-decreasing on [a, b]; the double after b when func is
// +0 at b as well.
double first_nonzero(integrand_fn func, double a, double b);

// ---- Ridders' root finder (zriddr.cpp) ----------------------------------

// A residual function fn(x0, x, p), whose root in x is searched with x0
// and p held fixed.
typedef double (*residual_fn)(double, double, double);

// A root and the residual there, fn(x0, x, p), which the search has always
// evaluated on its way.
struct ridders_root {
    double x;
    double f;
};

// The root in x of fn(x0, x, p) = 0 inside the bracket [x1, x2], to the
// absolute tolerance xacc, for a caller that has evaluated the ends:
// f1 = fn(x0, x1, p) and f2 = fn(x0, x2, p).
ridders_root zriddr(residual_fn fn, double x0, double x1, double x2, double xacc, double p, double f1, double f2);
