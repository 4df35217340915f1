// Whole heat-bath sweeps of a simple cubic lattice of classical unit spins
// (L^3 sites, periodic, checkerboard order; examples/checkerboard_lattice.h)
// at K = 0.7 (disordered) and K = 2 (ordered), three ways: the direct
// inversion x = 1 + log(u + (1 - u) exp(-2H)) / H at each site, the
// library's draw with H passed, d(gen, P(H)), at each site, and fill for
// each sublattice.  Besides, the draws alone over the field values H =
// K |sum of the 6 neighbours| of one sweep of the equilibrated lattice, the
// same three ways: what the draws cost with H changing as in a heat bath,
// and their share of the sweep.
//
// The ways are timed one right after the other in 21 rounds (a round: two
// sweeps of each way); the bench prints the median of the rounds' ratios to
// the inversion and their range, and one line per ratio, "ratio GENERATOR
// CASE VALUE", for bench/sampler_speed.sh to gather over runs.  Two
// generators: the library's xoshiro256** and std::mt19937_64.
//
//   heat_bath_sweep [O1.res [L]]   (L = 32 by default; the table must serve [0, 12])
//
// A wrong argument ends the run with status 2.
#include "checkerboard_lattice.h"
#include "o1tables/random.h"
#include "o1tables/table_view.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using checkerboard::lattice;
using checkerboard::spin;
using H_value = o1tables::o1_distribution::param_type;

volatile double sink;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

template <class F> double seconds_of(F &&f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(stop - start).count();
}

// One direct inversion at H.
template <class G> double inversion(G &gen, double H)
{
    double u = o1tables::detail::unit_uniform(gen);
    return 1.0 + std::log(u + (1.0 - u) * std::exp(-2.0 * H)) / H;
}

// A sweep, site after site in checkerboard order, with `draw(H)` giving
// each cosine.
template <class G, class D> void sweep_by_site(lattice &s, double K, G &gen, D &&draw)
{
    std::uniform_real_distribution<double> azimuth(0.0, 2.0 * std::numbers::pi);
    for (int parity : {0, 1})
        for (int i : s.sublattice(parity)) {
            const spin f = s.field(i, K);
            const double H = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
            checkerboard::turn(s, i, f, H, draw(H), azimuth(gen));
        }
}

// Random orientations: the disordered start.
template <class G> void disorder(lattice &s, G &gen)
{
    std::uniform_real_distribution<double> c(-1.0, 1.0), azimuth(0.0, 2.0 * std::numbers::pi);
    for (std::size_t i = 0; i < s.size(); i++)
        s[static_cast<int>(i)] = checkerboard::around(spin{0.0, 0.0, 1.0}, c(gen), azimuth(gen));
}

struct ratios {
    std::vector<double> values;
    void report(const char *generator, const char *what) const
    {
        std::printf("  %s: ratio %.3f (%.3f-%.3f)\n", what, median(values),
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
        std::printf("ratio %s %s %.4f\n", generator, what, median(values));
    }
};

const int rounds = 21;

template <class G>
void run(const std::shared_ptr<const o1tables::table> &table, int L, double K, G gen, const char *generator)
{
    const o1tables::o1_distribution d(table);
    lattice s(L);
    if (K < 1.0)
        disorder(s, gen);
    std::vector<spin> field;
    std::vector<double> Hs, cosine;
    for (int k = 0; k < 100; k++)
        checkerboard::sweep_with_fill(s, K, d, gen, field, Hs, cosine);

    // The sweeps, in turn.
    auto by_inversion = [&] { sweep_by_site(s, K, gen, [&](double H) { return inversion(gen, H); }); };
    auto by_draw = [&] { sweep_by_site(s, K, gen, [&](double H) { return d(gen, H_value(H)); }); };
    auto by_fill = [&] { checkerboard::sweep_with_fill(s, K, d, gen, field, Hs, cosine); };
    ratios draw_sweep, fill_sweep;
    std::vector<double> inversion_sweep_s, draw_sweep_s, fill_sweep_s;
    for (int r = 0; r < rounds; r++) {
        const double a = seconds_of([&] { by_inversion(), by_inversion(); });
        const double b = seconds_of([&] { by_draw(), by_draw(); });
        const double c = seconds_of([&] { by_fill(), by_fill(); });
        draw_sweep.values.push_back(b / a);
        fill_sweep.values.push_back(c / a);
        inversion_sweep_s.push_back(a / 2);
        draw_sweep_s.push_back(b / 2);
        fill_sweep_s.push_back(c / 2);
    }

    // The draws alone, over the field values of the lattice as it is now.
    std::vector<double> H(s.size()), x(s.size());
    for (std::size_t i = 0; i < s.size(); i++) {
        const spin f = s.field(static_cast<int>(i), K);
        H[i] = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    }
    ratios draws, fill;
    std::vector<double> inversion_s, draws_s, fill_s;
    for (int r = 0; r < rounds; r++) {
        double sum = 0.0;
        const double a = seconds_of([&] {
            for (double h : H)
                sum += inversion(gen, h);
        });
        const double b = seconds_of([&] {
            for (double h : H)
                sum += d(gen, H_value(h));
        });
        const double c = seconds_of([&] { d.fill(gen, H, x); });
        sink = sum + x[0];
        draws.values.push_back(b / a);
        fill.values.push_back(c / a);
        inversion_s.push_back(a);
        draws_s.push_back(b);
        fill_s.push_back(c);
    }
    double mean_H = 0.0;
    for (double h : H)
        mean_H += h / static_cast<double>(H.size());

    std::printf("generator %s, K = %g (mean H %.2f, |m| %.3f): a sweep by inversion %.2f ms\n", generator, K, mean_H,
                s.magnetization(), 1e3 * median(inversion_sweep_s));
    char what[64];
    std::snprintf(what, sizeof what, "heat-bath-K=%g-draws", K);
    draws.report(generator, what);
    std::snprintf(what, sizeof what, "heat-bath-K=%g-fill", K);
    fill.report(generator, what);
    std::snprintf(what, sizeof what, "sweep-K=%g-draws", K);
    draw_sweep.report(generator, what);
    std::snprintf(what, sizeof what, "sweep-K=%g-fill", K);
    fill_sweep.report(generator, what);
    // The draws' share of their sweep (medians of the times).
    const double shares[] = {median(inversion_s) / median(inversion_sweep_s), median(draws_s) / median(draw_sweep_s),
                             median(fill_s) / median(fill_sweep_s)};
    const char *ways[] = {"inversion", "draws", "fill"};
    for (int k = 0; k < 3; k++) {
        std::printf("  share of the draws in the sweep by %s: %.2f\n", ways[k], shares[k]);
        std::printf("ratio %s share-K=%g-%s %.4f\n", generator, K, ways[k], shares[k]);
    }
}

const char *const usage = "usage: heat_bath_sweep [O1.res [L]]";

[[noreturn]] void refuse(const std::string &what)
{
    std::fprintf(stderr, "heat_bath_sweep: %s\n%s\n", what.c_str(), usage);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3)
        refuse("too many arguments");
    const char *file = argc > 1 ? argv[1] : "O1.res";
    int L = 32;
    if (argc > 2) {
        char *end = nullptr;
        errno = 0;
        long v = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || errno == ERANGE || v < 2 || v > 256 || v % 2 != 0)
            refuse(std::string("L must be an even whole number from 2 to 256, not \"") + argv[2] + "\"");
        L = static_cast<int>(v);
    }
    std::shared_ptr<const o1tables::table> table;
    try {
        table = o1tables::load_table(file);
    } catch (const o1tables::table_error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (table->H0 > 0.0 || !(12.0 < table->H_max)) {
        std::fprintf(stderr, "the table serves H in [%f, %f[, the sweeps need [0, 12]\n", table->H0, table->H_max);
        return 1;
    }
    std::printf("%s: %d^3 spins, medians of %d rounds of two sweeps of each way\n", file, L, rounds);
    for (double K : {0.7, 2.0}) {
        run(table, L, K, o1tables::xoshiro256ss(1), "xoshiro256**");
        run(table, L, K, std::mt19937_64(1), "std::mt19937_64");
    }
    return 0;
}
