// Reading O1.res back as a consumer would, and the loss that a sampler using
// it sees at a field value.  Shared by the tests and the sampler_losses tool.
#pragma once

#include <string>
#include <vector>

// One line of the C lookup code: h < bound gives the index cst + (int)(h/step).
struct o1_range {
    double bound;
    int cst;
    double step;
};

// One histogram record: its number, field value, bin count, loss in percent
// (as written), common bin area and edges.
struct o1_record {
    int number;
    double H;
    int Nd_poi;
    double loss;
    double a;
    std::vector<double> x;
};

struct o1_result {
    double H0 = 0.0;
    double H_max = 0.0;
    double loss = 0.0; // percent, from the first line
    int Nd_poi = 0;
    int N_histogram = 0;
    int N_H_max = 0;
    std::vector<o1_range> ranges;
    std::vector<int> map_index;     // the map's pairs, in file order
    std::vector<int> map_histogram;
    std::vector<o1_record> records;
};

// Reads `path`; false with a reason in *error when the file departs from the
// layout that a consumer relies on.
bool read_o1_result(const std::string &path, o1_result &result, std::string *error);

// Reads the lookup text and the map (the content of temp1.tmp) from
// lines[*line] on into `result`; *line ends past the last map line.
bool read_o1_lookup(const std::vector<std::string> &lines, std::size_t *line, o1_result &result, std::string *error);

// The lookup index that the C code gives the field value h; false when the
// code refuses h (h at or beyond the last bound).
bool o1_index(const o1_result &result, double h, int *index);

// The integral of exp((x - 1) h) over [-1, 1] in closed form.
double o1_integral(double h);

// The histogram that the map names for `index`, or -1 when the map has no
// entry for it (or more than one: -2).
int o1_histogram_of(const o1_result &result, int index);

// What a sampler at the field value h meets: the histogram it uses, whether
// the histogram's envelope covers the density at h (its field value is at or
// below h), and the loss in percent it sees, 100 (area / integral(h) - 1).
struct o1_seen {
    int histogram = -1;
    bool covered = false;
    double loss = 0.0;
};
bool o1_sampler_at(const o1_result &result, const std::vector<int> &histogram_of_index, double h, o1_seen *seen);

// The map as a table from index to histogram (-1 for no entry, -2 for two).
std::vector<int> o1_map_table(const o1_result &result);

// The field values at which the loss that a sampler sees is largest or
// smallest within an index: `from`, and for every index that starts above
// it and below `to` its lowest field value and the double just below that,
// then the double just below `to`.  In increasing order.
std::vector<double> o1_index_edges(const o1_result &result, double from, double to);
