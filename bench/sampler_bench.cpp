// ns per draw of the sampler against direct inversion,
//   x = 1 + log(u + (1 - u) exp(-2H)) / H,
// with the same generator in one run: with H changing at every draw (the
// same sequence of H for both) and at fixed values of H; at a fixed H the
// inversion takes exp(-2H) and 1/H computed once.  Both sides take their
// uniform the same way, 53 bits from one call.  Two generators: the
// standard std::mt19937_64, and splitmix64, a 64-bit generator of a few
// instructions, with which the figures show the cost of the draws
// themselves rather than that of the generator.
//
//   sampler_bench [O1.res [draws]]
#include "o1tables/sampler.h"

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

// The best of 7 runs of each, taken in turns so that both see the same
// load of the machine.
struct pair_of_times {
    double sampler, inversion;
};

template <class F, class G> pair_of_times ns_per_draw(long draws, F &&sampler, G &&inversion)
{
    pair_of_times best{1e300, 1e300};
    for (int rep = 0; rep < 7; rep++) {
        best.sampler = std::min(best.sampler, ns_once(draws, sampler));
        best.inversion = std::min(best.inversion, ns_once(draws, inversion));
    }
    return best;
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
    double lib = varying.sampler;
    double inv = varying.inversion;
    std::printf("  H changing at every draw: sampler %.2f ns, inversion %.2f ns, ratio %.3f\n", lib, inv, lib / inv);

    double worst = 0.0;
    for (double H : {0.5, 3.0, 20.0, 150.0}) {
        if (!(H >= t.H0 && H < t.H_max))
            continue;
        d.param(H_value(H));
        double e = std::exp(-2.0 * H);
        double r = 1.0 / H;
        pair_of_times fixed = ns_per_draw(
            draws, [&](long) { return d(gen); },
            [&](long) {
                double u = o1tables::detail::unit_uniform(gen);
                return 1.0 + std::log(u + (1.0 - u) * e) * r;
            });
        double lib_fixed = fixed.sampler;
        double inv_fixed = fixed.inversion;
        worst = std::max(worst, lib_fixed / inv_fixed);
        std::printf("  fixed H=%g: sampler %.2f ns, inversion %.2f ns, ratio %.3f (acceptance %.3f)\n", H, lib_fixed,
                    inv_fixed, lib_fixed / inv_fixed, o1tables::expected_acceptance(t, H));
    }
    std::printf("  worst ratio at a fixed H: %.3f\n", worst);
}

} // namespace

int main(int argc, char **argv)
{
    const char *file = argc > 1 ? argv[1] : "O1.res";
    const long draws = argc > 2 ? std::atol(argv[2]) : 4000000;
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
    std::printf("%s: H in [%f, %f[, %d histograms of %d bins, %ld draws per figure (best of 7)\n", file, t.H0, t.H_max,
                t.N_histogram + 1, t.Nd_poi, draws);

    run(t, table, Hs, draws, std::mt19937_64(1), "std::mt19937_64");
    run(t, table, Hs, draws, splitmix64(1), "splitmix64");
    return 0;
}
