// Drawing x in [-1, 1[ with the density proportional to exp(H*x - H), for
// any H in [H0, H_max[, from the tables of an O1.res result file.
//
//   auto table = o1tables::load_table("O1.res");     // checked as it loads
//   o1tables::o1_distribution draw(table, 3.5);       // H = 3.5
//   std::mt19937_64 gen(12345);
//   double x = draw(gen);                             // at H = 3.5
//   double y = draw(gen, o1tables::o1_distribution::param_type(7.25));
//
// The loaded table is immutable: share the one std::shared_ptr<const table>
// between threads freely; each thread brings its own generator (and its own
// o1_distribution, which is a small value that holds the table's pointer).
//
// H goes to its histogram exactly as the lookup code of O1.res does it: the
// first H range whose bound lies above H gives j = cst + (int)(H / step),
// with the bounds, offsets and steps as the file prints them, and the map,
// held as an array indexed by j, names the histogram.  A bin is picked
// uniformly (all bins of a histogram have the same area), x uniformly in the
// bin, and x is accepted against the bin's height; a lower bound of the
// density on the bin, valid for every H that the histogram serves, accepts
// most draws without computing exp.
//
// Only the C++20 standard library is needed; link the target
// o1tables::sampler.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The sampler's own form of a histogram: n + 2 cells in a row.  The first
// holds the bins' common area a (in `left`); cell 1 + i holds bin i's left
// edge and its stretch, width / squeeze, or +infinity where the squeeze is
// 0; the last holds the right edge of the last bin.  A proposal x = left +
// f * stretch with f uniform in [0, 1[ falls inside its bin, before the
// next cell's left edge, exactly when f lies (to within rounding of
// relative size 2^-51) below the squeeze: then it is accepted without
// looking at the density.  16 bytes a bin keep a histogram of 100 bins in
// 26 cache lines, and the test needs no squeeze of its own.
//
// Why the fast test never accepts above the density: the sum left + f *
// stretch rounds to a double below the next edge only if its exact value
// lies below it, so the test accepts f below squeeze * (1 + 2^-51) at the
// most (the rounding of the product and of the stretch); the squeeze is
// the density's least value on the bin times (1 - 1e-12), which leaves
// room for that and for the error of exp (under an ulp).  The first edge
// is held at -1 or above and the last at 1 or below, so x stays in [-1, 1[.
struct draw_cell {
    double left;
    double stretch;
};

// One cell of the grid that takes a field value H straight to the row of
// cells of its histogram.  The grid is indexed by the top bits of H + 1
// (cells of equal width within each octave of H + 1, see grid_index); each
// cell covers an interval of H in which the histogram changes at most once,
// at `split`: H below it has its row at cells[row[0]], H at or above it at
// cells[row[1]].  A cell over an interval where the histogram changes more
// often holds grid_cell::exact in both and sends H to the lookup code's own
// path.
struct grid_cell {
    double split;
    std::uint32_t row[2];
    static constexpr std::uint32_t exact = 0xffffffffu;
};

// One H range of the lookup code, "if(h<bound ) j=cst+(int)(h/step);".
struct lookup_range {
    double bound; // the range holds H below it (and at or above the bound before)
    int cst;      // the offset of the lookup indices
    double step;  // the quantisation step
    int map_offset = 0;  // cst - first_index: the quotient plus this is the
                         // position of the lookup index in the map's arrays
};

// Everything the sampler and the tools take from one result file, with the
// numbers as the file prints them.  Made only by the loader; immutable.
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
    std::vector<double> edges;       // x[0..Nd_poi] at edges[k * (Nd_poi + 1) + i]
    std::vector<envelope_bin> bins;  // bin i at bins[k * Nd_poi + i]

    // What a draw reads: histogram k's cells (see draw_cell) start at
    // cells[k * (Nd_poi + 2)], and block_of[j - first_index] is where those
    // of the histogram of lookup index j start (0 for an unreached index).
    std::vector<draw_cell> cells;
    std::vector<std::uint32_t> block_of;

    // The grid over the bits of H + 1 (see grid_cell): grid_bits bits of
    // the mantissa, so 2^grid_bits cells an octave; cell c covers the H
    // whose H + 1 has its bits, shifted right by 52 - grid_bits, equal to
    // c plus those of 1.
    int grid_bits = 0;
    std::vector<grid_cell> grid;
};

// A fault of a result file; line 0 means the whole file (it cannot be read).
struct table_fault {
    int line;
    std::string message;
};

// What the loader throws: what() is "name:line: message".
class table_error : public std::runtime_error {
public:
    table_error(const std::string &name, const table_fault &fault, int more_faults);
    int line() const noexcept { return line_; }

private:
    int line_;
};

// Loads and checks a result file.  Throws table_error (naming the line) for
// a file that cannot be read, is damaged or truncated, or would give draws
// from a wrong distribution; otherwise the table is complete and right.
std::shared_ptr<const table> load_table(const std::string &path);

// The same from text already in memory (the whole content of a result file)
// or from a stream read to its end; `name` only labels the messages.  These
// take any bytes at all: the only outcomes are a table or a table_error
// (or std::bad_alloc when memory runs out), never a crash; the work and
// memory they take grow with the size of the text.  A fuzz target calls
//   try { o1tables::read_table(std::string_view(data, size)); }
//   catch (const o1tables::table_error &) {}
std::shared_ptr<const table> read_table(std::string_view text, const std::string &name = "O1.res");
std::shared_ptr<const table> read_table(std::istream &in, const std::string &name = "O1.res");

// The faults of the text into `faults`, in line order: the first
// `max_faults` found, then (line 0) one that counts the others; the table
// when there is none, nullptr otherwise.  The loaders name the fault on the
// lowest line and count the others.
std::shared_ptr<const table> check_table(std::string_view text, const std::string &name,
                                         std::vector<table_fault> &faults, int max_faults = 1000);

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

namespace detail {

[[noreturn]] void outside_domain(const table &t, double H);

// Where the lookup index of H lies in the map's arrays (histogram_of,
// block_of), for H in [H0, H_max[: the lookup code's own path.
inline std::size_t map_position(const table &t, double H)
{
    // The first range whose bound lies above H: the bounds increase and the
    // last is H_max, so it is the count of the other bounds at or below H
    // (counted without branches, as H may jump between ranges at every draw).
    const lookup_range *r = t.ranges.data();
    std::size_t last = t.ranges.size() - 1;
    std::size_t j_range = 0;
    for (std::size_t q = 0; q < last; q++)
        j_range += H >= r[q].bound ? 1 : 0;
    r += j_range;
    return static_cast<std::size_t>(r->map_offset + static_cast<int>(H / r->step));
}

// The grid cell of H, for H in [0, H_max[: the bits of H + 1 above the top
// grid_bits bits of the mantissa, counted from those of 1.  H + 1 rounds,
// but the rounding is monotone, so each cell still covers an interval of H;
// the loader finds the ends of those intervals exactly.
inline std::size_t grid_index(double H, int grid_bits)
{
    constexpr std::uint64_t one = 0x3ff0000000000000u; // the bits of 1.0
    const int shift = 52 - grid_bits;
    return static_cast<std::size_t>((std::bit_cast<std::uint64_t>(H + 1.0) >> shift) - (one >> shift));
}

// Fills t.grid and t.grid_bits from the ranges and the map: the fewest
// mantissa bits from min_bits up with which no cell sees the histogram
// change twice, stopping at max_bits or at a grid of 2^15 cells; cells
// that see more changes take row_by_lookup_code.  The loader calls it;
// the tests with other bits.
void build_grid(table &t, int min_bits, int max_bits);

// The row of H in [H0, H_max[ by the lookup code's path (the ranges, the
// quotient and the map).
[[gnu::noinline]] std::uint32_t row_by_lookup_code(const table &t, double H);

// Where the cells of the histogram that serves H start in t.cells, for H in
// [H0, H_max[: one grid cell, and the comparison with its split as an
// index rather than a branch, as H may jump between cells at every draw.
inline std::uint32_t row_for(const table &t, double H)
{
    const grid_cell &c = t.grid[grid_index(H, t.grid_bits)];
    std::uint32_t row = c.row[H >= c.split ? 1 : 0];
    if (row == grid_cell::exact) [[unlikely]]
        return row_by_lookup_code(t, H);
    return row;
}

// The same with the domain check: std::domain_error for H outside [H0, H_max[.
inline const draw_cell *block_for(const table &t, double H)
{
    if (!(H >= t.H0 && H < t.H_max)) [[unlikely]]
        outside_domain(t, H);
    return t.cells.data() + row_for(t, H);
}

// The histogram that serves H (std::domain_error outside [H0, H_max[).
inline int serving(const table &t, double H)
{
    return static_cast<int>(static_cast<std::size_t>(block_for(t, H) - t.cells.data()) /
                            static_cast<std::size_t>(t.Nd_poi + 2));
}

// The cells of the histogram that serves H (std::domain_error for H outside
// [H0, H_max[) into `cells`, with the stretches of the lower bounds of the
// density at this H rather than at the highest H that the histogram serves:
// at a fixed H more proposals stay in their bin.
void fit_cells(const table &t, double H, std::vector<draw_cell> &cells);

// The lower bounds of the density in the cells lie this share below its
// least value on the bin (see draw_cell).
inline constexpr double squeeze_margin = 1e-12;

// A uniform double in [0, 1[ from any uniform random bit generator: 53 bits
// from one call of a 64-bit generator, two calls of a 32-bit one.
template <class G> double unit_uniform(G &g)
{
    using U = typename G::result_type;
    constexpr std::uint64_t lo = static_cast<std::uint64_t>(G::min());
    constexpr std::uint64_t hi = static_cast<std::uint64_t>(G::max());
    if constexpr (lo == 0 && hi == std::numeric_limits<std::uint64_t>::max() && sizeof(U) >= 8) {
        return static_cast<double>(static_cast<std::uint64_t>(g()) >> 11) * 0x1.0p-53;
    } else if constexpr (lo == 0 && hi == 0xffffffffu) {
        std::uint64_t a = static_cast<std::uint64_t>(g()) & 0xffffffffu;
        std::uint64_t b = static_cast<std::uint64_t>(g()) & 0xffffffffu;
        return static_cast<double>(((a << 32) | b) >> 11) * 0x1.0p-53;
    } else {
        double u = std::generate_canonical<double, std::numeric_limits<double>::digits>(g);
        return u < 1.0 ? u : 0x1.fffffffffffffp-1;
    }
}

// A bin i in [0, n[ and f in [0, 1[, independent and uniform, from one
// uniform: from one call of a full 64-bit generator, i is the high word of
// the 128-bit product of the call's value and n, f its low word (where the
// compiler has 128-bit integers; otherwise i and f are the integer and the
// fractional part of n times a uniform double).
template <class G> void bin_and_fraction(G &g, int n, int &i, double &f)
{
#if defined(__SIZEOF_INT128__)
    using U = typename G::result_type;
    constexpr std::uint64_t lo = static_cast<std::uint64_t>(G::min());
    constexpr std::uint64_t hi = static_cast<std::uint64_t>(G::max());
    if constexpr (lo == 0 && hi == std::numeric_limits<std::uint64_t>::max() && sizeof(U) >= 8) {
        __extension__ typedef unsigned __int128 wide;
        wide p = static_cast<wide>(static_cast<std::uint64_t>(g())) * static_cast<std::uint64_t>(n);
        i = static_cast<int>(static_cast<std::uint64_t>(p >> 64));
        f = static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(p) >> 11)) * 0x1.0p-53;
        return;
    }
#endif
    double t = unit_uniform(g) * n;
    i = static_cast<int>(t);
    if (i > n - 1)
        i = n - 1;
    f = t - i;
}

// The rest of a trial whose proposal left its bin (f at or above the
// squeeze), and the trials after it until one is accepted.  blk is the
// histogram's first cell, b the bin's.
template <bool Count, class G>
[[gnu::noinline]] double draw_rest(const draw_cell *blk, int n, double H, G &g, long *trials, const draw_cell *b,
                                   double f)
{
    const double a = blk->left;
    for (;;) {
        // f is the height of the proposal in units of the bin's height
        // a / width, uniform in [squeeze, 1[; a second uniform places x.
        double left = b->left;
        double width = b[1].left - left;
        double x = left + unit_uniform(g) * width;
        if (f * a < std::exp((x - 1.0) * H) * width && x < 1.0)
            return x;
        if constexpr (Count)
            ++*trials;
        int i;
        bin_and_fraction(g, n, i, f);
        b = blk + 1 + i;
        x = b->left + f * b->stretch;
        if (x < b[1].left)
            return x;
    }
}

// One draw at H from the n bins of the histogram whose cells start at blk;
// with Count, the trials (proposals) it took are added to *trials.
//
// One uniform gives the bin i and f, uniform in [0, 1[ and independent of i.
// With the probability `squeeze` f falls under the bin's lower bound: the
// draw is accepted whatever x is, and f / squeeze, uniform in [0, 1[, places
// x in the bin (x = left + f * stretch lands inside the bin exactly then).
// Otherwise f is the height of the proposal, uniform in [squeeze, 1[, and a
// second uniform places x.  The first case, the common one, is kept small
// enough to be inlined.
template <bool Count, class G> inline double draw(const draw_cell *blk, int n, double H, G &g, long *trials)
{
    if constexpr (Count)
        ++*trials;
    int i;
    double f;
    bin_and_fraction(g, n, i, f);
    const draw_cell *b = blk + 1 + i;
    double x = b->left + f * b->stretch;
    if (x < b[1].left) [[likely]]
        return x;
    return draw_rest<Count>(blk, n, H, g, trials, b, f);
}

} // namespace detail

// x in [-1, 1[ with the density proportional to exp(H*x - H), in the shape
// of a <random> distribution whose parameter is H.  The table is not a
// parameter: it comes with the distribution and stays with it.
class o1_distribution {
public:
    using result_type = double;

    struct param_type {
        using distribution_type = o1_distribution;
        param_type() = default;
        explicit param_type(double H_value) : H_(H_value) {}
        double H() const { return H_; }
        friend bool operator==(const param_type &a, const param_type &b) { return a.H_ == b.H_; }

    private:
        double H_ = 0.0;
    };

    // Throws std::invalid_argument for a null table and std::domain_error
    // for H outside [H0, H_max[.
    o1_distribution(std::shared_ptr<const table> t, double H_value) : table_(checked(std::move(t))), param_(H_value)
    {
        detail::fit_cells(*table_, H_value, fitted_);
    }
    explicit o1_distribution(std::shared_ptr<const table> t) : o1_distribution(t, t ? t->H0 : 0.0) {}
    o1_distribution(std::shared_ptr<const table> t, const param_type &p) : o1_distribution(std::move(t), p.H()) {}

    void reset() {}
    param_type param() const { return param_; }
    // Setting H computes the lower bounds of the density at this H (one exp
    // a bin); to change H at every draw, pass it to the draw instead.
    void param(const param_type &p)
    {
        detail::fit_cells(*table_, p.H(), fitted_);
        param_ = p;
    }
    double H() const { return param_.H(); }
    std::shared_ptr<const table> table_ptr() const { return table_; }

    result_type min() const { return -1.0; }
    result_type max() const { return 0x1.fffffffffffffp-1; } // the largest double below 1

    // A draw at the distribution's H.
    template <class G> result_type operator()(G &g) const
    {
        return detail::draw<false>(fitted_.data(), table_->Nd_poi, param_.H(), g, nullptr);
    }
    // A draw at p.H(): the histogram is looked up for this one draw
    // (std::domain_error for H outside [H0, H_max[).
    template <class G> result_type operator()(G &g, const param_type &p) const
    {
        const table &t = *table_;
        return detail::draw<false>(detail::block_for(t, p.H()), t.Nd_poi, p.H(), g, nullptr);
    }
    // A draw at the distribution's H that adds the number of its trials (the
    // proposals made until one was accepted) to `trials`: the observed
    // acceptance is draws / trials.
    template <class G> result_type draw_counted(G &g, long &trials) const
    {
        return detail::draw<true>(fitted_.data(), table_->Nd_poi, param_.H(), g, &trials);
    }

    friend bool operator==(const o1_distribution &a, const o1_distribution &b)
    {
        return a.table_ == b.table_ && a.param_ == b.param_;
    }
    // The parameter H, written and read in full precision; reading sets it
    // (an H outside the table's range sets failbit and keeps the old one).
    friend std::ostream &operator<<(std::ostream &os, const o1_distribution &d);
    friend std::istream &operator>>(std::istream &is, o1_distribution &d);

private:
    static std::shared_ptr<const table> checked(std::shared_ptr<const table> t)
    {
        if (!t)
            throw std::invalid_argument("o1_distribution needs a loaded table");
        return t;
    }

    std::shared_ptr<const table> table_;
    param_type param_;
    // The cells of the histogram serving H, with the lower bounds of the
    // density at H itself (see detail::fit_cells).
    std::vector<draw_cell> fitted_;
};

} // namespace o1tables
