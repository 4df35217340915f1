// The bin edges of an equal-area envelope of g1 for a given bin area.
#include "envelope/envelope.h"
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

double root1(residual_fn fn, double x1, double s, double p)
{
    double f_c;
    bool c_known;
    double t_before;
    double f_before;
    bool before_known;
    return root1_residuals(fn, x1, s, p, &f_c, &c_known, &t_before, &f_before, &before_known);
}

double root1_residuals(residual_fn fn, double x1, double s, double p, double *f_c, bool *c_known, double *t_before,
                       double *f_before, bool *before_known)
{
    *c_known = false;
    *before_known = false;
    double t = x1;
    for (;;) {
        t = t + s;
        double f = fn(x1, t, p);
        // An exact zero: the point half a step further keeps t inside the
        // bracket that find_x forms below it.
        if (f == 0.0)
            return t + Acc_interval / 2.0;
        if (f > 0.0) {
            *f_c = f;
            *c_known = true;
            return t;
        }
        if (t > Xlimit)
            return Xlimit + 1.0;
        *t_before = t;
        *f_before = f;
        *before_known = true;
    }
}

double find_x(double x1, double a)
{
    if (x1 > Xlimit)
        return Xlimit + 1.0;
    double f_c = 0.0;
    bool c_known;
    double t_before = 0.0;
    double f_before = 0.0;
    bool before_known;
    double c = root1_residuals(g1_Deltax, x1, Acc_interval, a, &f_c, &c_known, &t_before, &f_before, &before_known);
    double lo = c - Acc_interval;
    if (lo > Xlimit)
        return Xlimit + 1.0;
    // The residuals at the ends of the bracket, taken from the outward search
    // where it evaluated the same point, and the residual at r from the root
    // search: the same doubles as evaluating them again.
    double f_lo = before_known && lo == t_before ? f_before : g1_Deltax(x1, lo, a);
    double f_hi = c_known ? f_c : g1_Deltax(x1, c, a);
    double f_r;
    double r = zriddr_from_ends(g1_Deltax, x1, lo, c, Acc_ridders, a, f_lo, f_hi, &f_r);
    // Step back to the side of the root where the residual is not positive.
    if (f_r * g1_Deltax(x1, r + Acc_ridders, a) > 0.0)
        return r - Acc_ridders;
    return r;
}

void find_x_all(double a, double x[], int Nd_poi)
{
    for (int i = 1; i <= Nd_poi; i++)
        x[i] = find_x(x[i - 1], a);
}
