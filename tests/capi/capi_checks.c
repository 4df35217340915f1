/* The C API as a C program sees it: load failures and their messages, H
 * outside the range, each status of o1_fill and its words, the version,
 * and the statistics of o1_fill.  Run in a directory
 * holding O1.res (H from 0 to 10) and damaged.res (a copy damaged on the
 * line given as the first argument), with the project's version as the
 * second; one line per check, status 0 when all pass.
 * Compiled as C99 with -pedantic and warnings as errors.
 */
#include "o1tables/o1tables.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failed = 0;

static void check(int ok, const char *what, const char *detail)
{
    if (ok) {
        printf("ok - %s\n", what);
    } else {
        printf("FAIL - %s: %s\n", what, detail);
        failed++;
    }
}

static int starts_with(const char *text, const char *head)
{
    return strncmp(text, head, strlen(head)) == 0;
}

/* The mean and variance of x under exp(H x - H) on [-1, 1[. */
static double exact_mean(double H)
{
    return H < 1e-4 ? H / 3.0 : 1.0 / tanh(H) - 1.0 / H;
}
static double exact_variance(double H)
{
    return H < 1e-3 ? 1.0 / 3.0 - H * H / 15.0 : 1.0 / (H * H) - 1.0 / (sinh(H) * sinh(H));
}

/* A caller's own uniform: splitmix64's words as doubles of 53 bits. */
static double own_uniform(void *state)
{
    uint64_t *counter = (uint64_t *)state;
    uint64_t z = (*counter += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    return (double)(z >> 11) * (1.0 / 9007199254740992.0);
}

enum { draws = 200000 };
static double H[draws], x[draws];

/* o1_fill at one H: every x in [-1, 1[ and the mean within 4 standard
 * errors of coth(H) - 1/H. */
static void fill_statistics(const o1_table *t, double h, o1_uniform uniform, void *state, const char *what)
{
    char detail[200];
    double sum = 0.0, mean, se;
    int i, inside = 1, status;
    for (i = 0; i < draws; i++)
        H[i] = h;
    status = o1_fill(t, draws, H, x, uniform, state);
    for (i = 0; i < draws; i++) {
        inside = inside && x[i] >= -1.0 && x[i] < 1.0;
        sum += x[i];
    }
    mean = sum / draws;
    se = sqrt(exact_variance(h) / draws);
    snprintf(detail, sizeof detail, "status %d, mean %.6f, exact %.6f, standard error %.6f", status, mean, exact_mean(h), se);
    check(status == 0 && inside && fabs(mean - exact_mean(h)) < 4.0 * se, what, detail);
}

int main(int argc, char **argv)
{
    char message[256], head[64], detail[400];
    o1_table *t;
    o1_rng rng;
    uint64_t counter = 99;
    double outside[] = {-0.5, 10.0, 1e300, -1e-300};
    double some[4] = {1.0, 2.0, 3.0, 10.0};
    double kept[4] = {7.0, 7.0, 7.0, 7.0};
    double buffer[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
    size_t i;
    int all_nan;

    if (argc != 3) {
        fprintf(stderr, "usage: capi_checks damaged_line version\n");
        return 2;
    }

    /* Load failures: NULL, and the message names the file (and the line). */
    t = o1_load("missing.res", message, sizeof message);
    check(t == NULL && starts_with(message, "missing.res: cannot open the file"), "a missing file gives NULL and says so",
          message);
    t = o1_load("damaged.res", message, sizeof message);
    snprintf(head, sizeof head, "damaged.res:%s: ", argv[1]);
    check(t == NULL && starts_with(message, head), "a damaged line gives NULL and path:line: what", message);
    t = o1_load("damaged.res", message, 12);
    check(t == NULL && strcmp(message, "damaged.res") == 0, "the message is cut to its size with a null at the end",
          message);
    t = o1_load("damaged.res", NULL, 0);
    check(t == NULL, "no message buffer is needed", "");
    t = o1_load(NULL, message, sizeof message);
    check(t == NULL && message[0] != '\0', "a NULL path gives NULL and a message", message);

    t = o1_load("O1.res", message, sizeof message);
    check(t != NULL && message[0] == '\0', "the good table loads and the message is empty", message);
    if (t == NULL) {
        printf("%d failed\n", failed);
        return 1;
    }
    snprintf(detail, sizeof detail, "%g %g", o1_h_min(t), o1_h_max(t));
    check(o1_h_min(t) == 0.0 && o1_h_max(t) == 10.0, "the range is H0 = 0 to H_max = 10", detail);
    check(isnan(o1_h_min(NULL)) && isnan(o1_h_max(NULL)), "a NULL table has no range", "");

    /* H outside [H0, H_max[: NaN from o1_draw, O1_ERR_DOMAIN from o1_fill with
     * x untouched; each other fault its own status. */
    o1_rng_seed(&rng, 1);
    all_nan = 1;
    for (i = 0; i < sizeof outside / sizeof outside[0]; i++)
        all_nan = all_nan && isnan(o1_draw(t, outside[i], o1_rng_uniform, &rng));
    all_nan = all_nan && isnan(o1_draw(t, nan(""), o1_rng_uniform, &rng));
    all_nan = all_nan && isnan(o1_draw(t, -0.5, own_uniform, &counter));
    check(all_nan, "o1_draw gives NaN for H below H0, at H_max, far above and NaN", "");
    check(isnan(o1_draw(NULL, 1.0, o1_rng_uniform, &rng)) && isnan(o1_draw(t, 1.0, NULL, &rng)),
          "o1_draw gives NaN for a NULL table or uniform", "");
    check(o1_fill(t, 4, some, kept, o1_rng_uniform, &rng) == O1_ERR_DOMAIN &&
              kept[0] == 7.0 && kept[1] == 7.0 && kept[2] == 7.0 && kept[3] == 7.0,
          "o1_fill with the last H at H_max gives O1_ERR_DOMAIN and writes nothing", "");
    some[3] = 9.0;
    check(o1_fill(t, 4, some, NULL, o1_rng_uniform, &rng) == O1_ERR_NULL &&
              o1_fill(NULL, 4, some, kept, o1_rng_uniform, &rng) == O1_ERR_NULL &&
              o1_fill(t, 4, some, kept, NULL, &rng) == O1_ERR_NULL &&
              o1_fill(t, 4, some, kept, o1_rng_uniform, NULL) == O1_ERR_NULL && kept[0] == 7.0 &&
              o1_fill(t, 0, NULL, NULL, o1_rng_uniform, &rng) == O1_OK,
          "o1_fill gives O1_ERR_NULL for each NULL and draws nothing for n = 0", "");
    check(o1_fill(t, 4, buffer, buffer + 1, o1_rng_uniform, &rng) == O1_ERR_OVERLAP &&
              o1_fill(t, 4, buffer + 1, buffer, o1_rng_uniform, &rng) == O1_ERR_OVERLAP && buffer[0] == 1.0 &&
              buffer[4] == 1.0,
          "o1_fill with x overlapping H in part gives O1_ERR_OVERLAP and writes nothing", "");
    check(o1_fill(t, 4, buffer, buffer, o1_rng_uniform, &rng) == O1_OK && buffer[0] != 1.0 && buffer[3] != 1.0 &&
              buffer[4] == 1.0,
          "o1_fill with x the same array as H draws in place", "");
    check(o1_fill(t, 4, some, kept, o1_rng_uniform, &rng) == O1_OK && kept[0] != 7.0 && kept[3] != 7.0,
          "o1_fill with every H inside gives O1_OK and writes every x", "");
    check(strcmp(o1_strerror(O1_ERR_OVERLAP), "H and x overlap without being the same array") == 0 &&
              strcmp(o1_strerror(1), "unknown status") == 0,
          "o1_strerror says what a status means", o1_strerror(O1_ERR_OVERLAP));
    check(strcmp(o1_version(), argv[2]) == 0 && strcmp(O1TABLES_VERSION_STRING, argv[2]) == 0,
          "the library's and the header's version are the project's", o1_version());

    /* The statistics of o1_fill, with the built-in generator and a caller's. */
    o1_rng_seed(&rng, 2026);
    fill_statistics(t, 0.0, o1_rng_uniform, &rng, "o1_fill at H = 0 has the mean 0");
    fill_statistics(t, 0.5, o1_rng_uniform, &rng, "o1_fill at H = 0.5 has the mean coth(H) - 1/H");
    fill_statistics(t, 3.0, o1_rng_uniform, &rng, "o1_fill at H = 3 has the mean coth(H) - 1/H");
    fill_statistics(t, 9.99, o1_rng_uniform, &rng, "o1_fill at H = 9.99 has the mean coth(H) - 1/H");
    fill_statistics(t, 0.5, own_uniform, &counter, "o1_fill with a caller's uniform at H = 0.5");
    fill_statistics(t, 7.0, own_uniform, &counter, "o1_fill with a caller's uniform at H = 7");

    o1_free(t);
    o1_free(NULL);
    printf("%d failed\n", failed);
    return failed == 0 ? 0 : 1;
}
