// Romberg integration: trapezoid stages extrapolated to zero step size.
#include "numeric/numeric.h"

#include <cmath>

namespace {

const double relative_tolerance = 1.0e-6;
// Stage n has 2^(n-2) new points in a 32-bit count, so no stage past 32
// can be formed.
const int max_stages = 32;
const int points = 5;

} // namespace

double qromb(integrand_fn func, double a, double b)
{
    // Index 0 is unused: the tables run from stage 1.
    double s[max_stages + 2];
    double h[max_stages + 3];
    h[1] = 1.0;
    for (int j = 1; j <= max_stages; j++) {
        s[j] = trapzd(func, a, b, j);
        if (j >= points) {
            double ss;
            double dss;
            // polint sees elements 1..5: stages j-4 .. j.
            polint(&h[j - points], &s[j - points], points, 0.0, &ss, &dss);
            if (std::fabs(dss) < relative_tolerance * std::fabs(ss))
                return ss;
            // An integral that is 0 at every sample point can never meet the
            // relative test.
            if (ss == 0.0 && dss == 0.0)
                return 0.0;
        }
        h[j + 1] = 0.25 * h[j];
    }
    nrerror("Too many steps in routine qromb");
}
