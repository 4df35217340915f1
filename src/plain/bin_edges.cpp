// The bin edges of an equal-area envelope of g1 for a given bin area.
#include "plain/envelope.h"
#include "ground/density.h"
#include "ground/run_state.h"

double g1_Deltax_max(double x1, double x2)
{
    (void)x1;
    return g1(x2);
}

double g1_Deltax(double x1, double x2, double a)
{
    return g1_Deltax_max(x1, x2) * (x2 - x1) - a;
}

outward_search root1(residual_fn fn, double x1, double s, double p)
{
    outward_search found;
    double t = x1;
    for (;;) {
        t = t + s;
        double f = fn(x1, t, p);
        // An exact zero: the point half a step further keeps t inside the
        // bracket that find_x forms below it.
        if (f == 0.0) {
            found.c = t + Acc_interval / 2.0;
            return found;
        }
        if (f > 0.0) {
            found.c = t;
            found.f_c = f;
            found.c_known = true;
            return found;
        }
        if (t > Xlimit) {
            found.c = Xlimit + 1.0;
            return found;
        }
        found.t_before = t;
        found.f_before = f;
        found.before_known = true;
    }
}

double find_x(double x1, double a)
{
    if (x1 > Xlimit)
        return Xlimit + 1.0;
    outward_search found = root1(g1_Deltax, x1, Acc_interval, a);
    double c = found.c;
    double lo = c - Acc_interval;
    if (lo > Xlimit)
        return Xlimit + 1.0;
    // The residuals at the ends of the bracket, taken from the outward search
    // where it evaluated the same point, and the residual at r from the root
    // search: the same doubles as evaluating them again.
    double f_lo = found.before_known && lo == found.t_before ? found.f_before : g1_Deltax(x1, lo, a);
    double f_hi = found.c_known ? found.f_c : g1_Deltax(x1, c, a);
    ridders_root r = zriddr(g1_Deltax, x1, lo, c, Acc_ridders, a, f_lo, f_hi);
    // Step back to the side of the root where the residual is not positive.
    if (r.f * g1_Deltax(x1, r.x + Acc_ridders, a) > 0.0)
        return r.x - Acc_ridders;
    return r.x;
}

void find_x_all(double a, double x[], int Nd_poi)
{
    for (int i = 1; i <= Nd_poi; i++)
        x[i] = find_x(x[i - 1], a);
}
