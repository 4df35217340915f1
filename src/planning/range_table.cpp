// The range table of a plan: H0 and H_max, the loss, and the H ranges with
// their quantisation steps.  Below 100 one range of step 0.004 * loss; above
// it the decades from 1000 on, each of step 10^(j-2) * loss / 2, up to the
// first bound at or above H_max.  The kind of table may then set its own
// steps.
#include "planning/planning.h"
#include "ground/run_state.h"

#include <cmath>

void build_range_table(double h0, double h_max, double losses, const table_kind &kind)
{
    H0 = h0;
    H_max = h_max;
    factor = losses; // stage 1: the loss in percent
    Hn[0] = H0;
    D_Hn[0] = 0.0;
    Hn[1] = 100.0;
    D_Hn[1] = 0.004 * losses;
    N_DH = 1;
    if (H_max > 100.0) {
        do {
            N_DH = N_DH + 1;
            Hn[N_DH] = std::pow(10.0, N_DH - 2) * 1000.0;
            D_Hn[N_DH] = std::pow(10.0, N_DH - 2) * losses * 0.5;
        } while (H_max > Hn[N_DH]);
    }
    kind.range_steps(losses);
    factor = factor / 100.0; // stage 2: the loss as a fraction
}

void plain_range_steps(double losses)
{
    (void)losses;
}
