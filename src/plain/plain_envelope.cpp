// The plain envelope of one histogram.  At H = 0 g1 is 1 everywhere and the
// bins are equal; otherwise the bins are searched on [-1, Xlimit], a little
// beyond 1, and corrected back to end on the interval's end.
#include "plain/plain.h"
#include "plain/envelope.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "numeric/numeric.h"

namespace {

// The safety factor of the flat histogram's bin height.
const double flat_safety_factor = 1.001;

} // namespace

histogram_areas plain_build_histogram(double H_value, int Nd_poi, double x[], double f1[])
{
    histogram_areas areas;
    set_field_value(H_value);
    if (H == 0.0) {
        for (int j = 0; j <= Nd_poi; j++)
            x[j] = (2.0 * j) / Nd_poi - 1.0;
        areas.a0 = 2.0 / Nd_poi;
        areas.a = flat_safety_factor * areas.a0;
    } else {
        set_interval_end(1.0 + xlimit_stretch / Nd_poi);
        x[0] = -1.0;
        areas.a0 = qromb(g1, -1.0, 1.0) / Nd_poi;
        areas.a = find_a(areas.a0, x, Nd_poi);
        corrections(x, f1, &areas.a, Nd_poi);
    }
    return areas;
}
