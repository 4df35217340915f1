// The two kinds of table, each the four steps in which the kinds differ.
#include "kinds/kinds.h"
#include "envelope/plain_histogram.h"
#include "planning/planning.h"
#include "tight/tight.h"

const table_kind plain_kind = {plain_range_steps, plain_planning, plain_bin_count, plain_build_histogram,
                               plain_size_estimate};
const table_kind tight_kind = {tight_range_table, tight_planning, tight_bin_count, tight_build_histogram,
                               tight_size_estimate};
