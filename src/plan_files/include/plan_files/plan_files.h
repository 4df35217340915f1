// The planning files that carry the plan from the planning phase to phase
// two: temp2.tmp holds the numbers (H0 and H_max, the number of histograms
// and the area ratio, the histograms' field values, the map size), temp1.tmp
// the lookup code and the map, which phase two copies into O1.res.  Both are
// written and read here only.
#pragma once

#include "ground/table_kind.h"
#include "runtime/checked_file.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

const char *const plan_numbers_file = "temp2.tmp";
const char *const plan_text_file = "temp1.tmp";

// ---- writing (the planning phase) -----------------------------------------
// The planning files being written, in the order a plan makes their parts:
// temp2.tmp is created with its head and the histogram values, temp1.tmp
// with the lookup code; then the map goes to temp1.tmp, its size to
// temp2.tmp, and both are closed.  Each file's bytes are kept as written, so
// that phase two can tell whether the files still hold the plan.
class plan_writer {
public:

    // temp2.tmp: H0 and H_max, the number of histograms and the area ratio
    // of the plan v, and the field values H_histogram[0..count].
    void write_numbers(const plan_values &v, const double *H_histogram, int count);
    // temp1.tmp: the lookup code of v's ranges for the offsets
    // cst[1 .. N_DH].
    void write_lookup_code(const plan_values &v, const int cst[100]);
    // The map to temp1.tmp and its size to temp2.tmp; both files closed.
    // Returns the bytes of both.
    planning_texts finish(const std::vector<map_entry> &H_map);

private:
    std::optional<checked_file> numbers_;
    std::optional<checked_file> text_;
    planning_texts written_;
};

// A map of more entries than o1format::H_map_capacity is fatal, with this
// error.
[[noreturn]] void map_too_large();

// ---- reading (phase two) --------------------------------------------------
// What phase two takes from temp2.tmp.
struct plan {
    double H0;
    double H_max;
    double factor;
    // The bins of every histogram, by the bin-count rule of the plan's kind.
    int Nd_poi;
    int N_histogram;
    std::vector<double> H_histogram;
    int map_size;
    // The file as read.
    std::string bytes;
};

// Reads temp2.tmp, open as `in`, with the bin count of `kind`.  Every line
// must hold its numbers and nothing else, whole numbers within the int
// range; a line that is missing, is not made of them, holds a value that no
// plan can have or follows the map size is fatal, with a message naming the
// file and the line.
plan read_plan(FILE *in, const table_kind &kind);

// Opens temp2.tmp and reads it with read_plan.
plan read_plan_numbers(const table_kind &kind);

// The whole text of temp1.tmp, checked against the plan read from
// temp2.tmp: the lookup code up to its end-of-copy line, the same map size,
// one pair of whole numbers for each index 0, 1, 2, ... naming a planned
// histogram, and nothing after.  A file that is missing, cannot be read or
// is damaged is fatal (the message naming the line), so that O1.res is
// touched only for a sound one.  Bytes that are those of `planned`, the
// text that the planning wrote in this run, are sound as written and go
// unchecked.
std::string read_plan_text(const plan &p, const std::string *planned = nullptr);
// The same from temp1.tmp open as `in`; the map's pairs, in order, go to
// *map when it is given (the lookup code is checked only for its end).
std::string read_plan_text(FILE *in, const plan &p, std::vector<map_entry> *map = nullptr);

// A planning file `name` whose bytes as read are not those the plan wrote
// is fatal: the message names the file and the first line that differs.
void check_unchanged(const char *name, const std::string &read, const std::string &written);
