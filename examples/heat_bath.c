/* A heat-bath loop over a ring of classical unit spins with the coupling K
 * between neighbours, in C through the library's C API.  Each update turns
 * spin i towards the local field K (s[i-1] + s[i+1]): the cosine of its
 * angle to the field is drawn from exp(H x - H) with H = K |s[i-1] + s[i+1]|,
 * so H changes at every draw.  The mean bond energy s[i].s[i+1], with its
 * error bar from binning the sweeps, is compared with the exact value of the
 * infinite chain, coth(K) - 1/K.
 *
 *   heat_bath_c [O1.res [K [sweeps]]]        (K = 2 and 200 sweeps by default)
 *
 * The table must serve every H from 0 to 2K.  Exit status 0 when the two
 * agree within 3 error bars, 3 when they do not, 1 when the table cannot be
 * used and 2 for arguments that are not numbers.
 */
#include "o1tables/o1tables.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

enum { N = 1000, max_bins = 20 };

typedef struct {
    double x, y, z;
} spin;

/* A unit vector at the cosine c to the unit vector n, at the azimuth phi. */
static spin around(spin n, double c, double phi)
{
    /* A unit vector e1 perpendicular to n, and e2 = n x e1. */
    spin e1, e2, r;
    double l, s, a, b;
    if (fabs(n.x) < 0.9) {
        e1.x = 0.0, e1.y = -n.z, e1.z = n.y;
    } else {
        e1.x = -n.z, e1.y = 0.0, e1.z = n.x;
    }
    l = sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z);
    e1.x /= l, e1.y /= l, e1.z /= l;
    e2.x = n.y * e1.z - n.z * e1.y;
    e2.y = n.z * e1.x - n.x * e1.z;
    e2.z = n.x * e1.y - n.y * e1.x;
    s = sqrt(fmax(0.0, 1.0 - c * c));
    a = s * cos(phi), b = s * sin(phi);
    r.x = c * n.x + a * e1.x + b * e2.x;
    r.y = c * n.y + a * e1.y + b * e2.y;
    r.z = c * n.z + a * e1.z + b * e2.z;
    return r;
}

/* The argument as a finite number; 0 if it is not one. */
static int number(const char *arg, double *value)
{
    char *end;
    errno = 0;
    *value = strtod(arg, &end);
    return end != arg && *end == '\0' && errno == 0 && isfinite(*value);
}

/* The argument as a whole number of at least `least`; 0 if it is not one. */
static int whole(const char *arg, int least, int *value)
{
    char *end;
    long v;
    errno = 0;
    v = strtol(arg, &end, 10);
    if (end == arg || *end != '\0' || errno != 0 || v < least || v > 100000000L)
        return 0;
    *value = (int)v;
    return 1;
}

int main(int argc, char **argv)
{
    const char *file = argc > 1 ? argv[1] : "O1.res";
    double K = 2.0;
    int sweeps = 200;
    char why[512];
    o1_table *table;
    o1_rng rng;
    static spin s[N];
    double bin_sum[max_bins] = {0.0};
    int i, sweep, bins, per_bin, first, b;
    double mean, var, error, exact, apart;
    const double two_pi = 6.283185307179586;

    if (argc > 2 && !(number(argv[2], &K) && K > 0.0)) {
        fprintf(stderr, "heat_bath_c: K must be a number above 0, not '%s'\n", argv[2]);
        return 2;
    }
    if (argc > 3 && !whole(argv[3], 5, &sweeps)) {
        fprintf(stderr, "heat_bath_c: sweeps must be a whole number of at least 5, not '%s'\n", argv[3]);
        return 2;
    }
    if (argc > 4) {
        fprintf(stderr, "usage: heat_bath_c [O1.res [K [sweeps]]]\n");
        return 2;
    }

    table = o1_load(file, why, sizeof why);
    if (table == NULL) {
        fprintf(stderr, "%s\n", why);
        return 1;
    }
    if (o1_h_min(table) > 0.0 || !(2.0 * K < o1_h_max(table))) {
        fprintf(stderr, "the table serves H in [%f, %f[, the ring needs [0, %f]\n", o1_h_min(table),
                o1_h_max(table), 2.0 * K);
        o1_free(table);
        return 1;
    }

    /* The first fifth of the sweeps (at least) brings the ring to
     * equilibrium; the rest fall into bins of equal numbers of sweeps. */
    bins = sweeps - sweeps / 5 < max_bins ? sweeps - sweeps / 5 : max_bins;
    per_bin = (sweeps - sweeps / 5) / bins;
    first = sweeps - bins * per_bin;

    o1_rng_seed(&rng, 2026);
    for (i = 0; i < N; i++)
        s[i].x = 0.0, s[i].y = 0.0, s[i].z = 1.0;
    for (sweep = 0; sweep < sweeps; sweep++) {
        for (i = 0; i < N; i++) {
            const spin *a = &s[(i + N - 1) % N];
            const spin *c = &s[(i + 1) % N];
            spin f, n;
            double H, cosine;
            f.x = K * (a->x + c->x), f.y = K * (a->y + c->y), f.z = K * (a->z + c->z);
            H = sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
            if (H > 0.0)
                n.x = f.x / H, n.y = f.y / H, n.z = f.z / H;
            else
                n.x = 0.0, n.y = 0.0, n.z = 1.0;
            cosine = o1_draw(table, H, o1_rng_uniform, &rng);
            s[i] = around(n, cosine, two_pi * o1_rng_uniform(&rng));
        }
        if (sweep >= first) {
            double e = 0.0;
            for (i = 0; i < N; i++) {
                const spin *a = &s[i];
                const spin *c = &s[(i + 1) % N];
                e += a->x * c->x + a->y * c->y + a->z * c->z;
            }
            bin_sum[(sweep - first) / per_bin] += e / N;
        }
    }
    o1_free(table);

    mean = 0.0;
    for (b = 0; b < bins; b++)
        mean += bin_sum[b] / per_bin;
    mean /= bins;
    var = 0.0;
    for (b = 0; b < bins; b++)
        var += (bin_sum[b] / per_bin - mean) * (bin_sum[b] / per_bin - mean);
    error = sqrt(var / (bins - 1) / bins);
    exact = 1.0 / tanh(K) - 1.0 / K;
    apart = fabs(mean - exact) / error;
    printf("K=%g, %d spins, %d sweeps (%d bins of %d): mean s[i].s[i+1] = %.5f +- %.5f, exact coth(K) - 1/K = %.5f\n",
           K, N, sweeps, bins, per_bin, mean, error, exact);
    if (apart <= 3.0) {
        printf("agree: %.1f error bars apart\n", apart);
        return 0;
    }
    printf("DISAGREE: %.1f error bars apart\n", apart);
    return 3;
}
