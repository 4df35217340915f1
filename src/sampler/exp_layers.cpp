// The layers of the exponential ziggurat (see detail::exp_layers), from
// their definition: every layer holds the same area v, the base with its
// tail (r + 1) exp(-r), and layer i >= 1 is t_i wide and reaches from
// exp(-t_i) up to exp(-t_i) + v / t_i = exp(-t_(i+1)).  Walking up from
// t_1 = r, the top of the last layer must be exp(0) = 1; r is found by
// bisection where it is.
#include "o1tables/detail/exponential.h"

#include <cmath>

namespace o1tables::detail {

namespace {

constexpr int count = exp_layer_count;

// The top of the last layer for the start r, minus 1: above 0 when r is
// too small (the layers overshoot 1, counted as 1 from where they do).
double closing(double r, double *t, double *bottom)
{
    const double v = (r + 1.0) * std::exp(-r);
    double x = r, f = std::exp(-r);
    t[1] = x;
    bottom[1] = f;
    for (int i = 1; i < count; i++) {
        f += v / x;
        if (f >= 1.0)
            return f - 1.0 + (count - i);
        x = -std::log(f);
        t[i + 1] = x;
        bottom[i + 1] = f;
    }
    return f - 1.0;
}

exp_layers make_layers()
{
    double t[count + 1], bottom[count + 1];
    double lo = 1.0, hi = 20.0; // closing(lo) > 0 > closing(hi)
    for (int k = 0; k < 200 && lo < hi; k++) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi)
            break;
        (closing(mid, t, bottom) > 0.0 ? lo : hi) = mid;
    }
    const double r = hi;
    closing(r, t, bottom);
    exp_layers z{};
    z.r = r;
    z.area = (r + 1.0) * std::exp(-r);
    t[0] = r + 1.0; // the base, its tail drawn as [r, r + 1[
    t[count] = 0.0;
    bottom[0] = 0.0;
    bottom[count] = 1.0;
    for (int i = 0; i < count; i++) {
        const double scale = t[i] * 0x1.0p-53;
        // u below inner gives u * scale below t_(i+1), rounding included.
        double inner = std::floor(t[i + 1] / t[i] * 0x1.0p53);
        while (inner > 0.0 && inner * scale > t[i + 1])
            inner -= 1.0;
        z.scale[i] = scale;
        z.inner[i] = static_cast<std::uint64_t>(inner);
        z.bottom[i] = bottom[i];
    }
    z.bottom[count] = 1.0;
    return z;
}

} // namespace

const exp_layers &exponential_layers() noexcept
{
    static const exp_layers z = make_layers();
    return z;
}

} // namespace o1tables::detail
