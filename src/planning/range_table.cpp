// The range table of a plan: H0 and H_max, the loss, and the H ranges, whose
// bounds are 100 and then the decades from 1000 on, up to the first bound at
// or above H_max; the kind of table sets their steps.
#include "planning/planning.h"
#include "ground/run_state.h"

#include <cmath>

double range_bound(int j)
{
    return j == 1 ? 100.0 : std::pow(10.0, j - 2) * 1000.0;
}

range_table range_bounds(double h0, double h_max)
{
    range_table r;
    r.Hn[0] = h0;
    r.D_Hn[0] = 0.0;
    r.Hn[1] = range_bound(1);
    r.N_DH = 1;
    if (h_max > r.Hn[1]) {
        do {
            r.N_DH = r.N_DH + 1;
            r.Hn[r.N_DH] = range_bound(r.N_DH);
        } while (h_max > r.Hn[r.N_DH]);
    }
    return r;
}

void build_range_table(double h0, double h_max, double losses, const table_kind &kind)
{
    range_table r = kind.range_steps(h0, h_max, losses, range_bounds(h0, h_max));
    H0 = h0;
    H_max = h_max;
    factor = losses; // stage 1: the loss in percent
    N_DH = r.N_DH;
    for (int j = 0; j < 100; j++) {
        Hn[j] = r.Hn[j];
        D_Hn[j] = r.D_Hn[j];
    }
    factor = factor / 100.0; // stage 2: the loss as a fraction
}
