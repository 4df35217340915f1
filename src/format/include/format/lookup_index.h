// The lookup index of a field value as the printed lookup code computes it,
// and its inverse: the lowest double that reaches an index.  One definition
// for the builder (the offsets, the walk of the map and its mending, the
// tight plan) and for the readers of O1.res (the library's loader and its
// inspection, the tools).
#pragma once

#include "format/result_lines.h"

namespace o1format {

// A histogram this little above the lowest field value of a lookup index
// still serves the index: the builder's map allows it, and the library's
// loader accepts it (the cover of the density at that H is the envelope's
// to keep, and the loader checks it on its own).
inline constexpr double served_margin = 1e-9;

// The line as a reader of the lookup code gets it back: its bound and step
// to six decimals, as "%f" prints them.
lookup_line as_printed(const lookup_line &line);

// The index that `line` gives h: cst + (int)(h / step).
int index_in_line(const lookup_line &line, double h);

// A line with the members of lookup_line (bound, cst, step), the builder's
// lookup_line or the library's lookup_range, as a lookup_line.
template <class Line> lookup_line line_of(const Line &line)
{
    return lookup_line{line.bound, line.cst, line.step};
}

// The index of h: the first line whose bound lies above h, then its
// index_in_line; -1 when no bound lies above h (h at or above the last
// bound, or not a number).  `Lines` is any sequence of lines with the
// members of lookup_line.
template <class Lines> int lookup_index(const Lines &lines, double h)
{
    for (const auto &line : lines)
        if (h < line.bound)
            return index_in_line(line_of(line), h);
    return -1;
}

// The lowest double v >= 0 whose quotient (int)(v / step) is at least q:
// 0 for q <= 0 (step > 0; for q * step beyond the largest double, infinity).
double lowest_reaching(int q, double step);

// The lowest double whose index in `line` is m: lowest_reaching(m - cst).
double lowest_of_index(const lookup_line &line, int m);

// The lowest field value of index m in `line`, where the line serves the
// field values from `bottom` on: lowest_of_index, or bottom when that lies
// below it.
double lowest_served(const lookup_line &line, double bottom, int m);

} // namespace o1format
