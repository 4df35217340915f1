// The promise of a tight plan, checked on the tables as a consumer reads
// them: the lookup code and the map, the records and their edges.
#pragma once

#include "o1res_reader.h"

#include <string>

// What check_tight_plan found besides its expectations.
struct plan_summary {
    double worst_loss = 0.0; // largest loss a sampler sees, percent
    double worst_h = 0.0;
    long probes = 0;         // field values checked
};

// Adds a gtest failure for every broken promise of the plan for field
// values in [H0, H_max) and the typed loss in percent: the map gives every
// lookup index exactly one histogram at or below its field values, every
// height covers g1 at its histogram's field value, each record's loss is
// its true excess, and at every field value the sampler accepts with
// probability at least 1/(1 + loss/100).
plan_summary check_tight_plan(const o1_result &r, double H0, double H_max, double loss);
