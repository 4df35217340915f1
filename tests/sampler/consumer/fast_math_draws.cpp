// A user's program as tests/sampler/fast_math_test.cpp builds it: with
// -O3 -march=native -ffast-math, against the library's installed headers,
// in which the draw engine is compiled with these flags.  It tries field
// values outside the table (NaN among them, which -ffast-math lets the
// compiler assume away) and prints, for each way of drawing, what the test
// needs to judge the draws: the Kolmogorov-Smirnov statistic at moderate
// H and the counts of the 200 doubles below 1 at the largest H.
//
//   fast_math_draws O1.res
//
// Lines: "domain H refused|drawn", "ks WAY H D n", "counts WAY H c1 .. c201"
// (c201: all other draws).
#include "o1tables/table_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The statistic against (exp(H(x - 1)) - exp(-2H)) / (1 - exp(-2H)).
double ks(std::vector<double> x, double H)
{
    std::sort(x.begin(), x.end());
    const double n = static_cast<double>(x.size());
    double D = 0.0;
    for (std::size_t i = 0; i < x.size(); i++) {
        const double F = (std::expm1(H * (x[i] - 1.0)) - std::expm1(-2.0 * H)) / -std::expm1(-2.0 * H);
        D = std::max({D, (static_cast<double>(i) + 1.0) / n - F, F - static_cast<double>(i) / n});
    }
    return D;
}

// Out of [-1, 1[ draws are counted as -1 in the counts of 1 - k 2^-53.
void counts(const char *way, double H, const std::vector<double> &x)
{
    std::vector<long> c(201, 0);
    for (double v : x) {
        const double k = (1.0 - v) * 0x1.0p53;
        if (v >= 0.5 && v < 1.0 && k >= 1.0 && k <= 200.0)
            c[static_cast<std::size_t>(k) - 1]++;
        else
            c[200]++;
    }
    std::printf("counts %s %.17g", way, H);
    for (long n : c)
        std::printf(" %ld", n);
    std::printf("\n");
}

bool inside(const std::vector<double> &x)
{
    for (double v : x)
        if (!(v >= -1.0 && v < 1.0))
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fast_math_draws O1.res\n");
        return 2;
    }
    std::shared_ptr<const o1tables::table> table;
    try {
        table = o1tables::load_table(argv[1]);
    } catch (const o1tables::table_error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    using H_value = o1tables::o1_distribution::param_type;
    o1tables::o1_distribution d(table);
    std::mt19937_64 gen(2026);

    // Read at run time, so that the compiler cannot fold them.
    const char *outside[] = {"nan", "-nan", "inf", "-inf", "-1", "-1e-300"};
    std::vector<double> refused;
    for (const char *text : outside)
        refused.push_back(std::strtod(text, nullptr));
    refused.push_back(table->H_max);
    refused.push_back(std::nextafter(table->H0, -1.0));
    for (double H : refused) {
        int turned_away = 0;
        try {
            d(gen, H_value(H));
        } catch (const std::domain_error &) {
            turned_away++;
        }
        try {
            o1tables::o1_distribution e(table, H);
        } catch (const std::domain_error &) {
            turned_away++;
        }
        std::vector<double> Hs = {1.0, H}, x(2);
        try {
            d.fill(gen, Hs, x);
        } catch (const std::domain_error &) {
            turned_away++;
        }
        std::printf("domain %g %s\n", H, turned_away == 3 ? "refused" : "drawn");
    }

    const long n_ks = 200000, n_counts = 10000000;
    for (double H : {0.3, 3.0, 150.0, 999999999999.99988}) {
        const long n = H > 1e6 ? n_counts : n_ks;
        std::vector<double> fixed(static_cast<std::size_t>(n)), passed(fixed.size()), filled(fixed.size());
        d.param(H_value(H));
        for (double &x : fixed)
            x = d(gen);
        for (double &x : passed)
            x = d(gen, H_value(H));
        const std::vector<double> Hs(fixed.size(), H);
        d.fill(gen, Hs, filled);
        const std::pair<const char *, const std::vector<double> *> ways[] = {
            {"fixed", &fixed}, {"passed", &passed}, {"fill", &filled}};
        for (auto [way, x] : ways) {
            if (!inside(*x))
                std::printf("outside %s %.17g\n", way, H);
            if (H > 1e6)
                counts(way, H, *x);
            else
                std::printf("ks %s %.17g %.17g %ld\n", way, H, ks(*x, H), n);
        }
    }
    return 0;
}
