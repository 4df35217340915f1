// The closed-form integral of the density over [-1, 1].
#include "format/density_integral.h"

#include <cmath>

namespace o1format {

double density_integral(double h)
{
    if (h == 0.0)
        return 2.0;
    // expm1 keeps the digits of 1 - exp(-2h) where h is small.
    return -std::expm1(-2.0 * h) / h;
}

} // namespace o1format
