// The histogram grid: the field values at which the normalisation integral
// of g1 falls by the ratio `factor` from one histogram to the next, and
// their quantisation to the steps of the H ranges.
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "numeric/numeric.h"

#include <cmath>

// Builds a rising grid of field values, then rounds it down to the range steps. The search passes
// each trial value through the shared H, which g1 reads, so H is overwritten and ends at the last
// grid value. Rounding is a separate later pass, so each search starts from the unrounded value
// before it.
double split_integral()
{
    double first_split = 0.935 > 1.0 - 7.0 / H ? 0.935 : 1.0 - 7.0 / H;
    double second_split = 0.99 > 1.0 - 1.0 / H ? 0.99 : 1.0 - 1.0 / H;
    double first = qromb_monotone(g1, -1.0, first_split);
    double second = qromb_monotone(g1, first_split, second_split);
    double third = qromb_monotone(g1, second_split, 1.0);
    return (first + second) + third;
}

int histogram_grid(double *H_histogram, int capacity)
{
    H = H0;
    int count = 0;
    if (H_max <= H0)
        return count;
    for (;;) {
        double reference = qromb_monotone(g1, -1.0, 1.0);
        H_histogram[count] = H;
        double target = reference / factor;
        double lower = H;
        // The integral falls as H grows, so this brackets the target; the 0.1 lets H leave zero:
        // 0, 0.1, 0.23.
        do
            H = 1.3 * H + 0.1;
        while (split_integral() - target > 0.0);
        double upper = H;
        for (;;) {
            H = (lower + upper) * 0.5;
            double miss = split_integral() - target;
            if (std::fabs(miss / target) < 0.001)
                break;
            if (miss < 0.0)
                upper = H;
            else
                lower = H;
        }
        // Checked before the store, so count never passes capacity - 1.
        if (count + 1 >= capacity)
            nrerror("!!! Too many histograms: increase the losses or decrease H_max");
        count = count + 1;
        H_histogram[count] = H;
        if (count % 10 == 0)
            std::printf("count=%d, H_result=%f\n", count, H);
        if (!(H_max > H))
            break;
    }
    return count;
}

void quantise_grid(double *H_histogram, int count)
{
    for (int k = 0; k <= count; k++) {
        for (int j = 1; j <= N_DH; j++) {
            double value = H_histogram[k];
            // With step 0.1, 0.3 / 0.1 gives 2.9999999999999996, which would truncate to 2 without
            // the nudge. A value at or above Hn[N_DH] matches no range and stays unrounded.
            if (Hn[j - 1] <= value && value < Hn[j])
                H_histogram[k] = static_cast<int>((value + 1e-8) / D_Hn[j]) * D_Hn[j];
        }
    }
}
