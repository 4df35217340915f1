// What a loaded table holds, for the tools and the tests: the numbers of its
// file, the map, the histograms' figures, their edges and bins, and the
// figures of the table at one field value.  A program that only draws needs
// o1tables/sampler.h alone.
#pragma once

#include "o1tables/sampler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace o1tables {

// One bin of a histogram's envelope, as the tools show it (its height is
// the histogram's area a divided by its width).
struct envelope_bin {
    double left;    // the bin's left edge x[i]
    double width;   // x[i+1] - x[i]
    double squeeze; // a lower bound of the density on the bin, for every H the
                    // histogram serves, divided by the bin's height (so in [0, 1])
};

// One H range of the lookup code, "if(h<bound ) j=cst+(int)(h/step);".
struct lookup_range {
    double bound; // the range holds H below it (and at or above the bound before)
    int cst;      // the offset of the lookup indices
    double step;  // the quantisation step
};

// Everything the tools take from one result file, with the numbers as the
// file prints them.  Made only by the loaders; immutable.
struct table {
    std::string name; // the file name (or the name given to read_table)

    double H0 = 0;           // line 1: H may go from H0 ...
    double H_max = 0;        // ... to below H_max
    double loss_percent = 0; // line 1: the loss asked for
    int Nd_poi = 0;          // bins per histogram
    int N_histogram = 0;     // the number of the last histogram (there are N_histogram + 1)
    int N_H_max = 0;         // the map size plus 5

    std::vector<lookup_range> ranges; // in the order of the lookup code

    // The map as an array: histogram_of[j - first_index] is the histogram of
    // lookup index j; -1 for an index that no H in [H0, H_max[ reaches.
    int first_index = 0;
    std::vector<std::int32_t> histogram_of;
    int map_size = 0; // the number of pairs in the file

    // Per histogram k = 0 .. N_histogram.
    std::vector<double> H_histogram; // its field value
    std::vector<double> area;        // the common bin area a
    std::vector<double> loss;        // the loss column of its record (percent)
    std::vector<double> served_low;  // every H that the map sends to it lies in
    std::vector<double> served_high; // [served_low, served_high[; both 0 if none

private:
    friend const detail::draw_table &detail::draw_part(const table &t);
    friend struct table_maker;
    std::shared_ptr<const detail::draw_table> draw_; // the bins, held once, as a draw reads them
};

// Histogram k's edges x[0 .. Nd_poi] and its bins, from the cells that a
// draw reads (each bin is held once).  The edges are the file's, held
// within [-1, 1] (the loader clips a first or last edge that lies up to
// 1e-12 beyond); the squeeze is recovered from the bin's stretch, to within
// rounding.  std::out_of_range for k outside 0 .. N_histogram.
std::vector<double> edges_of(const table &t, int k);
std::vector<envelope_bin> bins_of(const table &t, int k);

// The lookup index of H, as the file's lookup code computes it; -1 for H at
// or above the last bound (which the code refuses), for a NaN and for a
// negative H (which the code does not serve).
int lookup_index(const table &t, double H);

// The histogram that serves H; throws std::domain_error for H outside
// [H0, H_max[.
int histogram_for(const table &t, double H);

// The integral of exp(H*x - H) over [-1, 1[: (1 - exp(-2H)) / H, 2 at H = 0.
double density_integral(double H);

// The share of draws that a sampler at H accepts, and the loss (in percent)
// that it sees: the excess of the serving envelope's area over the integral.
double expected_acceptance(const table &t, double H);
double loss_at(const table &t, double H);

} // namespace o1tables
