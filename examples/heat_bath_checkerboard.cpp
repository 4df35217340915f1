// Heat-bath sweeps of a simple cubic lattice of classical unit spins, L^3
// sites, periodic, with the coupling K between neighbours, in checkerboard
// order: each sublattice's cosines are drawn in one batch with
// o1_distribution::fill (see checkerboard_lattice.h).  It prints the mean
// bond energy s_i.s_j and the magnetization |mean spin| with their error
// bars: the first fifth of the sweeps brings the lattice to equilibrium,
// the others are cut into 20 bins of equal length (as many as there are
// sweeps, if fewer), and an error bar is the standard error of the bins'
// means.  For K up to 0.1 the bond energy is compared with the first term
// of its high-temperature series, u = coth(K) - 1/K (the next is of order
// u^3, below the error bars of such runs).
//
//   heat_bath_checkerboard [O1.res [K [sweeps [L]]]]   (K = 0.7, 100 sweeps, L = 16)
//
// K must be a positive number, the sweeps a positive whole number and L an
// even one from 2 to 256 (a wrong argument ends the run with status 2); the
// table must serve every H from 0 to 6K.
#include "checkerboard_lattice.h"
#include "o1tables/random.h"
#include "o1tables/table_view.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

const char *const usage = "usage: heat_bath_checkerboard [O1.res [K [sweeps [L]]]]";

[[noreturn]] void refuse(const std::string &what)
{
    std::fprintf(stderr, "heat_bath_checkerboard: %s\n%s\n", what.c_str(), usage);
    std::exit(2);
}

// K: a finite number above 0.
double coupling(const char *word)
{
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(word, &end);
    if (end == word || *end != '\0' || errno == ERANGE || !std::isfinite(v) || !(v > 0.0))
        refuse(std::string("K must be a positive number, not \"") + word + "\"");
    return v;
}

// A whole number in [low, high] (and even, if asked).
int whole(const char *word, const char *what, long low, long high, bool even)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || v < low || v > high || (even && v % 2 != 0))
        refuse(std::string(what) + ", not \"" + word + "\"");
    return static_cast<int>(v);
}

// The mean of the bins' means and its standard error.
struct estimate {
    double mean, error;
};

estimate of_bins(const std::vector<double> &bin_mean)
{
    const double bins = static_cast<double>(bin_mean.size());
    double mean = 0.0;
    for (double b : bin_mean)
        mean += b / bins;
    double square = 0.0;
    for (double b : bin_mean)
        square += (b - mean) * (b - mean);
    return {mean, bins > 1 ? std::sqrt(square / (bins - 1) / bins) : 0.0};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 5)
        refuse("too many arguments");
    const char *file = argc > 1 ? argv[1] : "O1.res";
    const double K = argc > 2 ? coupling(argv[2]) : 0.7;
    const int sweeps = argc > 3 ? whole(argv[3], "the sweeps must be a positive whole number", 1,
                                        std::numeric_limits<int>::max(), false)
                                : 100;
    const int L = argc > 4 ? whole(argv[4], "L must be an even whole number from 2 to 256", 2, 256, true) : 16;
    const int bins = std::min(20, sweeps - sweeps / 5);
    const int per_bin = (sweeps - sweeps / 5) / bins;
    const int first_measured = sweeps - bins * per_bin;

    std::shared_ptr<const o1tables::table> table;
    try {
        table = o1tables::load_table(file);
    } catch (const o1tables::table_error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (table->H0 > 0.0 || !(6.0 * K < table->H_max)) {
        std::fprintf(stderr, "the table serves H in [%f, %f[, the lattice needs [0, %f]\n", table->H0, table->H_max,
                     6.0 * K);
        return 1;
    }

    o1tables::xoshiro256ss gen(2026);
    const o1tables::o1_distribution cosine(table);
    checkerboard::lattice s(L);
    std::vector<checkerboard::spin> field;
    std::vector<double> H, c;
    std::vector<double> energy(static_cast<std::size_t>(bins), 0.0), magnetization(energy.size(), 0.0);
    for (int sweep = 0; sweep < sweeps; sweep++) {
        checkerboard::sweep_with_fill(s, K, cosine, gen, field, H, c);
        if (sweep >= first_measured) {
            const std::size_t b = static_cast<std::size_t>((sweep - first_measured) / per_bin);
            energy[b] += s.bond_energy() / per_bin;
            magnetization[b] += s.magnetization() / per_bin;
        }
    }
    const estimate e = of_bins(energy), m = of_bins(magnetization);
    std::printf("K=%g, %d^3 spins, %d sweeps, %d of them measured in %d bins: mean s[i].s[j] = %.5f", K, L, sweeps,
                bins * per_bin, bins, e.mean);
    if (bins > 1)
        std::printf(" +- %.5f", e.error);
    std::printf(", |m| = %.5f", m.mean);
    if (bins > 1)
        std::printf(" +- %.5f", m.error);
    std::printf("\n");
    if (K <= 0.1 && bins > 1) {
        const double u = 1.0 / std::tanh(K) - 1.0 / K;
        const double off = std::fabs(e.mean - u) / e.error;
        std::printf("high-temperature series u = coth(K) - 1/K = %.5f: %s, %.1f error bars apart\n", u,
                    off <= 4.0 ? "they agree" : "they DISAGREE", off);
    }
    return 0;
}
