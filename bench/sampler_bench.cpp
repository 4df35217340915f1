// ns per draw of the sampler against direct inversion,
//   x = 1 + log(u + (1 - u) exp(-2H)) / H,
// with the same generator in one run: with H changing at every draw (the
// same sequence of H for both) and at fixed values of H; at a fixed H the
// inversion takes exp(-2H) and 1/H computed once.  Both sides take their
// uniform the same way, 53 bits from one call.  Each figure is a median over
// rounds that time the two one right after the other.  Two generators: the
// standard std::mt19937_64, and splitmix64, a 64-bit generator of a few
// instructions, with which the figures show the cost of the draws
// themselves rather than that of the generator.  Last, the uniform alone
// against the inversion at a fixed H: the share of the inversion's time
// that the generator takes, below which no sampler can go.
//
//   sampler_bench [O1.res [draws per round]]
#include "o1tables/inspect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

volatile double sink;

// splitmix64: a uniform random bit generator of 64 bits.
struct splitmix64 {
    using result_type = std::uint64_t;
    std::uint64_t state;
    explicit splitmix64(std::uint64_t seed) : state(seed) {}
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~static_cast<result_type>(0); }
    result_type operator()()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
};

template <class F> double ns_once(long draws, F &draw)
{
    double sum = 0.0;
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < draws; i++)
        sum += draw(i);
    auto stop = std::chrono::steady_clock::now();
    sink = sum;
    return std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(draws);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// The machine's speed changes from second to second (other jobs share it),
// so the two are timed in pairs, one right after the other, over `rounds`
// rounds of `draws` draws each; the figures are medians over the rounds,
// and the ratio is the median of the rounds' own ratios.
struct pair_of_times {
    double sampler, inversion, ratio;
};
const int rounds = 21;

template <class F, class G> pair_of_times ns_per_draw(long draws, F &&sampler, G &&inversion)
{
    std::vector<double> s, v, r;
    ns_once(draws / 4, sampler); // warm the caches and the branch predictors
    ns_once(draws / 4, inversion);
    for (int k = 0; k < rounds; k++) {
        s.push_back(ns_once(draws, sampler));
        v.push_back(ns_once(draws, inversion));
        r.push_back(s.back() / v.back());
    }
    return {median(s), median(v), median(r)};
}

template <class G>
void run(const o1tables::table &t, const std::shared_ptr<const o1tables::table> &table, const std::vector<double> &Hs,
         long draws, G gen, const char *generator)
{
    const std::size_t mask = Hs.size() - 1;
    std::printf("generator %s:\n", generator);
    o1tables::o1_distribution d(table);
    using H_value = o1tables::o1_distribution::param_type;
    pair_of_times varying = ns_per_draw(
        draws, [&](long i) { return d(gen, H_value(Hs[static_cast<std::size_t>(i) & mask])); },
        [&](long i) {
            double H = Hs[static_cast<std::size_t>(i) & mask];
            double u = o1tables::detail::unit_uniform(gen);
            return 1.0 + std::log(u + (1.0 - u) * std::exp(-2.0 * H)) / H;
        });
    std::printf("  H changing at every draw: sampler %.2f ns, inversion %.2f ns, ratio %.3f\n", varying.sampler,
                varying.inversion, varying.ratio);

    // The inversion at a fixed H, with exp(-2H) and 1/H computed once.
    auto inversion_at = [&gen](double H) {
        return [&gen, e = std::exp(-2.0 * H), r = 1.0 / H](long) {
            double u = o1tables::detail::unit_uniform(gen);
            return 1.0 + std::log(u + (1.0 - u) * e) * r;
        };
    };

    double worst = 0.0;
    for (double H : {0.5, 3.0, 20.0, 150.0}) {
        if (!(H >= t.H0 && H < t.H_max))
            continue;
        d.param(H_value(H));
        pair_of_times fixed = ns_per_draw(draws, [&](long) { return d(gen); }, inversion_at(H));
        worst = std::max(worst, fixed.ratio);
        std::printf("  fixed H=%g: sampler %.2f ns, inversion %.2f ns, ratio %.3f (acceptance %.3f)\n", H, fixed.sampler,
                    fixed.inversion, fixed.ratio, o1tables::expected_acceptance(t, H));
    }
    std::printf("  worst ratio at a fixed H: %.3f\n", worst);

    // What no sampler that takes a uniform per draw can go below: the
    // uniform alone, against the inversion at a fixed H.
    pair_of_times floor =
        ns_per_draw(draws, [&](long) { return o1tables::detail::unit_uniform(gen); }, inversion_at(3.0));
    std::printf("  one uniform alone: %.2f ns, ratio %.3f to the inversion at H=3\n", floor.sampler, floor.ratio);
}

} // namespace

int main(int argc, char **argv)
{
    const char *file = argc > 1 ? argv[1] : "O1.res";
    const long draws = argc > 2 ? std::atol(argv[2]) : 400000;
    std::shared_ptr<const o1tables::table> table;
    try {
        table = o1tables::load_table(file);
    } catch (const o1tables::table_error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const o1tables::table &t = *table;

    // 4096 field values spread over ]H0, H_max[, used in turn.
    std::mt19937_64 setup(7);
    std::uniform_real_distribution<double> spread(t.H0, t.H_max);
    std::vector<double> Hs(4096);
    for (double &h : Hs) {
        do
            h = spread(setup);
        while (!(h > 0.0 && h > t.H0 && h < t.H_max));
    }
    std::printf("%s: H in [%f, %f[, %d histograms of %d bins, medians of %d rounds of %ld draws\n", file, t.H0, t.H_max,
                t.N_histogram + 1, t.Nd_poi, rounds, draws);

    run(t, table, Hs, draws, std::mt19937_64(1), "std::mt19937_64");
    run(t, table, Hs, draws, splitmix64(1), "splitmix64");
    return 0;
}
