// The lookup index of a field value as the printed lookup code computes it,
// and its inverse: the lowest double that reaches an index.
#pragma once

#include "format/result_lines.h"

#include <vector>

namespace o1format {

// The line as a reader of the lookup code gets it back: its bound and step
// to six decimals, as "%f" prints them.
lookup_line as_printed(const lookup_line &line);

// The index that `line` gives h: cst + (int)(h / step).
int index_in_line(const lookup_line &line, double h);

// The index of h: the first line whose bound lies above h, then its
// index_in_line; -1 when no bound lies above h (h at or above the last
// bound, or not a number).
int lookup_index(const std::vector<lookup_line> &lines, double h);

// The lowest double v >= 0 whose quotient (int)(v / step) is at least q
// (q >= 1, step > 0, q * step well inside the int range of quotients).
double lowest_reaching(int q, double step);

// The lowest double whose index in `line` is m: lowest_reaching(m - cst),
// for an m above the index of 0.
double lowest_of_index(const lookup_line &line, int m);

} // namespace o1format
