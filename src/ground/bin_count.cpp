// The bin-count rule: 3 / (ratio - 1.02) + 1 bins for the coarser
// ratios, 5 / (ratio - 1.002) for the finer ones.
#include "ground/bin_count.h"

#include <cmath>

int nd_poi_from_factor(double ratio)
{
    double v;
    if (ratio > 1.07)
        v = 3.0 / (ratio - 1.02) + 1.0;
    else
        v = 5.0 / (ratio - 1.002);
    // A ratio of exactly 1.002 divides by zero; a v beyond the 32-bit range
    // is kept at its largest value instead of overflowing the conversion.
    if (!std::isfinite(v) || v < 1.0)
        return 1;
    if (v >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(v);
}
