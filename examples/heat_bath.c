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
 * It takes the arguments of heat_bath.cpp and heat_bath.f90 and prints the
 * same lines.  K is a number of at least 0.001 and the sweeps a whole number
 * from 5 to 100000000; the table must serve every H from 0 to 2K.  Exit
 * status 0 when the mean agrees with the exact value within 3 error bars, 3
 * when it does not, 1 when the table cannot be used and 2 for a wrong
 * command line.
 */
#include "o1tables/o1tables.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

static const char *const name = "heat_bath_c";

static const char *const help =
    "\n"
    "A heat-bath simulation of a ring of 1000 classical unit spins with the\n"
    "coupling K between neighbours, drawing the cosine of each spin's angle to\n"
    "its local field from the tables of O1.res (the file named, O1.res by\n"
    "default).  It compares the mean bond energy s[i].s[i+1], with its error\n"
    "bar, with the exact value of the infinite chain, coth(K) - 1/K.\n"
    "\n"
    "  K           the coupling, a number of at least 0.001 (2 by default); the\n"
    "              table must serve every H from 0 to 2K\n"
    "  sweeps      a whole number from 5 to 100000000 (200 by default); the\n"
    "              first fifth brings the ring to equilibrium\n"
    "  -h, --help  prints this help and ends\n"
    "\n"
    "Exit status: 0 when the mean agrees with the exact value within 3 error\n"
    "bars, 3 when it does not, 1 when the table cannot be used, 2 for a wrong\n"
    "command line.\n";

/* A wrong command line: what is wrong (the word in it after `what`, then
 * `after`), the usage, status 2. */
static int refuse(const char *what, const char *word, const char *after)
{
    fprintf(stderr, "%s: %s%s%s\nUsage: %s [O1.res [K [sweeps]]]\n(%s --help tells more)\n", name, what, word,
            after, name, name);
    return 2;
}

/* The number of digits from *i on, *i moved past them. */
static size_t digits(const char *w, size_t *i)
{
    size_t from = *i;
    while (w[*i] >= '0' && w[*i] <= '9')
        ++*i;
    return *i - from;
}

/* A decimal number: a sign, digits with a point, an exponent. */
static int decimal(const char *w)
{
    size_t i = 0, whole, fraction = 0;
    if (w[i] == '+' || w[i] == '-')
        i++;
    whole = digits(w, &i);
    if (w[i] == '.') {
        i++;
        fraction = digits(w, &i);
    }
    if (whole + fraction == 0)
        return 0;
    if (w[i] == 'e' || w[i] == 'E') {
        i++;
        if (w[i] == '+' || w[i] == '-')
            i++;
        if (digits(w, &i) == 0)
            return 0;
    }
    return w[i] == '\0';
}

int main(int argc, char **argv)
{
    const char *operands[3] = {"O1.res", "2", "200"};
    int given = 0, options_end = 0;
    double K;
    int sweeps;
    char why[512];
    o1_table *table;
    o1_rng rng;
    static spin s[N];
    double bin_sum[max_bins] = {0.0};
    int i, sweep, bins, per_bin, first, b;
    double mean, var, error, exact, apart;
    const double two_pi = 6.283185307179586;

    /* The arguments: -h or --help, -- before operands that start with a dash. */
    for (i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (options_end || word[0] != '-' || word[1] == '\0') {
            if (given < 3)
                operands[given] = word;
            given++;
        } else if (strcmp(word, "--") == 0) {
            options_end = 1;
        } else if (strcmp(word, "-h") == 0 || strcmp(word, "--help") == 0) {
            printf("Usage: %s [O1.res [K [sweeps]]]\n%s", name, help);
            return fflush(stdout) == 0 ? 0 : 1;
        } else {
            return refuse("unknown option ", word, "");
        }
    }
    if (given > 3)
        return refuse("too many arguments", "", "");
    K = decimal(operands[1]) ? strtod(operands[1], NULL) : 0.0;
    if (!(isfinite(K) && K >= 0.001))
        return refuse("K must be a number of at least 0.001, not '", operands[1], "'");
    sweeps = strlen(operands[2]) <= 9 && strspn(operands[2], "0123456789") == strlen(operands[2])
                 ? (int)strtol(operands[2], NULL, 10)
                 : 0;
    if (sweeps < 5 || sweeps > 100000000)
        return refuse("sweeps must be a whole number from 5 to 100000000, not '", operands[2], "'");

    table = o1_load(operands[0], why, sizeof why);
    if (table == NULL) {
        fprintf(stderr, "%s: %s\n", name, why);
        return 1;
    }
    if (o1_h_min(table) > 0.0 || !(2.0 * K < o1_h_max(table))) {
        fprintf(stderr, "%s: the table serves H in [%f, %f[, the ring needs [0, %f]\n", name, o1_h_min(table),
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
    printf("K=%s, %d spins, %d sweeps (%d bins of %d): mean s[i].s[i+1] = %.5f +- %.5f, exact coth(K) - 1/K = %.5f\n",
           operands[1], N, sweeps, bins, per_bin, mean, error, exact);
    printf("%s: %.1f error bars apart\n", apart <= 3.0 ? "agree" : "DISAGREE", apart);
    if (fflush(stdout) != 0)
        return 1;
    return apart <= 3.0 ? 0 : 3;
}
