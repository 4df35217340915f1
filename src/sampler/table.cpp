// The path from a field value to its histogram, and the figures of a table
// at one field value.
#include "o1tables/sampler.h"

#include <cstdio>
#include <string>

namespace o1tables {

namespace detail {

void outside_domain(const table &t, double H)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "H=%.17g is outside the range [%f, %f[ of the table %s", H, t.H0, t.H_max,
                  t.name.c_str());
    throw std::domain_error(buf);
}

} // namespace detail

int lookup_index(const table &t, double H)
{
    if (!(H >= 0.0))
        return -1;
    for (const lookup_range &r : t.ranges)
        if (H < r.bound)
            return r.cst + static_cast<int>(H / r.step);
    return -1;
}

int histogram_for(const table &t, double H)
{
    return detail::serving(t, H);
}

double density_integral(double H)
{
    if (H == 0.0)
        return 2.0;
    return -std::expm1(-2.0 * H) / H;
}

double expected_acceptance(const table &t, double H)
{
    int k = histogram_for(t, H);
    return density_integral(H) / (t.Nd_poi * t.area[static_cast<std::size_t>(k)]);
}

double loss_at(const table &t, double H)
{
    return (1.0 / expected_acceptance(t, H) - 1.0) * 100.0;
}

std::ostream &operator<<(std::ostream &os, const o1_distribution &d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d.H());
    return os << buf;
}

std::istream &operator>>(std::istream &is, o1_distribution &d)
{
    double H;
    if (is >> H) {
        try {
            d.param(o1_distribution::param_type(H));
        } catch (const std::domain_error &) {
            is.setstate(std::ios::failbit);
        }
    }
    return is;
}

} // namespace o1tables
