// The figures of one table that weigh in the choice of its loss, one line
// each, for bench/choosing_the_loss.py to gather:
//
//   acceptance EXPECTED MEASURED
//   draw CASE SAMPLER_NS INVERSION_NS RATIO      (CASE: changing, fixed, fill)
//
// The field values are 4096 H spread uniformly over ]H0, H_max[, a fixed
// sequence.  The acceptance is the share of proposals accepted when each of
// those H takes the same number of draws from the table's histograms:
// EXPECTED from the table itself (the inverse of the mean number of trials,
// 1 / expected_acceptance, over the H), MEASURED with draw_counted, 64
// draws at each H.
//
// The draws, with the library's generator, against the direct inversion
// x = 1 + log(u + (1 - u) exp(-2H)) / H of a uniform taken the same way:
// with H changing at every draw (the same sequence for both); at the
// distribution's own H, fixed in the middle of the range (the inversion
// with exp(-2H) and 1/H computed once); fill of 1024 H changing against the
// inversion of the same H in a loop.  The two are timed one right after the
// other in every round; the times are medians over the rounds, the ratio
// the median of the rounds' own ratios.
//
//   loss_bench O1.res [draws per round [rounds]]   (200000 and 11 by default)
//
// A wrong argument ends the run with status 2, a file the library refuses
// with status 1.
#include "bench_table.h"

#include "o1tables/random.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

using H_value = o1tables::o1_distribution::param_type;
using generator = o1tables::xoshiro256ss;

volatile double sink;

double uniform(generator &gen) { return static_cast<double>(gen() >> 11) * 0x1.0p-53; }

double inversion(generator &gen, double H)
{
    const double u = uniform(gen);
    return 1.0 + std::log(u + (1.0 - u) * std::exp(-2.0 * H)) / H;
}

template <class F> double ns_per_call(long calls, F &call)
{
    double sum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; i++)
        sum += call(i);
    const auto stop = std::chrono::steady_clock::now();
    sink = sum;
    return std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(calls);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// Prints the line of one case; `per_call` draws are made by each call.
template <class F, class G>
void compare(const char *what, long calls, int rounds, double per_call, F &&sampler, G &&inverse)
{
    std::vector<double> s, v, r;
    ns_per_call(std::max(1L, calls / 4), sampler); // warm the caches and the branch predictors
    ns_per_call(std::max(1L, calls / 4), inverse);
    for (int k = 0; k < rounds; k++) {
        s.push_back(ns_per_call(calls, sampler) / per_call);
        v.push_back(ns_per_call(calls, inverse) / per_call);
        r.push_back(s.back() / v.back());
    }
    std::printf("draw %s %.3f %.3f %.4f\n", what, median(s), median(v), median(r));
}

const char *const usage = "usage: loss_bench O1.res [draws per round [rounds]]";

[[noreturn]] void refuse(const std::string &what)
{
    std::fprintf(stderr, "loss_bench: %s\n%s\n", what.c_str(), usage);
    std::exit(2);
}

// A whole number above 0.
long count(const char *word, const char *what)
{
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || v <= 0 || v > 1000000000L)
        refuse(std::string(what) + " must be a positive whole number, not \"" + word + "\"");
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4)
        refuse(argc < 2 ? "no result file named" : "too many arguments");
    const long draws = argc > 2 ? count(argv[2], "the draws per round") : 200000;
    const int rounds = argc > 3 ? static_cast<int>(count(argv[3], "the rounds")) : 11;
    const std::shared_ptr<const o1tables::table> table = load_or_exit(argv[1]);
    const o1tables::table &t = *table;
    const std::vector<double> Hs = spread_field_values(t);
    const std::size_t mask = Hs.size() - 1;
    auto H_at = [&](long i) { return Hs[static_cast<std::size_t>(i) & mask]; };

    double trials_expected = 0.0;
    long trials = 0, counted = 0;
    generator gen(1);
    o1tables::o1_distribution d(table);
    for (double H : Hs) {
        trials_expected += 1.0 / o1tables::expected_acceptance(t, H);
        d.param(H_value(H));
        for (int k = 0; k < 64; k++, counted++)
            sink = d.draw_counted(gen, trials);
    }
    std::printf("acceptance %.6f %.6f\n", static_cast<double>(Hs.size()) / trials_expected,
                static_cast<double>(counted) / static_cast<double>(trials));

    compare(
        "changing", draws, rounds, 1.0, [&](long i) { return d(gen, H_value(H_at(i))); },
        [&](long i) { return inversion(gen, H_at(i)); });

    const double middle = t.H0 + (t.H_max - t.H0) / 2.0;
    d.param(H_value(middle));
    compare(
        "fixed", draws, rounds, 1.0, [&](long) { return d(gen); },
        [&gen, e = std::exp(-2.0 * middle), r = 1.0 / middle](long) {
            const double u = uniform(gen);
            return 1.0 + std::log(u + (1.0 - u) * e) * r;
        });

    const std::size_t size = 1024;
    const std::span<const double> H(Hs.data(), size);
    std::vector<double> x(size);
    compare(
        "fill", std::max(1L, draws / static_cast<long>(size)), rounds, static_cast<double>(size),
        [&](long) {
            d.fill(gen, H, x);
            return x[size - 1];
        },
        [&](long) {
            for (std::size_t i = 0; i < size; i++)
                x[i] = inversion(gen, H[i]);
            return x[size - 1];
        });
    return 0;
}
