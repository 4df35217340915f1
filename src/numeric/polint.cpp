// Neville's polynomial extrapolation through n points, with the last
// correction as the error estimate.
#include "numeric/numeric.h"

#include <cmath>

void polint(const double xa[], const double ya[], int n, double t, double *y, double *dy)
{
    int c = 1;
    double dif = std::fabs(t - xa[1]);
    for (int i = 1; i <= n; i++) {
        double dift = std::fabs(t - xa[i]);
        if (dif > dift) {
            c = i;
            dif = dift;
        }
    }
    double *p = vector(1, n);
    double *q = vector(1, n);
    for (int i = 1; i <= n; i++) {
        p[i] = ya[i];
        q[i] = ya[i];
    }
    *y = ya[c];
    c = c - 1;
    for (int m = 1; m < n; m++) {
        for (int i = 1; i <= n - m; i++) {
            double u = xa[i] - t;
            double w = xa[i + m] - t;
            double delta = p[i + 1] - q[i];
            double d = u - w;
            if (d == 0.0)
                nrerror("Error in routine polint");
            double r = delta / d;
            q[i] = w * r;
            p[i] = u * r;
        }
        if (2 * c < n - m) {
            *dy = p[c + 1];
        } else {
            *dy = q[c];
            c = c - 1;
        }
        *y += *dy;
    }
    free_vector(q, 1, n);
    free_vector(p, 1, n);
}
