// The search of the common bin area and the final corrections of one
// envelope.
#include "plain/envelope.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "runtime/fatal_error.h"

#include <cmath>
#include <cstdio>

double xo_xnd_change(int code, double value, int *index, double array[], int *Nd_poi)
{
    (void)value;
    (void)Nd_poi;
    if (code == 1)
        return array[*index];
    return 0.0;
}

namespace {

// The search of the area: the start a0 is bracketed by trial areas that
// differ by this factor, one falling short of Xlimit and one reaching it.
const double bracket_factor = 1.2;
// The bisection stops after this many passes beyond the first ...
const int most_passes = 200;
// ... or once the last edge lies within 1 / (edge_fraction * Nd_poi) of
// Xlimit, a fiftieth of the mean bin width (or within Acc_a).
const int edge_fraction = 50;

// A last-but-one edge at or beyond the end moves to this share of the way
// from the edge before it to the end: repair_share_num / repair_share_den.
const int repair_share_num = 3;
const int repair_share_den = 5;
// Every area is raised by this safety factor at least.
const double safety_factor = 1.001;

// The last bins do not fit before the end of the interval: at this H the
// plain envelope cannot keep the loss of the plan.
fatal_error loss_out_of_reach()
{
    fatal_error e("change the % of losses");
    char advice[400];
    std::snprintf(advice, sizeof advice,
                  "!!! plain tables cannot keep this loss up to this H_max (at H=%f their bins no longer fit): "
                  "give a larger loss or a smaller H_max, or use --tight",
                  H);
    e.add_note(advice);
    return e;
}

// One trial: the edges for the area a; true when the last edge reaches Xlimit.
bool trial_reaches(double a, double x[], int Nd_poi)
{
    find_x_all(a, x, Nd_poi);
    return x[Nd_poi] >= Xlimit;
}

} // namespace

double find_a(double a0, double x[], int Nd_poi)
{
    int pass = 0;
    xo_xnd_change(2, a0, &pass, x, &Nd_poi);

    // Bracketing by factors of bracket_factor: A falls short, B reaches.
    double A;
    double B;
    if (trial_reaches(a0, x, Nd_poi)) {
        A = a0 / bracket_factor;
        for (;;) {
            if (!trial_reaches(A, x, Nd_poi)) {
                B = A * bracket_factor;
                break;
            }
            A = A / bracket_factor;
        }
    } else {
        A = a0 * bracket_factor;
        for (;;) {
            if (trial_reaches(A, x, Nd_poi)) {
                B = A;
                A = A / bracket_factor;
                break;
            }
            A = A * bracket_factor;
        }
    }

    // Bisection until the last edge lands near Xlimit.
    if (!(std::fabs(x[Nd_poi] - Xlimit) <= Acc_a)) {
        for (;;) {
            double m = (A + B) * 0.5;
            B = m;
            find_x_all(m, x, Nd_poi);
            if (Xlimit > x[Nd_poi]) {
                // m falls short: it becomes the lower end, and the upper end
                // goes back to the area before, m + (m - A) (the old B).
                B = 2.0 * m - A;
                A = m;
            }
            int before = pass;
            pass = pass + 1;
            if (before > most_passes)
                break;
            double d = std::fabs(x[Nd_poi] - Xlimit);
            if (d < 1.0 / (edge_fraction * Nd_poi))
                break;
            if (d <= Acc_a)
                break;
        }
    }

    xo_xnd_change(3, A, &pass, x, &Nd_poi);
    return B;
}

double corrections(double x[], double f1[], double *a, int Nd_poi)
{
    int n = Nd_poi;
    int i = 0;
    xo_xnd_change(4, *a, &i, x, &n);

    set_interval_end(Xlimit - xlimit_stretch / n);
    x[n] = Xlimit;
    // A single bin has no edge before its left one to test or move.
    if (n >= 2) {
        if (x[n - 2] >= Xlimit)
            throw loss_out_of_reach();
        if (x[n - 1] >= Xlimit)
            x[n - 1] = x[n - 2] + ((Xlimit - x[n - 2]) * repair_share_num) / repair_share_den;
    }

    // The last bin's height against the largest value of g1 on it.
    double h = *a / (Xlimit - x[n - 1]);
    double m = g1_Deltax_max(x[n - 1], Xlimit);
    double scale = h > m ? safety_factor : (safety_factor * m) / h;
    *a = *a * scale;

    bin_heights(x, f1, *a, n);
    i = n;
    xo_xnd_change(5, *a, &i, x, &n);
    xo_xnd_change(6, *a, &i, f1, &n);
    return scale;
}
