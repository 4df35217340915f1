// The statistics the draw tests share: the exact distribution function,
// the Kolmogorov-Smirnov p-value of a sample, and the counts of the
// doubles next to 1 against the probability of the reals that round to
// each, with their chi-square p-value.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace draw_checks {

// Each test rejects at the significance 0.001.
inline constexpr double significance = 1e-3;

// The exact distribution function at H, (exp(H(x-1)) - exp(-2H)) / (1 - exp(-2H)).
inline double exact_cdf(double H, double x)
{
    if (H == 0.0)
        return (x + 1.0) / 2.0;
    return (std::expm1(H * (x - 1.0)) - std::expm1(-2.0 * H)) / -std::expm1(-2.0 * H);
}

// The p-value of the Kolmogorov-Smirnov statistic D of n draws.
inline double ks_p_of(double D, double n)
{
    double lambda = (std::sqrt(n) + 0.12 + 0.11 / std::sqrt(n)) * D;
    double q = 0.0;
    for (int k = 1; k <= 100; k++)
        q += 2.0 * ((k % 2) ? 1.0 : -1.0) * std::exp(-2.0 * k * k * lambda * lambda);
    return std::clamp(q, 0.0, 1.0);
}

// The statistic D of a sample against the exact distribution at H.
inline double ks_statistic(std::vector<double> sample, double H)
{
    std::sort(sample.begin(), sample.end());
    const double n = static_cast<double>(sample.size());
    double D = 0.0;
    for (std::size_t i = 0; i < sample.size(); i++) {
        double F = exact_cdf(H, sample[i]);
        D = std::max({D, (static_cast<double>(i) + 1.0) / n - F, F - static_cast<double>(i) / n});
    }
    return D;
}

inline double ks_p_value(const std::vector<double> &sample, double H)
{
    return ks_p_of(ks_statistic(sample, H), static_cast<double>(sample.size()));
}

// How many doubles below 1 are counted one by one: 1 - k 2^-53 for
// k = 1 .. next_to_one; the other draws are counted together.
inline constexpr int next_to_one = 200;

// The counts of a sample: count[k - 1] for x = 1 - k 2^-53, the last for
// all other x.
inline std::vector<long> counts_next_to_one(const std::vector<double> &sample)
{
    std::vector<long> count(next_to_one + 1, 0);
    for (double x : sample) {
        const double k = (1.0 - x) * 0x1.0p53; // exact for x in [1/2, 1]
        if (x >= 0.5 && k >= 1.0 && k <= next_to_one)
            count[static_cast<std::size_t>(k) - 1]++;
        else
            count[next_to_one]++;
    }
    return count;
}

// The p-value of a chi-square statistic with `dof` degrees of freedom
// (Wilson and Hilferty's normal approximation, close for dof in the
// hundreds).
inline double chi_square_p(double chi2, double dof)
{
    const double z = (std::cbrt(chi2 / dof) - (1.0 - 2.0 / (9.0 * dof))) / std::sqrt(2.0 / (9.0 * dof));
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

// The chi-square p-value of the counts of n draws at H (H large, so that
// exp(-2H) is 0 to the double) against each double's share: the reals
// that round to 1 - k 2^-53 are those whose y = (1 - x) H lies in
// ](k - 1/2) s, (k + 1/2) s] with s = 2^-53 H, and those of y below s / 2
// round to 1 and are drawn again.
inline double chi_square_next_to_one(const std::vector<long> &count, double H)
{
    const double s = H * 0x1.0p-53;
    const double n = [&] {
        double sum = 0.0;
        for (long c : count)
            sum += static_cast<double>(c);
        return sum;
    }();
    double chi2 = 0.0, inside = 0.0;
    for (int k = 1; k <= next_to_one; k++) {
        const double p = std::exp(-(k - 1) * s) * -std::expm1(-s); // renormalized by exp(s / 2)
        inside += p;
        const double expected = n * p;
        const double d = static_cast<double>(count[static_cast<std::size_t>(k) - 1]) - expected;
        chi2 += d * d / expected;
    }
    const double rest = n * (1.0 - inside);
    const double d = static_cast<double>(count[next_to_one]) - rest;
    chi2 += d * d / rest;
    return chi_square_p(chi2, next_to_one);
}

} // namespace draw_checks
