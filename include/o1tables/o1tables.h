/* Drawing x in [-1, 1[ with the density proportional to exp(H*x - H) from
 * the tables of an O1.res result file, from C (C99 or later) and, through
 * the module that is built on it, from FORTRAN.
 *
 *   char why[256];
 *   o1_table *t = o1_load("O1.res", why, sizeof why);
 *   if (!t) { fprintf(stderr, "%s\n", why); return 1; }
 *   o1_rng rng;
 *   o1_rng_seed(&rng, 12345);
 *   double x = o1_draw(t, 3.5, o1_rng_uniform, &rng);   (H = 3.5)
 *   o1_free(t);
 *
 * A loaded table is immutable: any number of threads may draw from one
 * table at once, each with its own generator state.  No call exits the
 * program or lets a C++ exception out: a fault is a NULL table with its
 * message, a NaN or a status (one of enum o1_status, which o1_strerror
 * names).
 *
 * Link with the library and the C++ runtime, for instance
 *   cc my.c $(pkg-config --cflags --libs o1tables)
 */
#ifndef O1TABLES_O1TABLES_H
#define O1TABLES_O1TABLES_H

#include "o1tables/version.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What o1_fill returns: 0 when every x is drawn, a negative code for the
 * fault that kept it from drawing (then nothing is written to x).  The
 * FORTRAN module has the same names and values. */
enum o1_status {
    O1_OK = 0,
    O1_ERR_DOMAIN = -1,  /* an H outside [H0, H_max[, or NaN */
    O1_ERR_SIZE = -2,    /* x and H differ in size (the FORTRAN module's arrays) */
    O1_ERR_NULL = -3,    /* a NULL table, uniform, generator state, H or x */
    O1_ERR_OVERLAP = -4, /* H and x overlap without being the same array */
    O1_ERR_MEMORY = -5,  /* no memory for the work */
    O1_ERR_INTERNAL = -6 /* a fault inside the library that none of the above names */
};

/* A line that says what a status means, such as "an H is outside the
 * table's range [H0, H_max[" for O1_ERR_DOMAIN; "unknown status" for a
 * value that is no status.  A static string: never freed. */
const char *o1_strerror(int status);

/* The library's version, "major.minor.patch": the O1TABLES_VERSION_STRING
 * of the o1tables/version.h it was built with, which a program may compare
 * with the header's it was compiled with. */
const char *o1_version(void);

/* A loaded table; made by o1_load, released by o1_free. */
typedef struct o1_table o1_table;

/* Loads and checks a result file.  NULL on any fault (a file that cannot be
 * read or is not a regular file, such as a FIFO, which is refused without
 * waiting; a damaged or truncated line; no memory), with the reason in
 * message: "path:line: what" for a fault on a line, "path: what" for the
 * whole file.  The message is cut to size - 1 characters and always ends
 * with a null character; it is "" on success.  message may be NULL (then
 * size is ignored). */
o1_table *o1_load(const char *path, char *message, size_t size);

/* Releases a table (NULL is allowed and does nothing). */
void o1_free(o1_table *table);

/* The range of H the table serves: H0 <= H < H_max.  NaN for NULL. */
double o1_h_min(const o1_table *table);
double o1_h_max(const o1_table *table);

/* A source of uniform doubles in [0, 1): called with the state it is
 * given, it returns the next one.  A value outside [0, 1) is taken as the
 * nearest one inside. */
typedef double (*o1_uniform)(void *state);

/* One x at H, always in [-1, 1[ otherwise.  NaN for each fault that
 * o1_fill would return as O1_ERR_DOMAIN (H outside [H0, H_max[ or NaN),
 * O1_ERR_NULL (table or uniform NULL, or state NULL with o1_rng_uniform),
 * O1_ERR_MEMORY or O1_ERR_INTERNAL; o1_fill tells them apart.  A draw
 * calls uniform once or a few times (on average a little more than once). */
double o1_draw(const o1_table *table, double H, o1_uniform uniform, void *state);

/* One x[i] at every H[i], i < n.  Everything is checked before the first
 * draw: O1_OK when all n are drawn; otherwise nothing is written to x and
 * the status says why: O1_ERR_NULL (table, uniform, H or x NULL while
 * n > 0, or state NULL with o1_rng_uniform), O1_ERR_OVERLAP (H and x share
 * memory without being the same array: x == H is allowed and draws in
 * place), O1_ERR_DOMAIN (some H outside [H0, H_max[ or NaN), O1_ERR_MEMORY.
 * n = 0 is O1_OK whatever the pointers. */
int o1_fill(const o1_table *table, size_t n, const double *H, double *x, o1_uniform uniform, void *state);

/* The built-in generator, xoshiro256** (period 2^256 - 1).  Its state is
 * the four words s; o1_rng_seed fills them from one 64-bit seed through
 * splitmix64.  One state per thread. */
typedef struct o1_rng {
    uint64_t s[4];
} o1_rng;

void o1_rng_seed(o1_rng *rng, uint64_t seed);

/* The next uniform double of an o1_rng (passed as void *): the top 53 bits
 * of the next word times 2^-53, in [0, 1).  Passed as the o1_uniform of
 * o1_draw and o1_fill, it is recognised and the sampler takes the
 * generator's full 64-bit words directly. */
double o1_rng_uniform(void *rng);

#ifdef __cplusplus
}
#endif

#endif /* O1TABLES_O1TABLES_H */
