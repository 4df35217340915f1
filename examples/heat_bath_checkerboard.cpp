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
// K is a number of at least 0.001, the sweeps a whole number from 5 to
// 100000000 and L an even one from 2 to 256; the table must serve every H
// from 0 to 6K.  Exit status 0 when the bond energy agrees with the series
// within 4 error bars (or K is above 0.1), 3 when it does not, 1 when the
// table cannot be used and 2 for a wrong command line.
#include "checkerboard_lattice.h"
#include "o1tables/random.h"
#include "o1tables/table_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *const name = "heat_bath_checkerboard";
const char *const operands = "[O1.res [K [sweeps [L]]]]";

const char *const help =
    "\n"
    "Heat-bath sweeps of a simple cubic lattice of L^3 classical unit spins,\n"
    "periodic, with the coupling K between neighbours, in checkerboard order:\n"
    "the cosines of a sublattice's spins to their local fields are drawn in one\n"
    "batch from the tables of O1.res (the file named, O1.res by default).  It\n"
    "prints the mean bond energy s[i].s[j] and the magnetization |m| with their\n"
    "error bars and, for K up to 0.1, compares the bond energy with the first\n"
    "term of its high-temperature series, coth(K) - 1/K.\n"
    "\n"
    "  K           the coupling, a number of at least 0.001 (0.7 by default); the\n"
    "              table must serve every H from 0 to 6K\n"
    "  sweeps      a whole number from 5 to 100000000 (100 by default); the\n"
    "              first fifth brings the lattice to equilibrium\n"
    "  L           the lattice's side, an even whole number from 2 to 256 (16 by\n"
    "              default)\n"
    "  -h, --help  prints this help and ends\n"
    "\n"
    "Exit status: 0 when the bond energy agrees with the series within 4 error\n"
    "bars (or K is above 0.1), 3 when it does not, 1 when the table cannot be\n"
    "used, 2 for a wrong command line.\n";

[[noreturn]] void refuse(const std::string &what)
{
    std::fprintf(stderr, "%s: %s\nUsage: %s %s\n(%s --help tells more)\n", name, what.c_str(), name, operands, name);
    std::exit(2);
}

// A decimal number: a sign, digits with a point, an exponent.
bool decimal(const std::string &word)
{
    std::size_t i = 0, n = word.size();
    auto digits = [&] {
        std::size_t from = i;
        while (i < n && word[i] >= '0' && word[i] <= '9')
            i++;
        return i - from;
    };
    if (i < n && (word[i] == '+' || word[i] == '-'))
        i++;
    std::size_t whole = digits(), fraction = 0;
    if (i < n && word[i] == '.') {
        i++;
        fraction = digits();
    }
    if (whole + fraction == 0)
        return false;
    if (i < n && (word[i] == 'e' || word[i] == 'E')) {
        i++;
        if (i < n && (word[i] == '+' || word[i] == '-'))
            i++;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

// K: a number of at least 0.001.
double coupling(const std::string &word)
{
    double v = decimal(word) ? std::strtod(word.c_str(), nullptr) : 0.0;
    if (!(std::isfinite(v) && v >= 0.001))
        refuse("K must be a number of at least 0.001, not '" + word + "'");
    return v;
}

// A whole number of digits alone, from low to high (and even, if asked).
int whole(const std::string &word, const std::string &what, long low, long high, bool even)
{
    long v = word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos && !word.empty()
                 ? std::strtol(word.c_str(), nullptr, 10)
                 : -1;
    if (v < low || v > high || (even && v % 2 != 0))
        refuse(what + ", not '" + word + "'");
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
    return {mean, std::sqrt(square / (bins - 1) / bins)};
}

} // namespace

int main(int argc, char **argv)
{
    // The arguments: -h or --help, -- before operands that start with a dash.
    std::vector<std::string> words;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (options_end || word.size() < 2 || word[0] != '-') {
            words.push_back(word);
        } else if (word == "--") {
            options_end = true;
        } else if (word == "-h" || word == "--help") {
            std::printf("Usage: %s %s\n%s", name, operands, help);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else {
            refuse("unknown option " + word);
        }
    }
    if (words.size() > 4)
        refuse("too many arguments");
    const std::string file = words.size() > 0 ? words[0] : "O1.res";
    const std::string K_word = words.size() > 1 ? words[1] : "0.7";
    const double K = coupling(K_word);
    const int sweeps = words.size() > 2 ? whole(words[2], "sweeps must be a whole number from 5 to 100000000", 5,
                                                100000000, false)
                                        : 100;
    const int L = words.size() > 3 ? whole(words[3], "L must be an even whole number from 2 to 256", 2, 256, true) : 16;
    // The sweeps measured, in bins of equal length after the equilibration.
    const int bins = std::min(20, sweeps - sweeps / 5);
    const int per_bin = (sweeps - sweeps / 5) / bins;
    const int first_measured = sweeps - bins * per_bin;

    std::shared_ptr<const o1tables::table> table;
    try {
        table = o1tables::load_table(file);
    } catch (const o1tables::table_error &e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
    if (table->H0 > 0.0 || !(6.0 * K < table->H_max)) {
        std::fprintf(stderr, "%s: the table serves H in [%f, %f[, the lattice needs [0, %f]\n", name, table->H0,
                     table->H_max, 6.0 * K);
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
    std::printf("K=%s, %d^3 spins, %d sweeps (%d bins of %d): mean s[i].s[j] = %.5f +- %.5f, |m| = %.5f +- %.5f",
                K_word.c_str(), L, sweeps, bins, per_bin, e.mean, e.error, m.mean, m.error);
    bool agree = true;
    if (K <= 0.1) {
        const double u = 1.0 / std::tanh(K) - 1.0 / K;
        const double apart = std::fabs(e.mean - u) / e.error;
        agree = apart <= 4.0;
        std::printf(", series coth(K) - 1/K = %.5f\n%s: %.1f error bars apart", u, agree ? "agree" : "DISAGREE",
                    apart);
    }
    std::printf("\n");
    return std::fflush(stdout) != 0 ? 1 : agree ? 0 : 3;
}
