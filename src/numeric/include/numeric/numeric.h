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

// ---- the turn of a fatal condition (fatal_turn.cpp) ----------------------

// Called before the first byte of a fatal condition's output (nrerror calls
// it itself; a caller that writes a diagnostic of its own first calls it
// before that).  In a thread that builds one piece of a run while other
// threads build others, it runs the hook that the thread has set: the hook
// waits until the output of every earlier piece is written and keeps the
// rest of the output back, so that the run ends as a serial run would.  The
// hook runs once; elsewhere this returns at once.
void fatal_turn();

// Sets the hook of fatal_turn for the calling thread; null for none.
void set_fatal_turn_hook(void (*hook)());

// ---- checked files (file_io.cpp) ----------------------------------------

// Opens `name` with `mode`; a file that cannot be opened is fatal, with a
// message that names it.
FILE *open_file(const char *name, const char *mode);

// Ends the run with a message naming the file when an earlier write or
// read on `fp` has failed.
void check_file(FILE *fp, const char *name);

// Flushes and closes `fp`; a failed write (a full disk, say) is fatal.
void close_file(FILE *fp, const char *name);

// Takes an exclusive lock on the working directory for the rest of the
// process, so that two runs never write the same files; a directory that
// another run holds ends this one at once, touching no file.
void lock_working_directory();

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

// The same stage, for an integrand that is +0 at every point below `from`:
// those points are not evaluated (adding +0 leaves the sum as it is), so
// the result is the same double as trapzd's.
double trapzd_from(integrand_fn func, double a, double b, int n, double from);

// The abscissae of a stage, point j being x and each next one the one
// before plus del (rounded as a double): advances *j and x over the points
// below `from`, up to point it + 1 at most, and returns the new x, the same
// double as the additions one by one would give.
double skip_points(double x, double del, int *j, int it, double from);

// Neville's extrapolation: the value at t of the polynomial through the
// points (xa[1..n], ya[1..n]) in *y, and the last correction in *dy.
void polint(const double xa[], const double ya[], int n, double t, double *y, double *dy);

// The integral of func from a to b, to the relative tolerance 1e-6.
double qromb(integrand_fn func, double a, double b);

// The same integral, bit for bit, for an integrand that is non-negative and
// monotone on [a, b]: when it is +0 at a, the first abscissa at which it is
// not +0 is found by bisection over the doubles with the integrand itself,
// and the stages skip the points before it.
double qromb_monotone(integrand_fn func, double a, double b);

// The smallest double x in [a, b] at which func is not +0, for a func that
// is +0 at a and non-decreasing on [a, b]; the double after b when func is
// +0 at b as well.
double first_nonzero(integrand_fn func, double a, double b);

// ---- Ridders' root finder (zriddr.cpp) ----------------------------------

// A residual function fn(x0, x, p), whose root in x is searched with x0
// and p held fixed.
typedef double (*residual_fn)(double, double, double);

// The root in x of fn(x0, x, p) = 0 inside the bracket [x1, x2], to the
// absolute tolerance xacc.
double zriddr(residual_fn fn, double x0, double x1, double x2, double xacc, double p);

// The same search for a caller that has already evaluated f1 = fn(x0, x1, p)
// and f2 = fn(x0, x2, p); *f_root receives fn(x0, root, p), the residual at
// the returned root, which the search has always evaluated on its way.
double zriddr_from_ends(residual_fn fn, double x0, double x1, double x2, double xacc, double p, double f1, double f2,
                        double *f_root);

// ---- threads (threads.cpp) ----------------------------------------------

// The number of threads a parallel part of the run uses: the first number of
// the environment variable OMP_NUM_THREADS when it is a whole number of 1 or
// more, otherwise the number of cores the process may run on (at least 1).
int thread_count();
