// The field values at which the loss that a sampler sees is largest or
// smallest within a lookup index of a loaded table.  Shared by the tight
// tests and the sampler_losses tool.
#pragma once

#include "o1tables/table_view.h"

#include <vector>

// `from`, and for every lookup index that starts above it and below `to` its
// lowest field value and the double just below that, then the double just
// below `to`.  In increasing order.
std::vector<double> index_edges(const o1tables::table &t, double from, double to);
