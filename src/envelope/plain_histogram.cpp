// The plain envelope of one histogram.  At H = 0 g1 is 1 everywhere and the
// bins are equal; otherwise the bins are searched on [-1, Xlimit], a little
// beyond 1, and corrected back to end on the interval's end.
#include "envelope/plain_histogram.h"
#include "envelope/envelope.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "numeric/numeric.h"

namespace {

// The safety factor of the flat histogram's bin height.
const double flat_safety_factor = 1.001;

} // namespace

void plain_build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a)
{
    set_field_value(H_value);
    if (H == 0.0) {
        for (int j = 0; j <= Nd_poi; j++)
            x[j] = (2.0 * j) / Nd_poi - 1.0;
        *a0 = 2.0 / Nd_poi;
        *a = flat_safety_factor * *a0;
    } else {
        Xlimit = 1.0 + xlimit_stretch / Nd_poi;
        x[0] = -1.0;
        *a0 = qromb(g1, -1.0, 1.0) / Nd_poi;
        *a = find_a(*a0, x, Nd_poi);
        corrections(x, f1, a, Nd_poi);
    }
}
