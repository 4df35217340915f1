// Ridders' method: the root in x of fn(x0, x, p) inside a bracket.
#include "numeric/numeric.h"
#include "runtime/fatal_error.h"

#include <cmath>

namespace {

const int max_iterations = 600;
const double no_estimate = -1.11e30;

bool opposite(double u, double v)
{
    return (u > 0.0 && v < 0.0) || (u < 0.0 && v > 0.0);
}

} // namespace

ridders_root zriddr(residual_fn fn, double x0, double x1, double x2, double xacc, double p, double f1, double f2)
{
    double fl = f1;
    double fh = f2;
    if (!opposite(fl, fh)) {
        if (fl == 0.0)
            return ridders_root{x1, fl};
        if (fh == 0.0)
            return ridders_root{x2, fh};
        nrerror("root must be bracketed in zriddr.");
    }
    double xl = x1;
    double xh = x2;
    double ans = no_estimate;
    // The residual at ans, once there is an estimate.
    double fans = 0.0;
    for (int j = 1; j <= max_iterations; j++) {
        double xm = 0.5 * (xl + xh);
        double fm = fn(x0, xm, p);
        double sigma = std::sqrt(fm * fm - fl * fh);
        if (sigma == 0.0) {
            // Only an underflow of both products gets here; with no estimate
            // yet, the midpoint is the best one.
            if (ans == no_estimate)
                return ridders_root{xm, fm};
            return ridders_root{ans, fans};
        }
        double g = fl >= fh ? 1.0 : -1.0;
        double xnew = xm + (xm - xl) * (g * fm / sigma);
        if (std::fabs(xnew - ans) <= xacc)
            return ridders_root{ans, fans};
        ans = xnew;
        double fnew = fn(x0, ans, p);
        fans = fnew;
        if (fnew == 0.0)
            return ridders_root{ans, fans};
        if (opposite(fm, fnew)) {
            xl = xm;
            fl = fm;
            xh = ans;
            fh = fnew;
        } else if (opposite(fl, fnew)) {
            xh = ans;
            fh = fnew;
        } else if (opposite(fh, fnew)) {
            xl = ans;
            fl = fnew;
        } else {
            nrerror("never get here.");
        }
        if (std::fabs(xh - xl) <= xacc)
            return ridders_root{ans, fans};
    }
    nrerror("zriddr exceed maximum iterations");
}
