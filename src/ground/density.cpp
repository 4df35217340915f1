// The density g1 at the current field value.
#include "ground/density.h"
#include "ground/run_state.h"

#include <cmath>

double g1(double x)
{
    return std::exp((x - 1.0) * H);
}
