// A heat-bath loop over a ring of classical unit spins with the coupling K
// between neighbours.  Each update turns spin i towards the local field
// K (s[i-1] + s[i+1]): the cosine of its angle to the field is drawn from
// exp(H x - H) with H = K |s[i-1] + s[i+1]|, so H changes at every draw.  The
// mean bond energy s[i].s[i+1] is then compared with the exact value of the
// infinite chain, coth(K) - 1/K.  The first fifth of the sweeps brings the
// ring to equilibrium; the others are cut into 20 bins of equal length (as
// many as there are sweeps, if fewer), and the error bar is the standard
// error of the bins' means, which holds as long as a bin is much longer
// than the time over which successive sweeps are correlated.
//
//   heat_bath [O1.res [K [sweeps]]]        (K = 2 and 200 sweeps by default)
//
// The C and FORTRAN versions, heat_bath.c and heat_bath.f90, take the same
// arguments and print the same lines.  K is a number of at least 0.001 and
// the sweeps a whole number from 5 to 100000000; the table must serve every
// H from 0 to 2K.  Exit status 0 when the mean agrees with the exact value
// within 3 error bars, 3 when it does not, 1 when the table cannot be used
// and 2 for a wrong command line.
#include "o1tables/table_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

struct spin {
    double x, y, z;
};

// A unit vector at the cosine c to the unit vector n, at the azimuth phi.
spin around(const spin &n, double c, double phi)
{
    // A unit vector e1 perpendicular to n, and e2 = n x e1.
    spin e1 = std::fabs(n.x) < 0.9 ? spin{0.0, -n.z, n.y} : spin{-n.z, 0.0, n.x};
    double l = std::sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z);
    e1 = {e1.x / l, e1.y / l, e1.z / l};
    spin e2 = {n.y * e1.z - n.z * e1.y, n.z * e1.x - n.x * e1.z, n.x * e1.y - n.y * e1.x};
    double s = std::sqrt(std::fmax(0.0, 1.0 - c * c));
    double a = s * std::cos(phi), b = s * std::sin(phi);
    return {c * n.x + a * e1.x + b * e2.x, c * n.y + a * e1.y + b * e2.y, c * n.z + a * e1.z + b * e2.z};
}

const char *const name = "heat_bath";

const char *const help =
    "\n"
    "A heat-bath simulation of a ring of 1000 classical unit spins with the\n"
    "coupling K between neighbours, drawing the cosine of each spin's angle to\n"
    "its local field from the tables of O1.res (the file named, O1.res by\n"
    "default).  It compares the mean bond energy s[i].s[i+1], with its error\n"
    "bar, with the exact value of the infinite chain, coth(K) - 1/K.\n"
    "\n"
    "  K           the coupling, a number of at least 0.001 (2 by default); the\n"
    "              table must serve every H from 0 to 2K\n"
    "  sweeps      a whole number from 5 to 100000000 (200 by default); the\n"
    "              first fifth brings the ring to equilibrium\n"
    "  -h, --help  prints this help and ends\n"
    "\n"
    "Exit status: 0 when the mean agrees with the exact value within 3 error\n"
    "bars, 3 when it does not, 1 when the table cannot be used, 2 for a wrong\n"
    "command line.\n";

[[noreturn]] void refuse(const std::string &what)
{
    std::fprintf(stderr, "%s: %s\nUsage: %s [O1.res [K [sweeps]]]\n(%s --help tells more)\n", name, what.c_str(),
                 name, name);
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

// The sweeps: a whole number from 5 to 100000000.
int count(const std::string &word)
{
    long v = word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos && !word.empty()
                 ? std::strtol(word.c_str(), nullptr, 10)
                 : 0;
    if (v < 5 || v > 100000000)
        refuse("sweeps must be a whole number from 5 to 100000000, not '" + word + "'");
    return static_cast<int>(v);
}

} // namespace

int main(int argc, char **argv)
{
    // The arguments: -h or --help, -- before operands that start with a dash.
    std::vector<std::string> operands;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (options_end || word.size() < 2 || word[0] != '-') {
            operands.push_back(word);
        } else if (word == "--") {
            options_end = true;
        } else if (word == "-h" || word == "--help") {
            std::printf("Usage: %s [O1.res [K [sweeps]]]\n%s", name, help);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else {
            refuse("unknown option " + word);
        }
    }
    if (operands.size() > 3)
        refuse("too many arguments");
    const std::string file = operands.size() > 0 ? operands[0] : "O1.res";
    const std::string K_word = operands.size() > 1 ? operands[1] : "2";
    const double K = coupling(K_word);
    const int sweeps = operands.size() > 2 ? count(operands[2]) : 200;
    const int N = 1000;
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
    if (table->H0 > 0.0 || !(2.0 * K < table->H_max)) {
        std::fprintf(stderr, "%s: the table serves H in [%f, %f[, the ring needs [0, %f]\n", name, table->H0,
                     table->H_max, 2.0 * K);
        return 1;
    }

    std::mt19937_64 gen(2026);
    std::uniform_real_distribution<double> azimuth(0.0, 2.0 * std::numbers::pi);
    o1tables::o1_distribution cosine(table);
    using H_value = o1tables::o1_distribution::param_type;

    std::vector<spin> s(N, spin{0.0, 0.0, 1.0});
    std::vector<double> bin_sum(static_cast<std::size_t>(bins), 0.0);
    for (int sweep = 0; sweep < sweeps; sweep++) {
        for (int i = 0; i < N; i++) {
            const spin &a = s[(i + N - 1) % N];
            const spin &b = s[(i + 1) % N];
            spin f = {K * (a.x + b.x), K * (a.y + b.y), K * (a.z + b.z)};
            double H = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
            spin n = H > 0.0 ? spin{f.x / H, f.y / H, f.z / H} : spin{0.0, 0.0, 1.0};
            s[i] = around(n, cosine(gen, H_value(H)), azimuth(gen));
        }
        if (sweep >= first_measured) {
            double bonds = 0.0;
            for (int i = 0; i < N; i++) {
                const spin &a = s[i];
                const spin &b = s[(i + 1) % N];
                bonds += a.x * b.x + a.y * b.y + a.z * b.z;
            }
            bin_sum[static_cast<std::size_t>((sweep - first_measured) / per_bin)] += bonds;
        }
    }
    // The mean of the bins' means and its standard error.
    double mean = 0.0;
    for (double &b : bin_sum) {
        b /= static_cast<double>(per_bin) * N;
        mean += b / bins;
    }
    double square = 0.0;
    for (double b : bin_sum)
        square += (b - mean) * (b - mean);
    double error = std::sqrt(square / (bins - 1) / bins);
    double exact = 1.0 / std::tanh(K) - 1.0 / K;
    double apart = std::fabs(mean - exact) / error;

    std::printf("K=%s, %d spins, %d sweeps (%d bins of %d): mean s[i].s[i+1] = %.5f +- %.5f, exact coth(K) - 1/K = "
                "%.5f\n",
                K_word.c_str(), N, sweeps, bins, per_bin, mean, error, exact);
    std::printf("%s: %.1f error bars apart\n", apart <= 3.0 ? "agree" : "DISAGREE", apart);
    return std::fflush(stdout) != 0 ? 1 : apart <= 3.0 ? 0 : 3;
}
