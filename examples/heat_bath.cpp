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
// K must be a positive number and the sweeps a positive whole number (a
// wrong argument ends the run with status 2); the table must serve every H
// from 0 to 2K.
#include "o1tables/table_view.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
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

const char *const usage = "usage: heat_bath [O1.res [K [sweeps]]]";

[[noreturn]] void refuse(const std::string &what)
{
    std::fprintf(stderr, "heat_bath: %s\n%s\n", what.c_str(), usage);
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

// The sweeps: a whole number above 0.
int count(const char *word)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || v <= 0 || v > std::numeric_limits<int>::max())
        refuse(std::string("the sweeps must be a positive whole number, not \"") + word + "\"");
    return static_cast<int>(v);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 4)
        refuse("too many arguments");
    const char *file = argc > 1 ? argv[1] : "O1.res";
    const double K = argc > 2 ? coupling(argv[2]) : 2.0;
    const int sweeps = argc > 3 ? count(argv[3]) : 200;
    const int N = 1000;
    // The sweeps measured, in bins of equal length after the equilibration.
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
    if (table->H0 > 0.0 || !(2.0 * K < table->H_max)) {
        std::fprintf(stderr, "the table serves H in [%f, %f[, the ring needs [0, %f]\n", table->H0, table->H_max,
                     2.0 * K);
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
    double error = bins > 1 ? std::sqrt(square / (bins - 1) / bins) : 0.0;
    double exact = 1.0 / std::tanh(K) - 1.0 / K;

    std::printf("K=%g, %d spins, %d sweeps, %d of them measured in %d bins: mean s[i].s[i+1] = %.5f", K, N, sweeps,
                bins * per_bin, bins, mean);
    if (bins > 1)
        std::printf(" +- %.5f", error);
    std::printf(", exact coth(K) - 1/K = %.5f\n", exact);
    if (bins < 2) {
        std::printf("one bin gives no error bar: run more sweeps\n");
    } else {
        double off = std::fabs(mean - exact) / error;
        std::printf("%s: the estimate is %.1f error bars from the exact value\n",
                    off <= 3.0 ? "they agree" : "they DISAGREE", off);
    }
    return 0;
}
