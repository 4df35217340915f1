// Neville's polynomial extrapolation through n points, with the last
// correction as the error estimate.
#include "numeric/numeric.h"
#include "runtime/fatal_error.h"

#include <cmath>

namespace {

// A table of vector(1, n), given back on every way out.
struct table_from_1 {
    double *v;
    int n;
    explicit table_from_1(int count) : v(vector(1, count)), n(count) {}
    ~table_from_1() { free_vector(v, 1, n); }
    // A copy would free the same block twice, so copying is ruled out.
    table_from_1(const table_from_1 &) = delete;
    table_from_1 &operator=(const table_from_1 &) = delete;
};

} // namespace

extrapolation polint(const double xa[], const double ya[], int n, double t)
{
    extrapolation e{0.0, 0.0};
    int c = 1;
    double dif = std::fabs(t - xa[1]);
    for (int i = 1; i <= n; i++) {
        double dift = std::fabs(t - xa[i]);
        // The strict test keeps the lower index when two points are equally near t.
        if (dif > dift) {
            c = i;
            dif = dift;
        }
    }
    table_from_1 p_table(n);
    table_from_1 q_table(n);
    double *p = p_table.v;
    double *q = q_table.v;
    for (int i = 1; i <= n; i++) {
        p[i] = ya[i];
        q[i] = ya[i];
    }
    e.y = ya[c];
    c = c - 1;
    for (int m = 1; m < n; m++) {
        for (int i = 1; i <= n - m; i++) {
            double u = xa[i] - t;
            double w = xa[i + m] - t;
            // With i rising, p[i + 1] still holds the previous order's value, so both tables are
            // updated in place.
            double delta = p[i + 1] - q[i];
            double d = u - w;
            // Two equal abscissae make d zero, which would divide by zero below.
            if (d == 0.0)
                nrerror("Error in routine polint");
            double r = delta / d;
            q[i] = w * r;
            p[i] = u * r;
        }
        // The corrections stay near the middle of the shrinking table: with n = 5 and the last
        // point nearest, c starts at 4 and the steps add q[4], q[3], q[2], q[1].
        if (2 * c < n - m) {
            e.dy = p[c + 1];
        } else {
            e.dy = q[c];
            c = c - 1;
        }
        e.y += e.dy;
    }
    return e;
}
