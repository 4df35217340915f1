// One stage of the extended trapezoidal rule, refining the estimate that
// the stage before it left behind.
#include "numeric/numeric.h"

// The estimate of the most recent stage; stage 1 overwrites it, every later
// stage builds on it.  One per thread: integrals in different threads do
// not meet.
static thread_local double s;

double trapzd(integrand_fn func, double a, double b, int n)
{
    if (n == 1) {
        double fa = func(a);
        double fb = func(b);
        s = (fa + fb) * (0.5 * (b - a));
    } else {
        int it = 1;
        for (int j = 1; j < n - 1; j++)
            it <<= 1;
        double tnm = it;
        double del = (b - a) / tnm;
        double x = a + 0.5 * del;
        double sum = 0.0;
        for (int j = 1; j <= it; j++, x += del)
            sum += func(x);
        s = 0.5 * (s + (b - a) * sum / tnm);
    }
    return s;
}
