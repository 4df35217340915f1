// The tight envelope of g1 at one field value.  The bins are laid from the
// right end x = 1 leftwards: with the bin area a, the bin whose right edge is
// r has the left edge r - a / g1(r), so its height is exactly g1(r), the
// largest value of g1 on it.  No root search is needed; the area is the
// smallest one whose Nd_poi bins reach -1, found by bisection, several steps
// of it decided at once by walks of several areas.
#include "tight/tight.h"
#include "tight/area_walks.h"
#include "format/density_integral.h"
#include "ground/density.h"
#include "ground/run_state.h"
#include "runtime/fatal_error.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Relative width of the final bracket of the area search.
const double area_tolerance = 1e-10;
// The area written is raised by this much, so that a height recomputed from
// the written edges and area stays above g1 despite the last rounding.
const double area_margin = 1e-12;

// The left edge of the bin whose right edge is `right` and whose width may
// be at most `width`: right - width, raised to the next double when the
// subtraction rounded it down so far that the bin came out wider.  The
// raise is chosen without a branch: it falls either way about half the
// time, and a mispredicted branch here would stall the chain of the walk.
// The left edge is never 0 when it is raised (right - width gives +0 only
// for equal operands, and then right - left is width), so stepping the bits
// away from or towards 0 by the sign gives the next double up.
inline double left_edge(double right, double width)
{
    double left = right - width;
#if defined(__SSE2__)
    __m128d l = _mm_set_sd(left);
    __m128d raise = _mm_cmpgt_sd(_mm_sub_sd(_mm_set_sd(right), l), _mm_set_sd(width));
    __m128d magnitude = _mm_and_pd(l, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff)));
    raise = _mm_and_pd(raise, _mm_cmple_sd(magnitude, _mm_set_sd(DBL_MAX)));
    // +1 on the bits for a positive edge, -1 for a negative one.
    __m128i toward = _mm_or_si128(_mm_castpd_si128(_mm_cmplt_sd(l, _mm_setzero_pd())), _mm_set1_epi64x(1));
    __m128i step = _mm_and_si128(_mm_castpd_si128(raise), toward);
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(l), step)));
#else
    std::int64_t bits = std::bit_cast<std::int64_t>(left);
    std::int64_t raise = (right - left > width) & (std::fabs(left) <= DBL_MAX);
    return std::bit_cast<double>(bits + (-raise & ((bits >> 63) | 1)));
#endif
}

// The walks w[0 .. L) in one loop, each with its own chain; with Store, each
// writes its edges.  A walk that has reached -1 stays where it stopped while
// the others go on.
template <int L, bool Store>
void walk_lanes(double h, int Nd_poi, area_walk w[])
{
    double a[L];
    double *x[L];
    double right[L];
    int stop[L];
    double last[L];
    for (int l = 0; l < L; l++) {
        a[l] = w[l].a;
        x[l] = w[l].x;
        right[l] = 1.0;
        stop[l] = -1;
        last[l] = NAN;
        if (Store)
            x[l][Nd_poi] = 1.0;
    }
    for (int i = Nd_poi - 1; i >= 0; i--) {
        if (i == 0)
            for (int l = 0; l < L; l++)
                last[l] = stop[l] >= 0 ? NAN : right[l];
        bool all = true;
        for (int l = 0; l < L; l++) {
            double left = left_edge(right[l], a[l] / std::exp((right[l] - 1.0) * h));
            if (Store)
                x[l][i] = left;
            bool before = stop[l] >= 0;
            bool now = !before && left <= -1.0;
            stop[l] = now ? i : stop[l];
            right[l] = before ? right[l] : left;
            all = all && (before || now);
        }
        if (all)
            break;
    }
    for (int l = 0; l < L; l++) {
        w[l].reached = stop[l] >= 0;
        w[l].stop = stop[l] >= 0 ? stop[l] : 0;
        w[l].last_right = last[l];
    }
}

template <bool Store>
void walk_group(double h, int Nd_poi, area_walk w[], int n)
{
    switch (n) {
    case 1:
        walk_lanes<1, Store>(h, Nd_poi, w);
        break;
    case 2:
        walk_lanes<2, Store>(h, Nd_poi, w);
        break;
    case 3:
        walk_lanes<3, Store>(h, Nd_poi, w);
        break;
    default:
        walk_lanes<4, Store>(h, Nd_poi, w);
        break;
    }
}

} // namespace

void walk_areas(double h, int Nd_poi, area_walk w[], int n)
{
    // In groups of at most lanes_per_thread, as even as can be; the walks of
    // a group write their edges, or none of them does.
    int groups = (n + lanes_per_thread - 1) / lanes_per_thread;
    for (int g = 0; g < groups; g++) {
        int begin = n * g / groups;
        int size = n * (g + 1) / groups - begin;
        if (w[begin].x != nullptr)
            walk_group<true>(h, Nd_poi, w + begin, size);
        else
            walk_group<false>(h, Nd_poi, w + begin, size);
    }
}

namespace {

// A step of the bisection: the bracket [lo, hi] is split at mid, unless it is
// too narrow to split, which ends the search.
struct split {
    double lo;
    double hi;
    double mid;
    bool last;
};

split split_of(double lo, double hi)
{
    double mid = lo + (hi - lo) * 0.5;
    return split{lo, hi, mid, !(mid > lo && mid < hi) || hi - lo <= hi * area_tolerance};
}

// An area walked to the last bin and how far short of or past -1 that bin
// ended: the gap log(a / g1(r)) - log(r + 1), r its right edge.
struct sample {
    double a;
    double gap;
};

// The area where the secant through a sample that fell short and one that
// reached -1 meets a gap of 0; NaN without such a pair.
double secant(const sample &below, const sample &above)
{
    if (!(below.a < above.a) || !(below.gap < 0.0) || !(above.gap >= 0.0))
        return NAN;
    return below.a + (above.a - below.a) * (-below.gap / (above.gap - below.gap));
}

// Keeps s among the two samples of one side nearest to -1, the nearest
// first, where nearer(x, y) tells that area x lies nearer than area y.  (A
// comparison with NaN, before the first samples, fails.)
template <class Nearer> void keep_nearer(sample side[2], sample s, Nearer nearer)
{
    if (!(s.a == side[0].a) && !nearer(side[0].a, s.a)) {
        side[1] = side[0];
        side[0] = s;
    } else if (!(s.a == side[0].a) && !(s.a == side[1].a) && !nearer(side[1].a, s.a)) {
        side[1] = s;
    }
}

// The walks of one area search and where they run.  Each round walks the
// midpoints of several of the next bisection steps at once and then follows
// the one path that their outcomes choose, as far as it was walked: the
// same steps, areas and edges as one walk after the other, in fewer rounds.
// Without an estimate of the area that ends on -1, a round takes the next
// `depth` steps along every path the outcomes could take (2^depth - 1
// walks); with one, only the steps along the paths that an area near the
// estimate would take, so that as many walks go more steps deep.  Where the
// estimate misses, the next round starts from the step where it missed.
// The first estimate may be a guess from the envelopes before, kept until
// the walks' own estimate is the narrower.
//
// Only the walks on the calling thread write their edges, which keeps the
// helpers' walks short; the last buffer holds the edges of the walk at the
// bracket's hi when that walk wrote them, and otherwise hi is walked again.
class area_search {
public:
    area_search(double h, int Nd_poi, walk_team *team)
        : h_(h), Nd_poi_(Nd_poi), team_(team != nullptr && team->members() > 1 ? team : nullptr)
    {
        int members = team_ != nullptr ? team_->members() : 1;
        lanes_ = lanes_per_thread * members;
        while ((2 << depth_) - 1 <= lanes_)
            depth_++;
        int slots = lanes_ > (1 << depth_) - 1 ? lanes_ : (1 << depth_) - 1;
        // The first round walks lo and hi at least.
        if (slots < 2)
            slots = 2;
        walks_.resize(static_cast<std::size_t>(slots));
        std::size_t stride = static_cast<std::size_t>(Nd_poi) + 1;
        edges_.reset(new double[stride * static_cast<std::size_t>(slots + 1)]);
        for (int s = 0; s <= slots; s++)
            buffer_.push_back(edges_.get() + stride * static_cast<std::size_t>(s));
    }

    int depth() const { return depth_; }

    // Takes the area `at`, give or take `spread`, as the estimate of the
    // area that ends on -1, until the walks give a narrower one.
    void guess(double at, double spread)
    {
        if (!(std::isfinite(at) && std::isfinite(spread) && spread >= 0.0))
            return;
        estimate_ = at;
        spread_ = spread > at * 1e-14 ? spread : at * 1e-14;
        estimated_ = true;
    }

    bool guessed() const { return estimated_; }

    // The first bisection steps of [lo, hi] along the paths around the
    // guess, in the slots from `first` on.  Returns the number of slots
    // used.
    int plan_guessed(double lo, double hi, int first)
    {
        int budget = static_cast<int>(walks_.size()) - first;
        return plan(lo, hi, first, budget > 0 ? budget : 0, estimate_ - spread_, estimate_ + spread_);
    }

    // Sets the area of walk slot s for the next round; its stop is -1 until
    // it has been walked.
    void set(int s, double a) { walks_[static_cast<std::size_t>(s)] = area_walk{a, nullptr, -1, false, NAN}; }

    const area_walk &walk(int s) const { return walks_[static_cast<std::size_t>(s)]; }

    bool walked(int s) const { return walk(s).stop >= 0; }

    // Walks slots 0 .. n - 1, on the team when there is one: in pieces of at
    // most lanes_per_thread walks, at least one for each thread, of which
    // the calling thread walks one and the helpers that are there the
    // others; the walks of the pieces that nobody took stay unwalked.  Slot
    // 0 is always walked, and the slots of a piece are those of a few
    // consecutive steps, the first steps first.
    void run(int n)
    {
        n_ = n;
        pieces_ = (n + lanes_per_thread - 1) / lanes_per_thread;
        if (team_ == nullptr || n <= 1) {
            pieces_ = 1;
            walk_piece(0, true);
            return;
        }
        if (pieces_ < team_->members())
            pieces_ = n < team_->members() ? n : team_->members();
        team_->run([](void *context, int piece, bool caller) { static_cast<area_search *>(context)->walk_piece(piece, caller); },
                   this, pieces_);
    }

    // Walks slot s alone, on the calling thread.
    void run_one(int s)
    {
        walks_[static_cast<std::size_t>(s)].x = buffer_[static_cast<std::size_t>(s)];
        walk_areas(h_, Nd_poi_, walks_.data() + s, 1);
    }

    // Walk slot s is the one at the bracket's hi now.
    void keep(int s)
    {
        kept_ = walk(s).x != nullptr;
        if (kept_)
            std::swap(buffer_[static_cast<std::size_t>(s)], buffer_.back());
    }

    // The edges of the walk at hi, into x[0 .. Nd_poi].
    void edges_at(double hi, double x[])
    {
        if (kept_) {
            std::copy(buffer_.back(), buffer_.back() + Nd_poi_ + 1, x);
            return;
        }
        area_walk again{hi, x, 0, false, NAN};
        walk_areas(h_, Nd_poi_, &again, 1);
    }

    // The first `levels` bisection steps of [lo, hi] along every path,
    // given walk slots from `first` on.  Returns the number of slots used.
    int plan_all(double lo, double hi, int levels, int first)
    {
        return plan(lo, hi, first, (1 << levels) - 1, lo, hi);
    }

    // The next bisection steps of [lo, hi] for a round, from slot 0: along
    // the paths that an area in [u_lo, u_hi] around the estimate of the
    // area that ends on -1 would take, as many as the round walks, the
    // first steps first.  Without an estimate, along every path.
    int plan_next(double lo, double hi)
    {
        if (!estimated_)
            return plan(lo, hi, 0, (1 << depth_) - 1, lo, hi);
        double u_lo = estimate_ - spread_;
        double u_hi = estimate_ + spread_;
        return plan(lo, hi, 0, lanes_ > (1 << depth_) - 1 ? lanes_ : (1 << depth_) - 1, u_lo, u_hi);
    }

    // Follows the planned steps with the outcomes of their walks, as far as
    // they were walked, and narrows [lo, hi]; learns from the walks of the
    // round where the area that ends on -1 lies.  False when the search has
    // ended.
    bool follow(double &lo, double &hi, int &hi_stop)
    {
        learn();
        std::size_t k = 0;
        for (;;) {
            const step &n = steps_[k];
            if (n.s.last)
                return false;
            if (n.slot < 0 || !walked(n.slot)) {
                // The path left the steps walked around the estimate: it
                // was wrong by more than its spread.
                if (!(n.s.hi >= u_lo_ && n.s.lo <= u_hi_)) {
                    spread_ = spread_ * 16.0;
                    missed_ = missed_ || secant_;
                }
                return true;
            }
            if (walk(n.slot).reached) {
                hi = n.s.mid;
                hi_stop = walk(n.slot).stop;
                keep(n.slot);
                k = static_cast<std::size_t>(n.reached);
            } else {
                lo = n.s.mid;
                k = static_cast<std::size_t>(n.short_of);
            }
        }
    }

private:
    // A step of the bisection in the plan of a round: the walk slot of its
    // midpoint (-1 when it is not walked) and the steps that follow it when
    // that walk reaches -1 and when it falls short.
    struct step {
        split s;
        int slot;
        int reached;
        int short_of;
    };

    // The steps of [lo, hi] level by level whose brackets meet [u_lo, u_hi],
    // up to `budget` of them, given walk slots from `first` on.
    int plan(double lo, double hi, int first, int budget, double u_lo, double u_hi)
    {
        u_lo_ = u_lo;
        u_hi_ = u_hi;
        steps_.clear();
        steps_.push_back(step{split_of(lo, hi), -1, -1, -1});
        int next = first;
        std::size_t level = 0;
        std::size_t end = steps_.size();
        while (level < end && next - first < budget) {
            for (std::size_t k = level; k < end && next - first < budget; k++) {
                split n = steps_[k].s;
                // The first step is always taken: the search goes on from it.
                if (n.last || (k > 0 && !(n.hi >= u_lo && n.lo <= u_hi)))
                    continue;
                steps_[k].slot = next;
                set(next++, n.mid);
                steps_[k].reached = static_cast<int>(steps_.size());
                steps_.push_back(step{split_of(n.lo, n.mid), -1, -1, -1});
                steps_[k].short_of = static_cast<int>(steps_.size());
                steps_.push_back(step{split_of(n.mid, n.hi), -1, -1, -1});
            }
            level = end;
            end = steps_.size();
        }
        return next - first;
    }

    // The walks of the round that came to bin 0 tell, by how far short of
    // or past -1 they ended, where the area that ends on -1 lies: between
    // the largest area that fell short and the smallest that reached, by
    // the secant of log(a / g1(r)) - log(r + 1), r the right edge of bin 0
    // (0 where bin 0 ends on -1).  Its spread: a tenth of the distance of
    // the two areas for the first estimate, then four times how far the
    // estimate moved, made smaller as the two areas came closer; at least
    // 1e-14 of it.
    void learn()
    {
        for (std::size_t s = 0; s < walks_.size(); s++) {
            const area_walk &w = walks_[s];
            if (!walked(static_cast<int>(s)) || !std::isfinite(w.last_right) || !(w.last_right > -1.0))
                continue;
            double gap = std::log(w.a) - (w.last_right - 1.0) * h_ - std::log(w.last_right + 1.0);
            if (!std::isfinite(gap))
                continue;
            if (w.reached)
                keep_nearer(above_, sample{w.a, gap}, [](double a, double b) { return a < b; });
            else
                keep_nearer(below_, sample{w.a, gap}, [](double a, double b) { return a > b; });
        }
        double at = secant(below_[0], above_[0]);
        if (!std::isfinite(at))
            return;
        double width = above_[0].a - below_[0].a;
        double spread;
        if (!secant_) {
            // The first estimate: a tenth of the distance of its areas, or,
            // with a sample more on either side, four times what the
            // nearest pair is likely to be wrong by: the difference from
            // the estimate of the wider pair, smaller by the square of the
            // ratio of their distances.
            spread = width * 0.1;
            double other = NAN;
            double wider = INFINITY;
            const std::pair<sample, sample> pairs[] = {{below_[1], above_[0]}, {below_[0], above_[1]}};
            for (const auto &[b, a] : pairs) {
                double e = secant(b, a);
                if (std::isfinite(e) && a.a - b.a < wider) {
                    other = e;
                    wider = a.a - b.a;
                }
            }
            if (std::isfinite(other) && wider > width) {
                double shrink = width / wider;
                double likely = std::fabs(at - other) * 4.0 * (missed_ ? shrink : shrink * shrink);
                if (likely < spread)
                    spread = likely;
            }
        } else {
            // The last estimate was wrong by about how far this one moved
            // from it; a secant's error shrinks with the square of the
            // distance of its areas, once it has ever missed only in
            // proportion to it.
            double shrink = width / estimate_width_;
            spread = std::fabs(at - estimate_) * 4.0 * (missed_ ? shrink : shrink * shrink);
        }
        if (spread < at * 1e-14)
            spread = at * 1e-14;
        // A guess stays until the secant's first estimate is the narrower.
        if (estimated_ && !secant_ && !(spread < spread_))
            return;
        estimate_ = at;
        spread_ = spread;
        estimate_width_ = width;
        estimated_ = true;
        secant_ = true;
    }

    // The walks of one piece; on the calling thread they write their edges.
    void walk_piece(int piece, bool caller)
    {
        int begin = n_ * piece / pieces_;
        int end = n_ * (piece + 1) / pieces_;
        for (int s = begin; s < end; s++)
            walks_[static_cast<std::size_t>(s)].x = caller ? buffer_[static_cast<std::size_t>(s)] : nullptr;
        walk_areas(h_, Nd_poi_, walks_.data() + begin, end - begin);
    }

    double h_;
    int Nd_poi_;
    walk_team *team_;
    int depth_ = 1;
    int lanes_ = 1;
    int n_ = 0;
    int pieces_ = 0;
    bool kept_ = false;
    // The two samples nearest to -1 on either side, the nearest first (NaN
    // before there are any), and the estimate between them (or the guess,
    // before the secant has one).
    sample below_[2] = {{NAN, NAN}, {NAN, NAN}};
    sample above_[2] = {{NAN, NAN}, {NAN, NAN}};
    bool estimated_ = false;
    bool secant_ = false;
    bool missed_ = false;
    double estimate_ = 0.0;
    double estimate_width_ = 0.0;
    double spread_ = 0.0;
    double u_lo_ = 0.0;
    double u_hi_ = 0.0;
    std::unique_ptr<double[]> edges_;
    std::vector<double *> buffer_;
    std::vector<area_walk> walks_;
    std::vector<step> steps_;
};

} // namespace

void too_narrow_bins(double h)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "!!! --tight: at H=%f the bins near x=1 are too narrow for double precision; decrease H_max", h);
    nrerror(text);
}

namespace {

// The area written for an envelope walked with `walked`.
double written_area(double walked)
{
    return walked * (1.0 + area_margin);
}

// The edges of a walk that reached -1 at `stop`, made the envelope's: fatal
// unless the last bin reached it and every bin has a width.
void close_edges(double h, int Nd_poi, double x[], int stop)
{
    if (stop != 0)
        too_narrow_bins(h);
    // The walk ended at or beyond -1: the first bin, cut at -1, is no wider
    // than the walk made it.
    x[0] = -1.0;
    for (int i = 0; i < Nd_poi; i++)
        if (!(x[i + 1] > x[i]))
            too_narrow_bins(h);
}

} // namespace

tight_areas tight_envelope_areas(double h, int Nd_poi, double x[], walk_team *team, const area_guess *guess)
{
    if (!(h >= 0.0) || !std::isfinite(h))
        nrerror("!!! --tight: the field value must be a finite number >= 0");
    area_search search(h, Nd_poi, team);
    // No envelope has less area than the integral; start just below it.
    double lo = o1format::density_integral(h) / Nd_poi;
    // The excess grows with H towards about (log(Nd_poi) + 2) / Nd_poi; try
    // a little more than that first, then twice the excess as often as needed.
    double excess = (std::log(static_cast<double>(Nd_poi)) + 3.0) / Nd_poi;
    double hi = lo * (1.0 + excess);
    // The walks at lo and hi, and the first bisection steps of [lo, hi] for
    // the usual outcome: lo falls short and hi reaches -1; along the guess
    // when there is one.
    if (guess != nullptr)
        search.guess(lo * guess->ratio, lo * guess->spread);
    search.set(0, lo);
    search.set(1, hi);
    int first = search.guessed() ? search.plan_guessed(lo, hi, 2) : search.plan_all(lo, hi, search.depth() - 1, 2);
    search.run(2 + first);
    bool planned = true;
    int hi_slot = 1;
    if (!search.walked(1))
        search.run_one(1);
    if (search.walk(0).reached) {
        planned = false;
        do {
            lo = lo * 0.5;
            if (!(lo > 0.0))
                too_narrow_bins(h);
            search.set(0, lo);
            search.run(1);
        } while (search.walk(0).reached);
        hi = lo * (1.0 + excess);
        search.set(0, hi);
        search.run(1);
        hi_slot = 0;
    }
    while (!search.walk(hi_slot).reached) {
        planned = false;
        lo = hi;
        excess = excess * 2.0;
        hi = lo * (1.0 + excess);
        if (!std::isfinite(hi))
            too_narrow_bins(h);
        search.set(0, hi);
        search.run(1);
        hi_slot = 0;
    }
    int hi_stop = search.walk(hi_slot).stop;
    search.keep(hi_slot);
    bool more = planned ? search.follow(lo, hi, hi_stop) : true;
    while (more) {
        search.run(search.plan_next(lo, hi));
        more = search.follow(lo, hi, hi_stop);
    }
    search.edges_at(hi, x);
    close_edges(h, Nd_poi, x, hi_stop);
    return tight_areas{hi, written_area(hi)};
}

double tight_envelope(double h, int Nd_poi, double x[], walk_team *team)
{
    return tight_envelope_areas(h, Nd_poi, x, team).area;
}

std::optional<double> tight_edges_at(double h, int Nd_poi, double walked, double x[])
{
    area_walk w{walked, x, 0, false, NAN};
    walk_areas(h, Nd_poi, &w, 1);
    if (!w.reached)
        return std::nullopt;
    close_edges(h, Nd_poi, x, w.stop);
    return written_area(walked);
}

double tight_excess(double h, int Nd_poi)
{
    std::vector<double> x(static_cast<std::size_t>(Nd_poi) + 1);
    double a = tight_envelope(h, Nd_poi, x.data());
    return (Nd_poi * a) / o1format::density_integral(h) - 1.0;
}

namespace {

// A histogram's areas with the edges x laid for the area a, and its heights.
histogram_areas finish_histogram(double H_value, int Nd_poi, const double x[], double f1[], double a)
{
    histogram_areas areas;
    areas.a0 = o1format::density_integral(H_value) / Nd_poi;
    areas.a = a;
    bin_heights(x, f1, areas.a, Nd_poi);
    return areas;
}

} // namespace

histogram_areas tight_build_histogram(double H_value, int Nd_poi, double x[], double f1[])
{
    set_field_value(H_value);
    return finish_histogram(H_value, Nd_poi, x, f1, tight_envelope(H_value, Nd_poi, x));
}

histogram_areas tight_histogram_from_record(const envelope_record &record, double x[], double f1[])
{
    set_field_value(record.H);
    std::optional<double> a = tight_edges_at(record.H, record.Nd_poi, record.walked_area, x);
    // A record whose area falls short of -1 is not this envelope's.
    if (!a)
        a = tight_envelope(record.H, record.Nd_poi, x);
    return finish_histogram(record.H, record.Nd_poi, x, f1, *a);
}
