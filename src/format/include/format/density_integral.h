// The integral of the tables' density exp((x - 1) * h) over [-1, 1], in
// closed form.  The loss column of an O1.res record is the excess of the
// envelope's area over it, so the builder (the tight envelope and plan) and
// the readers of the file (the library's loader, the tools) share it.
#pragma once

namespace o1format {

// (1 - exp(-2h)) / h for h > 0, and 2 for h = 0.
double density_integral(double h);

} // namespace o1format
