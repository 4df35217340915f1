// The path from a field value to its histogram, and the figures of a table
// at one field value.
#include "o1tables/sampler.h"

#include <algorithm>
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

std::uint32_t row_by_lookup_code(const table &t, double H)
{
    return t.block_of[map_position(t, H)];
}

void fit_cells(const table &t, double H, std::vector<draw_cell> &cells)
{
    const draw_cell *row = block_for(t, H);
    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    cells.assign(row, row + n + 2);
    const double a = row[0].left;
    for (std::size_t i = 1; i <= n; i++) {
        const double left = cells[i].left;
        const double width = cells[i + 1].left - left;
        // The density increases with x (H >= 0): its least value on the bin
        // is at the left edge; the margin as in the loader's bounds.
        const double squeeze = std::min(1.0, std::exp((left - 1.0) * H) * (1.0 - squeeze_margin) * width / a);
        cells[i].stretch = squeeze > 0.0 ? width / squeeze : std::numeric_limits<double>::infinity();
    }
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
