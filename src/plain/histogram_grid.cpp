// The histogram grid: the field values at which the normalisation integral
// of g1 falls by the area ratio from one histogram to the next, and
// their quantisation to the steps of the H ranges.
#include "plain/plan.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "numeric/numeric.h"
#include "runtime/fatal_error.h"

#include <cmath>

double split_integral(double h)
{
    set_field_value(h);
    double first_split = 0.935 > 1.0 - 7.0 / h ? 0.935 : 1.0 - 7.0 / h;
    double second_split = 0.99 > 1.0 - 1.0 / h ? 0.99 : 1.0 - 1.0 / h;
    double first = qromb(g1, -1.0, first_split);
    double second = qromb(g1, first_split, second_split);
    double third = qromb(g1, second_split, 1.0);
    return (first + second) + third;
}

namespace {

// An integral of the grid that does not converge: the plain plan cannot go
// on at this loss (a larger one reaches a little further).
void advise_on_integrals(fatal_error &e, double h)
{
    char advice[400];
    std::snprintf(advice, sizeof advice,
                  "!!! plain tables cannot reach this H_max (their integrals fail near H=%f): "
                  "give a smaller H_max or a larger loss, or use --tight",
                  h);
    e.add_note(advice);
}

// An integral of the grid at the field value h, with that advice when it
// fails.
template <class Integral> double grid_integral(double h, Integral integral)
{
    try {
        return integral();
    } catch (fatal_error &e) {
        advise_on_integrals(e, h);
        throw;
    }
}

} // namespace

int histogram_grid(const plan_values &v, double *H_histogram, int capacity)
{
    double h = v.H0;
    set_field_value(h);
    int count = 0;
    if (v.H_max <= v.H0)
        return count;
    for (;;) {
        // The current field value is h.
        double reference = grid_integral(h, [] { return qromb(g1, -1.0, 1.0); });
        H_histogram[count] = h;
        double target = reference / v.ratio;
        double lower = h;
        do
            h = 1.3 * h + 0.1;
        while (grid_integral(h, [h] { return split_integral(h); }) - target > 0.0);
        double upper = h;
        for (;;) {
            h = (lower + upper) * 0.5;
            double miss = grid_integral(h, [h] { return split_integral(h); }) - target;
            if (std::fabs(miss / target) < 0.001)
                break;
            if (miss < 0.0)
                upper = h;
            else
                lower = h;
        }
        if (count + 1 >= capacity)
            nrerror("!!! Too many histograms: increase the losses or decrease H_max");
        count = count + 1;
        H_histogram[count] = h;
        if (count % 10 == 0)
            std::printf("count=%d, H_result=%f\n", count, h);
        if (!(v.H_max > h))
            break;
    }
    return count;
}

void quantise_grid(const range_table &ranges, double *H_histogram, int count)
{
    for (int k = 0; k <= count; k++) {
        for (int j = 1; j <= ranges.N_DH; j++) {
            double value = H_histogram[k];
            // 1e-8 takes a value that stands for a multiple of the step, but
            // divides to a hair below it, to that multiple.
            if (ranges.Hn[j - 1] <= value && value < ranges.Hn[j])
                H_histogram[k] = static_cast<int>((value + 1e-8) / ranges.D_Hn[j]) * ranges.D_Hn[j];
        }
    }
}
