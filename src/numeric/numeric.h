// The numerical toolkit: Romberg integration, Ridders' root finder, the
// tables of doubles with an arbitrary index range, and the one fatal error
// exit (with the checked file operations built on it) that every other
// part of the program uses.
#pragma once

#include <cstdio>

// ---- fatal error exit (nrerror.cpp) -------------------------------------

// Writes the message and a newline, then "...now exiting to system...\n",
// to the error stream and ends the process with status 1; never returns.
[[noreturn]] void nrerror(const char *message);

// ---- checked files (file_io.cpp) ----------------------------------------

// Opens `name` with `mode`; a file that cannot be opened is fatal, with a
// message that names it.
FILE *open_file(const char *name, const char *mode);

// Ends the run with a message naming the file when an earlier write or
// read on `fp` has failed.
void check_file(FILE *fp, const char *name);

// Flushes and closes `fp`; a failed write (a full disk, say) is fatal.
void close_file(FILE *fp, const char *name);

// ---- tables of doubles (vector.cpp) -------------------------------------

// A table of doubles with the indices l..u; never null.
double *vector(int l, int u);

// Gives back a table made by `vector` for the lowest index l.
void free_vector(double *v, int l, int u);

// ---- Romberg integration (trapzd.cpp, polint.cpp, qromb.cpp) ------------

// An integrand: one double in, one double out; any context comes from
// process-wide variables.
typedef double (*integrand_fn)(double);

// Stage n of the extended trapezoidal rule on [a, b]; stages of one
// integral must be called with n = 1, 2, 3, ... in order.
double trapzd(integrand_fn func, double a, double b, int n);

// Neville's extrapolation: the value at t of the polynomial through the
// points (xa[1..n], ya[1..n]) in *y, and the last correction in *dy.
void polint(const double xa[], const double ya[], int n, double t, double *y, double *dy);

// The integral of func from a to b, to the relative tolerance 1e-6.
double qromb(integrand_fn func, double a, double b);

// ---- Ridders' root finder (zriddr.cpp) ----------------------------------

// A residual function fn(x0, x, p), whose root in x is searched with x0
// and p held fixed.
typedef double (*residual_fn)(double, double, double);

// The root in x of fn(x0, x, p) = 0 inside the bracket [x1, x2], to the
// absolute tolerance xacc.
double zriddr(residual_fn fn, double x0, double x1, double x2, double xacc, double p);
