// The loader's parts: what the reading of a result file collects, and the
// three steps from text to table, each in its own file:
//   read_table.cpp   the lines, in the order the program writes them;
//   check_table.cpp  what a draw relies on, across the whole file;
//   draw_cells.cpp   the rows of cells that a draw reads.
// load_table.cpp runs them and turns the faults into the outcome.
#pragma once

#include "line_reader.h"
#include "o1tables/table_view.h"
#include "format/capacities.h"
#include "format/lookup_index.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace o1tables {

// Sets the draw part of a table being made (a friend of table).
struct table_maker {
    static void set_draw_part(table &t, std::shared_ptr<const detail::draw_table> d) { t.draw_ = std::move(d); }
};

namespace loader {

// The lines of the fixed head, numbered as in the file.
enum head_line : int {
    title_line = 1,        // "-> O(1) with H0=... -> H_max=... and loss=...%"
    nd_poi_line = 5,       // "#define Nd_poi ..."
    n_histogram_line = 6,  // "#define N_histogram ..."
    n_h_max_line = 7,      // "#define N_H_max ..."
    fortran_sizes_line = 10, // "PARAMETER(Nd_poi=...,N_hist=...,N_O_m=...)"
};

// The grid from H to the rows (see detail::make_grid): at least 16 cells
// an octave of H + 1, at most 2^20.
constexpr int min_grid_bits = 4;
constexpr int max_grid_bits = 20;

// The capacities of the files, as the program that writes them keeps them.
constexpr int max_ranges = o1format::largest_range_count;
constexpr int max_bins = o1format::largest_Nd_poi;
constexpr int max_histograms = o1format::N_histogram_MAX;
constexpr int max_map_size = o1format::H_map_capacity;

// The faults found, in the order found: the first `max` kept, the others
// counted.
struct fault_list {
    std::vector<table_fault> *kept = nullptr;
    int max = 0;
    int dropped = 0;

    void add(int line, std::string message);
    std::size_t count() const { return kept->size() + static_cast<std::size_t>(dropped); }
};

// Ends the reading: the layout is broken at a place after which nothing
// can be read; the fault has been recorded.
struct layout_broken {};

struct map_pair {
    int index;
    int histogram;
    int line;
};

// What the reading collects: the table's numbers, its draw part with the
// rows of cells holding the area and the edges (the stretches are set
// once the checks are done), and the lines where each thing stands.
struct layout {
    table t;
    std::shared_ptr<detail::draw_table> d = std::make_shared<detail::draw_table>();

    int define_N_histogram = 0;
    int param_Nd_poi = 0, param_N_hist = 0, param_N_O_m = 0;
    std::vector<int> range_lines; // the line of each range's C code
    int else_line = 0;
    double else_H_max = 0;
    int map_size_line = 0;
    std::vector<map_pair> pairs;
    bool map_cut_short = false; // the map ends before the pairs its size line counts
    int count_line = 0;
    std::vector<int> record_lines;
    std::vector<char> edges_ordered;

    std::size_t row() const { return static_cast<std::size_t>(t.Nd_poi) + 2; }
    // Histogram k's row of cells: its area, then its edges x[0 .. Nd_poi]
    // in the cells' `left`.
    detail::draw_cell *cells_of(std::size_t k) { return d->cells.data() + k * row(); }
};

// Reads the whole text into L, recording its faults; layout_broken where
// nothing more can be read.
void read_file(line_reader &in, layout &L, fault_list &faults);

// The checks that need the whole file; sets the map and the H range that
// each histogram serves.
void check_across_lines(layout &L, fault_list &faults);

// The stretches of the cells and the map as positions of the rows, for a
// file without fault.
void build_cells(layout &L);

// The smallest H >= 0 whose quotient H / step reaches q, so that
// (int)(H / step) is q or more: the builder's o1format::lowest_reaching,
// under the name the draw grid (draw_cells.cpp) uses.
inline double first_reaching(int q, double step)
{
    return o1format::lowest_reaching(q, step);
}

// The stretches of a row of cells (its area, then its n + 1 edges) from the
// lower bounds of the density on each bin at H; with `bounded` false,
// every bin's stretch is infinite (every proposal is tested against the
// density).
void set_stretches(detail::draw_cell *row, std::size_t n, double H, bool bounded);

// The density exp((x - 1) H).
inline double density(double H, double x)
{
    return std::exp((x - 1.0) * H);
}

// The stretch of a bin of the given width in a row of area a, where the
// density is at least `least`: width / squeeze, the squeeze a little below
// least over the bin's height a / width, so that rounding cannot cross it
// (see detail::squeeze_margin), and at most 1; infinite where it is 0.
inline double stretch_of(double width, double a, double least)
{
    const double squeeze = std::min(1.0, least * (1.0 - detail::squeeze_margin) / (a / width));
    return squeeze > 0.0 ? width / squeeze : std::numeric_limits<double>::infinity();
}

// Numbers and text as the messages show them: all 17 digits, the file's
// six decimals, and a line quoted with its unprintable bytes escaped.
std::string show(double v);
std::string show6(double v);
std::string quoted(std::string_view s);

} // namespace loader
} // namespace o1tables
