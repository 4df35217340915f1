// The promise of a tight plan, checked on the table that the sampler library
// loads from a result file: the lookup code and the map, the records and
// their edges.
#pragma once

#include "index_edges.h"

#include "o1tables/table_view.h"

#include <memory>
#include <string>

// The table of the result file at `path`; nullptr and a gtest failure that
// quotes the library's message when the library refuses the file.
std::shared_ptr<const o1tables::table> load_result(const std::string &path);

// What check_tight_plan found besides its expectations.
struct plan_summary {
    double worst_loss = 0.0; // largest loss a sampler sees, percent
    double worst_h = 0.0;
    long probes = 0;         // field values checked
};

// Adds a gtest failure for every broken promise of the plan for field
// values in [H0, H_max) and the typed loss in percent: the map gives every
// lookup index 0, 1, 2, ... exactly one histogram at or below its field
// values, and `text` (the file, or the lookup text with the map) lists its
// pairs in that order; every height covers g1 at its histogram's field
// value, each record's loss is its true excess, and at every field value the
// sampler accepts with probability at least 1/(1 + loss/100).
plan_summary check_tight_plan(const o1tables::table &t, const std::string &text, double H0, double H_max, double loss);
