// Reading back the planning files and the result file, to check them.
#pragma once

#include "o1tables/table_view.h"

#include <string>
#include <vector>

// One line of the generated C lookup code: field values below `bound`
// (and at or above the bound before) get the index offset + (int)(h/step).
struct lookup_range {
    double bound;
    int offset;
    double step;
};

struct plan_text {
    std::vector<lookup_range> ranges;
    std::vector<int> map_index;
    std::vector<int> map_histogram;
};

struct plan_numbers {
    double H0 = 0, H_max = 0, factor = 0;
    std::vector<double> H_histogram;
    int map_size = -1;
};

struct histogram_record {
    int number = -1;
    double H = 0;
    int Nd_poi = 0;
    double loss = 0;
    double a = 0;
    std::vector<double> x;
};

// Readers; a layout fault is reported through the returned error text
// (empty when the text is well formed).  The lookup code and the map of
// temp1.tmp of a plain plan: the map from phase two's reader, which checks
// it against temp2.tmp (its message for a damaged file); the lookup lines,
// which that reader checks only for their end, parsed here.
std::string parse_plan_text(const std::string &temp1, const std::string &temp2, plan_text &out);
// temp2.tmp, with phase two's own reader (its message for a damaged file):
std::string parse_plan_numbers(const std::string &text, plan_numbers &out);
// The records of a result file, with the sampler library's loader (its
// message when it refuses the file):
std::string parse_result_records(const std::string &text, std::vector<histogram_record> &out);


// Faults of the H-index map: every lookup index from 0 to the one of the
// field values just below H_max has exactly one entry, in order, naming a
// histogram whose value does not exceed the smallest field value that the
// lookup code sends to that index.  One line per fault; empty when sound.
std::string map_faults(const plan_text &text, const plan_numbers &numbers);

// Faults of the envelopes: first edge -1, last edge 1, edges increasing,
// every height a/(x[i+1]-x[i]) at least exp((x[i+1]-1)*H).
std::string envelope_faults(const std::vector<histogram_record> &records);
