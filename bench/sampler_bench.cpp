// ns per draw of the sampler against direct inversion,
//   x = 1 + log(u + (1 - u) exp(-2H)) / H,
// with the same generator in one run: with H changing at every draw (the
// same sequence of H for both), and the <random> idiom d.param(P(H));
// d(gen) against d(gen, P(H)); at fixed values of H (where the inversion
// takes exp(-2H) and 1/H computed once), after param and passed to each
// draw; and fill of 1024 H changing by each of its ways that the
// processor runs against the inversion of the same 1024 H in a loop.
// Both sides take their uniform the same way, 53 bits from one call, from
// a generator that the timed loop holds as a local (as a user's loop
// holds one), and at H = 3 also from one it reaches through a reference.  Each
// figure is a median over rounds that time the two one right after the
// other, each round with the timed loops at another place in the code, and
// the ratio is the median of the rounds' own ratios.  Two generators: the
// library's own xoshiro256** and std::mt19937_64.  Last, the uniform alone
// against the inversion at a fixed H: the share of the inversion's time
// that the generator takes, below which no sampler can go, and the draw
// after param at H = 3 against the uniform alone: what the draw adds.
//
// Besides the text, one line per ratio, "ratio GENERATOR CASE VALUE", for
// bench/sampler_speed.sh to gather over runs.
//
//   sampler_bench [O1.res [draws per round]]   (400000 by default)
//
// A wrong argument ends the run with status 2.
#include "bench_table.h"

#include "o1tables/random.h"
#include "o1tables/table_view.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <span>
#include <vector>

namespace {

volatile double sink;

// The timed loop, at one of `placements` places in the code (the lambda
// is a copy, so that what it holds by value stays in registers, as in a
// user's loop; the generator is the loop's own, copied in and back out, as
// a user's loop holds a local one): on this
// machine (AMD Zen 5) the same loop runs at one of two speeds, some 30 %
// apart, depending on where it lies within the 64-byte lines of code, and
// which lines a build gives it is chance.  So each round times both sides
// at the next place in turn (x86-64 with GCC or Clang; elsewhere at one).
template <int Place, class G, class F> [[gnu::noinline]] double ns_once(long draws, G &gen, F draw)
{
    G g = gen;
    double sum = 0.0;
    auto start = std::chrono::steady_clock::now();
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (Place > 0)
        asm volatile("jmp 1f\n\t.skip %c0, 0x90\n1:" : : "i"(Place * 8));
#endif
    for (long i = 0; i < draws; i++)
        sum += draw(g, i);
    auto stop = std::chrono::steady_clock::now();
    gen = g;
    sink = sum;
    return std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(draws);
}

#if defined(__x86_64__) && defined(__GNUC__)
const int placements = 8;
#else
const int placements = 1;
#endif

// Each timed lambda is inlined into all its places (with several callers
// the compiler would call it instead).
#if defined(__GNUC__)
#define TIMED __attribute__((always_inline))
#else
#define TIMED
#endif

template <class G, class F> double ns_at(int place, long draws, G &gen, F &draw)
{
    switch (place) {
    case 1: return ns_once<1>(draws, gen, draw);
    case 2: return ns_once<2>(draws, gen, draw);
    case 3: return ns_once<3>(draws, gen, draw);
    case 4: return ns_once<4>(draws, gen, draw);
    case 5: return ns_once<5>(draws, gen, draw);
    case 6: return ns_once<6>(draws, gen, draw);
    case 7: return ns_once<7>(draws, gen, draw);
    default: return ns_once<0>(draws, gen, draw);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// The machine's speed changes from second to second (other jobs share it),
// so the two are timed in pairs, one right after the other, over `rounds`
// rounds of `draws` draws each, round k at the place k modulo placements;
// the figures are medians over the rounds, and the ratio is the median of
// the rounds' own ratios.
struct pair_of_times {
    double sampler, inversion, ratio;
};
const int rounds = 21;

template <class G, class F, class I> pair_of_times ns_per_draw(long draws, G &gen, F &&sampler, I &&inversion)
{
    std::vector<double> s, v, r;
    for (int place = 0; place < placements; place++) { // warm the caches and the branch predictors
        ns_at(place, draws / 16, gen, sampler);
        ns_at(place, draws / 16, gen, inversion);
    }
    for (int k = 0; k < rounds; k++) {
        s.push_back(ns_at(k % placements, draws, gen, sampler));
        v.push_back(ns_at(k % placements, draws, gen, inversion));
        r.push_back(s.back() / v.back());
    }
    return {median(s), median(v), median(r)};
}

void report(const char *generator, const char *what, const pair_of_times &p, const char *note = "")
{
    std::printf("  %s: sampler %.2f ns, inversion %.2f ns, ratio %.3f%s\n", what, p.sampler, p.inversion, p.ratio,
                note);
    std::printf("ratio %s %s %.4f\n", generator, what, p.ratio);
}

// One direct inversion at H.
template <class G> double inversion(G &gen, double H)
{
    double u = o1tables::detail::unit_uniform(gen);
    return 1.0 + std::log(u + (1.0 - u) * std::exp(-2.0 * H)) / H;
}

template <class G>
void changing(const std::shared_ptr<const o1tables::table> &table, const std::vector<double> &Hs, long draws, G &gen,
              const char *generator)
{
    const std::size_t mask = Hs.size() - 1;
    o1tables::o1_distribution d(table);
    using H_value = o1tables::o1_distribution::param_type;
    pair_of_times p = ns_per_draw(
        draws, gen, [&](G &g, long i) TIMED { return d(g, H_value(Hs[static_cast<std::size_t>(i) & mask])); },
        [&](G &g, long i) TIMED { return inversion(g, Hs[static_cast<std::size_t>(i) & mask]); });
    report(generator, "changing", p);
    // The <random> idiom, d.param(P(H)); d(gen), against d(gen, P(H)).
    p = ns_per_draw(
        draws, gen,
        [&](G &g, long i) TIMED {
            d.param(H_value(Hs[static_cast<std::size_t>(i) & mask]));
            return d(g);
        },
        [&](G &g, long i) TIMED { return d(g, H_value(Hs[static_cast<std::size_t>(i) & mask])); });
    report(generator, "changing-param-over-passed", p, " (the idiom over H passed to the draw)");
}

// A generator used through a pointer to it: copies share one state.
template <class G> struct by_reference {
    using result_type = typename G::result_type;
    static constexpr result_type min() { return G::min(); }
    static constexpr result_type max() { return G::max(); }
    result_type operator()() { return (*g)(); }
    G *g;
};

// The inversion at a fixed H, with exp(-2H) and 1/H computed once.
template <class G> auto inversion_at(double H)
{
    return [e = std::exp(-2.0 * H), r = 1.0 / H](G &g, long) TIMED {
        double u = o1tables::detail::unit_uniform(g);
        return 1.0 + std::log(u + (1.0 - u) * e) * r;
    };
}

template <class G>
void fixed(const std::shared_ptr<const o1tables::table> &table, long draws, G &gen, const char *generator)
{
    const o1tables::table &t = *table;
    o1tables::o1_distribution d(table);
    using H_value = o1tables::o1_distribution::param_type;
    for (double H : {0.5, 3.0, 20.0, 150.0}) {
        if (!(H >= t.H0 && H < t.H_max))
            continue;
        d.param(H_value(H));
        pair_of_times p = ns_per_draw(draws, gen, [&](G &g, long) TIMED { return d(g); }, inversion_at<G>(H));
        char what[48];
        std::snprintf(what, sizeof what, "fixed-H=%g", H);
        report(generator, what, p);
        // (H by value: the same H at every draw, as a user's loop has it)
        p = ns_per_draw(draws, gen, [&, H](G &g, long) TIMED { return d(g, H_value(H)); }, inversion_at<G>(H));
        std::snprintf(what, sizeof what, "passed-H=%g", H);
        report(generator, what, p);
    }
    // A generator that the loop reaches through a reference (a sweep that
    // takes the caller's generator by reference), whose words the draws
    // and the inversion load and store in memory: at H = 3, passed.
    if (3.0 >= t.H0 && 3.0 < t.H_max) {
        using R = by_reference<G>;
        R ref{&gen};
        pair_of_times p = ns_per_draw(draws, ref, [&](R &g, long) TIMED { return d(g, H_value(3.0)); },
                                      inversion_at<R>(3.0));
        report(generator, "passed-H=3-by-reference", p);
    }
}

using fill_way = o1tables::detail::fill_way;

const char *way_name(fill_way w)
{
    return w == fill_way::single_draws ? "single-draws" : w == fill_way::inversion_avx2 ? "avx2" : "avx512";
}

// fill of a batch of 1024 H changing by each way this processor runs,
// against the inversion of the same H in a loop; the times are per draw.
template <class G>
void batch(const std::shared_ptr<const o1tables::table> &table, const std::vector<double> &Hs, long draws, G &gen,
           const char *generator)
{
    const std::size_t size = 1024;
    const std::span<const double> H(Hs.data(), size);
    std::vector<double> x(size);
    long calls = std::max(1L, draws / static_cast<long>(size));
    const o1tables::detail::draw_table &part = o1tables::detail::draw_part(*table);
    const o1tables::detail::exp_layers &layers = o1tables::detail::exponential_layers();
    auto loop = [&](G &g, long) TIMED {
        for (std::size_t i = 0; i < size; i++)
            x[i] = inversion(g, H[i]);
        return x[size - 1];
    };
    for (fill_way w : {fill_way::single_draws, fill_way::inversion_avx2, fill_way::inversion_avx512}) {
        if (!o1tables::detail::fill_way_runs(w))
            continue;
        auto fill_by = [&](G &g, long) TIMED {
            o1tables::detail::fill_by(w, part, layers, g, H.data(), x.data(), size);
            return x[size - 1];
        };
        pair_of_times p = ns_per_draw(calls, gen, fill_by, loop);
        p.sampler /= static_cast<double>(size);
        p.inversion /= static_cast<double>(size);
        char what[48];
        std::snprintf(what, sizeof what, "fill-1024-%s", way_name(w));
        report(generator, what, p, w == o1tables::detail::fill_way_chosen() ? " (fill's way here)" : "");
    }
}

template <class G>
void run(const std::shared_ptr<const o1tables::table> &table, const std::vector<double> &Hs, long draws, G gen,
         const char *generator)
{
    std::printf("generator %s:\n", generator);
    changing(table, Hs, draws, gen, generator);
    fixed(table, draws, gen, generator);
    batch(table, Hs, draws, gen, generator);
    // What no sampler that takes a uniform per draw can go below: the
    // uniform alone, against the inversion at a fixed H.
    pair_of_times floor = ns_per_draw(
        draws, gen, [](G &g, long) TIMED { return o1tables::detail::unit_uniform(g); }, inversion_at<G>(3.0));
    report(generator, "uniform-alone", floor);
    // What a draw at a fixed H adds to the generator's call: the draw after
    // param, its row laid while the caches are warmed, against the uniform
    // alone.
    const o1tables::table &t = *table;
    if (t.H0 <= 3.0 && 3.0 < t.H_max) {
        o1tables::o1_distribution d(table, 3.0);
        pair_of_times over = ns_per_draw(draws, gen, [&](G &g, long) TIMED { return d(g); },
                                         [](G &g, long) TIMED { return o1tables::detail::unit_uniform(g); });
        report(generator, "fixed-H=3-over-uniform", over, " (the draw after param over the uniform alone)");
    }
}

const char *const usage = "usage: sampler_bench [O1.res [draws per round]]";

[[noreturn]] void refuse(const std::string &what)
{
    std::fprintf(stderr, "sampler_bench: %s\n%s\n", what.c_str(), usage);
    std::exit(2);
}

// The draws per round: a whole number above 0.
long count(const char *word)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || v <= 0)
        refuse(std::string("the draws per round must be a positive whole number, not \"") + word + "\"");
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3)
        refuse("too many arguments");
    const char *file = argc > 1 ? argv[1] : "O1.res";
    const long draws = argc > 2 ? count(argv[2]) : 400000;
    const std::shared_ptr<const o1tables::table> table = load_or_exit(file);
    const o1tables::table &t = *table;
    const std::vector<double> Hs = spread_field_values(t); // used in turn
    std::printf("%s: H in [%f, %f[, %d histograms of %d bins, medians of %d rounds of %ld draws\n", file, t.H0, t.H_max,
                t.N_histogram + 1, t.Nd_poi, rounds, draws);

    run(table, Hs, draws, o1tables::xoshiro256ss(1), "xoshiro256**");
    run(table, Hs, draws, std::mt19937_64(1), "std::mt19937_64");
    return 0;
}
