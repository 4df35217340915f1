// Drawing x in [-1, 1[ with the density proportional to exp(H*x - H), for
// any H in [H0, H_max[, from the tables of an O1.res result file.
//
//   auto table = o1tables::load_table("O1.res");     // checked as it loads
//   o1tables::o1_distribution draw(table, 3.5);       // H = 3.5
//   std::mt19937_64 gen(12345);
//   double x = draw(gen);                             // at H = 3.5
//   double y = draw(gen, o1tables::o1_distribution::param_type(7.25));
//   draw.fill(gen, H_values, x_values);               // one x for every H
//
// The loaded table is immutable: share the one std::shared_ptr<const table>
// between threads freely; each thread brings its own generator (and its own
// o1_distribution for d(gen): that draw counts its draws at the
// distribution's H and lays bins for it, 48 KB shared by the copies, once
// they pay for it; d(gen, P) and fill change nothing, so threads may share
// one distribution for those).  A loop that draws at one H passed to every
// draw makes its param_type (which holds 1 / H) once.
//
// The draws are exact: each double x in [-1, 1[ comes out with the
// probability of the reals that round to it, over that of the reals that
// round into [-1, 1[.  With H passed to the draw, y = (1 - x) H is drawn
// from the exponential density by a ziggurat, folded into [0, 2H[ (no
// draw is refused); below H = 2^-10 the table's histogram for H serves,
// found exactly as the lookup code of O1.res finds it (the first H range
// whose bound lies above H gives j = cst + (int)(H / step), with the
// bounds, offsets and steps as the file prints them, and the map names the
// histogram of j).  At the distribution's own H the same, then bins laid
// for that H alone.  fill makes the draws with H passed, one after the
// other.  See docs/library.md.
//
// The table's figures (its range of H, the histograms, the losses) are read
// through o1tables/table_view.h.  Only the C++20 standard library is needed;
// link the target o1tables::sampler.
#pragma once

#include "o1tables/detail/draw.h"
#include "o1tables/detail/overlap.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace o1tables {

// A loaded result file (see o1tables/table_view.h for what it holds).  Made
// only by the loaders; immutable.
struct table;

// A fault of a result file; line 0 means the whole file (it cannot be read).
struct table_fault {
    int line;
    std::string message;
};

// What the loaders throw: what() is "name:line: message".
class table_error : public std::runtime_error {
public:
    table_error(const std::string &name, const table_fault &fault, int more_faults);
    int line() const noexcept { return line_; }

private:
    int line_;
};

// Loads and checks a result file.  Throws table_error (naming the line) for
// a file that cannot be read or is not a regular file (a FIFO or a device,
// refused at once), is damaged or truncated, or would give draws
// from a wrong distribution; otherwise the table is complete and right.
// The file is read as a stream: the memory taken grows with what the file
// holds, and a fault is found at the line where it stands.  Memory that
// runs out while the table is built is a table_error too.
std::shared_ptr<const table> load_table(const std::string &path);

// The same from text already in memory (the whole content of a result file)
// or from a stream read to its end; `name` only labels the messages.  These
// take any bytes at all: the only outcomes are a table or a table_error,
// never a crash.  A fuzz target calls
//   try { o1tables::read_table(std::string_view(data, size)); }
//   catch (const o1tables::table_error &) {}
std::shared_ptr<const table> read_table(std::string_view text, const std::string &name = "O1.res");
std::shared_ptr<const table> read_table(std::istream &in, const std::string &name = "O1.res");

// The faults of a text into `faults`, in line order: the first
// `max_faults` found, then (line 0) one that counts the others; the table
// when there is none, nullptr otherwise.  The loaders name the fault on the
// lowest line and count the others.  The stream is read as it is checked.
std::shared_ptr<const table> check_table(std::string_view text, const std::string &name,
                                         std::vector<table_fault> &faults, int max_faults = 1000);
std::shared_ptr<const table> check_table(std::istream &in, const std::string &name,
                                         std::vector<table_fault> &faults, int max_faults = 1000);

// x in [-1, 1[ with the density proportional to exp(H*x - H), in the shape
// of a <random> distribution whose parameter is H.  The table is not a
// parameter: it comes with the distribution and stays with it.
class o1_distribution {
public:
    using result_type = double;

    // H, with what a draw at H takes besides (1 / H), made once here: a
    // loop that draws with one param_type, or with param_type(H) of an H
    // that does not change, makes it once.
    struct param_type {
        using distribution_type = o1_distribution;
        param_type() = default;
        explicit param_type(double H_value) : H_(H_value), inverse_H_(detail::inverse_of(H_value)) {}
        double H() const { return H_; }
        friend bool operator==(const param_type &a, const param_type &b) { return a.H_ == b.H_; }

    private:
        friend class o1_distribution;
        double H_ = 0.0;
        double inverse_H_ = detail::inverse_of(0.0);
    };

    // Throws std::invalid_argument for a null table and std::domain_error
    // for H outside [H0, H_max[.
    o1_distribution(std::shared_ptr<const table> t, double H_value)
        : o1_distribution(std::move(t), param_type(H_value))
    {
    }
    // At the table's H0.
    explicit o1_distribution(std::shared_ptr<const table> t)
        : o1_distribution(t, t ? detail::draw_part(*t).H0 : 0.0)
    {
    }
    o1_distribution(std::shared_ptr<const table> t, const param_type &p)
        : table_(checked(std::move(t))), draw_(&detail::draw_part(*table_)), layers_(&detail::exponential_layers()),
          unfolded_(detail::bits_range::of(std::max(draw_->H0, detail::fold_always_below), draw_->H_max)),
          folded_(detail::bits_range::of(std::max(draw_->H0, detail::exponential_from),
                                         std::min(draw_->H_max, detail::fold_always_below)))
    {
        set(p);
    }

    // A move copies: the table and the row are shared anyway, and a
    // distribution moved from still draws, whatever becomes of the one it
    // was moved to.
    o1_distribution(const o1_distribution &) = default;
    o1_distribution &operator=(const o1_distribution &) = default;
    o1_distribution(o1_distribution &&other) noexcept : o1_distribution(static_cast<const o1_distribution &>(other)) {}
    o1_distribution &operator=(o1_distribution &&other) noexcept
    {
        return *this = static_cast<const o1_distribution &>(other);
    }

    void reset() {}
    param_type param() const { return param_; }
    // Setting H costs about what a draw costs: d.param(p); d(g) is as good
    // a way to change H at every draw as d(g, p).  (H is compared by its
    // bits, one comparison of whole numbers: -0 after 0 sets H again.)
    void param(const param_type &p)
    {
        if (std::bit_cast<std::uint64_t>(p.H_) != std::bit_cast<std::uint64_t>(param_.H_))
            set(p);
    }
    double H() const { return param_.H(); }
    std::shared_ptr<const table> table_ptr() const { return table_; }

    result_type min() const { return -1.0; }
    result_type max() const { return 0x1.fffffffffffffp-1; } // the largest double below 1

    // A draw at the distribution's H: by the exponential's way (or, below
    // H = 2^-10, from the table's histogram), and once enough draws at this
    // H have been made to pay for it, from bins laid for this H alone (see
    // detail::fit_row), which is faster.  Laying them is the one change
    // this draw makes to the distribution: a distribution serves one
    // thread at a time.
    template <class G> [[gnu::always_inline]] result_type operator()(G &g) const
    {
        if (const detail::row_bin *bins = row_bins_) [[likely]]
            return detail::draw_fitted(bins, *row_, param_.H_, g);
        auto rest = [this, &g](std::uint64_t w) {
            detail::generator_for_rest<G> c(g);
            const double x = rest_before_row(c.get(g), w);
            c.back(g);
            return x;
        };
        // (On the bits, as set compares H first: after param the compiler
        // reuses what it computed there.)
        if (unfolded_.holds(std::bit_cast<std::uint64_t>(param_.H_))) [[likely]]
            return detail::draw_exponential<false>(*layers_, param_.inverse_H_, g, rest);
        if (detail::at_least(param_.H_, detail::exponential_from))
            return detail::draw_exponential<true>(*layers_, param_.inverse_H_, g, rest);
        detail::generator_for_rest<G> c(g);
        const double x = table_before_row(c.get(g));
        c.back(g);
        return x;
    }
    // A draw at p.H() (std::domain_error for H outside [H0, H_max[).
    template <class G> [[gnu::always_inline]] result_type operator()(G &g, const param_type &p) const
    {
        // The domain and the way on H in one comparison for each way of
        // the exponential, as most H take one of them.
        const std::uint64_t h = std::bit_cast<std::uint64_t>(p.H_);
        if (unfolded_.holds(h)) [[likely]]
            return detail::draw_exponential_at<false>(*layers_, p.H_, p.inverse_H_, g);
        if (folded_.holds(h))
            return detail::draw_exponential_at<true>(*layers_, p.H_, p.inverse_H_, g);
        if (!detail::in_domain(*draw_, p.H_)) [[unlikely]]
            detail::outside_domain(*draw_, p.H_);
        return detail::draw_by_table(*draw_, p.H_, g);
    }
    // One draw x[i] at H[i] for every i, as a sweep over many sites needs.
    // H and x have the same size and are the same array or lie apart
    // (std::invalid_argument otherwise).  Every H must lie in [H0, H_max[: otherwise
    // std::domain_error is thrown before anything is written.  The draws
    // are those of d(g, param_type(H[i])) in turn, which on the processors
    // measured were faster than inverting the distribution function with
    // vector math (detail::fill_by has those ways too).  The distribution's
    // own H is not used.
    template <class G> void fill(G &g, std::span<const double> H, std::span<double> x) const
    {
        if (H.size() != x.size())
            throw std::invalid_argument("o1_distribution::fill needs as many x as H");
        detail::refuse_partial_overlap(H, x);
        for (double h : H)
            check_domain(h);
        detail::fill_by(detail::fill_way_chosen(), *draw_, *layers_, g, H.data(), x.data(), H.size());
    }
    // A draw at the distribution's H from the table's histogram at H, that
    // adds the number of its trials (the proposals made until one was
    // accepted) to `trials`: the observed acceptance of the table at H is
    // draws / trials.
    template <class G> result_type draw_counted(G &g, long &trials) const
    {
        return detail::draw<true>(detail::row_of(*draw_, param_.H()), draw_->Nd_poi, param_.H(), g, &trials);
    }

    // Equal distributions draw the same from equal generators: the same
    // table and H, and the row laid for it in both or in neither, with as
    // many draws left before it.
    friend bool operator==(const o1_distribution &a, const o1_distribution &b)
    {
        const bool laid = a.row_bins_ != nullptr;
        return a.table_ == b.table_ && a.param_ == b.param_ && laid == (b.row_bins_ != nullptr) &&
               (laid || a.draws_left() == b.draws_left());
    }
    // The parameter H, written in full precision and read back exactly,
    // whatever the stream's locale (the digits and the point of the classic
    // locale); reading sets it (text that is no number, or an H outside the
    // table's range, sets failbit and keeps the old one).
    friend std::ostream &operator<<(std::ostream &os, const o1_distribution &d);
    friend std::istream &operator>>(std::istream &is, o1_distribution &d);

private:
    static std::shared_ptr<const table> checked(std::shared_ptr<const table> t)
    {
        if (!t)
            throw std::invalid_argument("o1_distribution needs a loaded table");
        return t;
    }

    // Throws std::domain_error for H outside [H0, H_max[: one comparison
    // of the bits for the H the exponential draws unfolded, two for those
    // it folds.
    void check_domain(double H) const
    {
        const std::uint64_t h = std::bit_cast<std::uint64_t>(H);
        if (!unfolded_.holds(h) && !folded_.holds(h) && !detail::in_domain(*draw_, H)) [[unlikely]]
            detail::outside_domain(*draw_, H);
    }

    // H and 1 / H, without a row (the row of an earlier H is let go when
    // the next one is laid).
    void set(const param_type &p)
    {
        check_domain(p.H_);
        param_ = p;
        row_bins_ = nullptr;
    }

    // The draws at H left before its row is laid: the count is that of
    // the H whose bits it keeps, and starts anew for another H (kept with
    // its H rather than set with it, one store less a param).
    int draws_left() const
    {
        return counted_ == std::bit_cast<std::uint64_t>(param_.H_) ? until_row_ : detail::draws_before_row;
    }
    void count_towards_row(int draws) const
    {
        until_row_ = draws_left() - draws;
        counted_ = std::bit_cast<std::uint64_t>(param_.H_);
        if (until_row_ < 0)
            lay_row();
    }

    // Lays the row for H (kept with const: the distribution's value, its H,
    // stays as it was); where memory runs out, the draws go on without it.
    void lay_row() const noexcept;

    // The rest of a draw by the exponential's way at H before the row is
    // laid.  The rests of the exponential itself (a point outside its
    // layer's inner part, once in draws_per_rest draws at any H) count the
    // draws towards the row, so that the draws need no count of their own.
    template <class G> [[gnu::noinline]] result_type rest_before_row(G &g, std::uint64_t w) const
    {
        if (detail::place_of(w) >= layers_->inner[detail::layer_of(w)])
            count_towards_row(detail::draws_per_rest);
        return detail::exponential_draw_rest(*layers_, param_.H_, param_.inverse_H_, g, w);
    }

    // A draw from the table's histogram at H, below the exponential's way,
    // before the row is laid; these count every draw.
    template <class G> [[gnu::noinline]] result_type table_before_row(G &g) const
    {
        count_towards_row(1);
        if (row_bins_ != nullptr)
            return detail::draw_fitted(row_bins_, *row_, param_.H_, g);
        return detail::draw<false>(detail::row_of(*draw_, param_.H_), draw_->Nd_poi, param_.H_, g, nullptr);
    }

    std::shared_ptr<const table> table_;
    const detail::draw_table *draw_;   // the table's draw part
    const detail::exp_layers *layers_; // the exponential's layers, shared by all
    // The bits of the parts of the domain [H0, H_max[ that the
    // exponential draws unfolded (from fold_always_below up) and folded.
    detail::bits_range unfolded_, folded_;
    param_type param_;
    // The row laid for H (or for an H before it, unused), shared by the
    // copies of the distribution, and the draws left before it is laid at
    // the H whose bits counted_ holds (none at first: those of a NaN), as
    // the exponential's rests count them.
    mutable std::shared_ptr<const detail::fitted_row> row_;
    mutable int until_row_ = 0;
    mutable std::uint64_t counted_ = ~std::uint64_t(0);
    // Its bins, where a draw reads them (null before the row is laid).
    mutable const detail::row_bin *row_bins_ = nullptr;
};

} // namespace o1tables
