// The density g1 at the current field value and its closed-form integral.
#include "ground/density.h"
#include "ground/run_state.h"

#include <cmath>

double g1(double x)
{
    return std::exp((x - 1.0) * H);
}

double g1_integral(double h)
{
    if (h == 0.0)
        return 2.0;
    return -std::expm1(-2.0 * h) / h;
}
