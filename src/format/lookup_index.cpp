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

int lookup_index(const std::vector<lookup_line> &lines, double h)
{
    for (const lookup_line &line : lines)
        if (h < line.bound)
            return index_in_line(line, h);
    return -1;
}

double lowest_reaching(int q, double step)
{
    // q * step lies within a few doubles of the answer: the quotient of a
    // double is monotone in it, so walk down while the double below still
    // reaches q, then up while v does not.
    double v = static_cast<double>(q) * step;
    while (static_cast<int>(std::nextafter(v, -HUGE_VAL) / step) >= q)
        v = std::nextafter(v, -HUGE_VAL);
    while (static_cast<int>(v / step) < q)
        v = std::nextafter(v, HUGE_VAL);
    return v;
}

double lowest_of_index(const lookup_line &line, int m)
{
    return lowest_reaching(m - line.cst, line.step);
}

} // namespace o1format
