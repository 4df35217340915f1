// The lookup index of a field value and the lowest double of an index.
#include "format/lookup_index.h"

#include <cmath>

namespace o1format {

lookup_line as_printed(const lookup_line &line)
{
    return lookup_line{six_decimals(line.bound), line.cst, six_decimals(line.step)};
}

int index_in_line(const lookup_line &line, double h)
{
    return line.cst + static_cast<int>(h / line.step);
}

double lowest_reaching(int q, double step)
{
    if (q <= 0)
        return 0.0;
    // q * step lies within a few doubles of the answer: the quotient of a
    // double is monotone in it, so walk down while the double below still
    // reaches q, then up while v does not.  For v >= 0 the quotient reaches
    // q exactly when v / step >= q, which is compared as doubles so that a
    // quotient beyond the int range (a reader's damaged step) stays defined.
    const double target = static_cast<double>(q);
    double v = target * step;
    while (std::nextafter(v, -HUGE_VAL) / step >= target)
        v = std::nextafter(v, -HUGE_VAL);
    while (v / step < target)
        v = std::nextafter(v, HUGE_VAL);
    return v;
}

double lowest_of_index(const lookup_line &line, int m)
{
    return lowest_reaching(m - line.cst, line.step);
}

double lowest_served(const lookup_line &line, double bottom, int m)
{
    double t = lowest_of_index(line, m);
    return t < bottom ? bottom : t;
}

} // namespace o1format
