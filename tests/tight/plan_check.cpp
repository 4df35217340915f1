/*
 * Loads a result file through the sampler library and tests the resulting table against what a
 * tight plan guarantees. load_result turns the library's refusal into a test failure and a null
 * pointer, so a caller must test the pointer before passing the table on. check_tight_plan goes
 * from the map and its printed pairs to the records, and then probes many field values through the
 * library's lookup, as a sampler would. Its expectations are non-fatal, so a fault in one stage
 * does not keep the later ones from running.
 */
#include "plan_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

std::shared_ptr<const o1tables::table> load_result(const std::string &path)
{
    try {
        return o1tables::load_table(path);
    } catch (const o1tables::table_error &e) {
        ADD_FAILURE() << "the sampler library refuses the file: " << e.what();
        return nullptr;
    }
}

plan_summary check_tight_plan(const o1tables::table &t, const std::string &text, double H0, double H_max, double loss)
{
    plan_summary summary;
    // The loss is in percent: 5 gives 1/1.05, an acceptance of about 0.952.
    const double promised = 1.0 / (1.0 + loss / 100.0);
    const int histograms = static_cast<int>(t.H_histogram.size());
    EXPECT_EQ(histograms, t.N_histogram + 1);

    // The map: indices 0, 1, 2, ... each once, naming a histogram, and the
    // file lists the pairs in that order.
    const int size = t.map_size;
    EXPECT_EQ(t.N_H_max, size + 5);
    EXPECT_EQ(t.first_index, 0);
    EXPECT_EQ(static_cast<int>(t.histogram_of.size()), size);
    int wrong_entries = 0;
    // Rebuilds the map text as the file should hold it: three indices with histograms 0, 0, 1 give
    // "3\n0 0\n1 0\n2 1\n".
    std::string pairs = std::to_string(size) + "\n";
    for (std::size_t m = 0; m < t.histogram_of.size(); m++) {
        int k = t.histogram_of[m];
        if (k < 0 || k >= histograms)
            wrong_entries++;
        pairs += std::to_string(t.first_index + static_cast<int>(m)) + " " + std::to_string(k) + "\n";
    }
    EXPECT_EQ(wrong_entries, 0) << "map entries naming no histogram";
    const std::string end_copy = "$------------------- end copy ------------------------\n";
    std::size_t map_at = text.find(end_copy);
    EXPECT_NE(map_at, std::string::npos) << "no end of the lookup text";
    if (map_at != std::string::npos) {
        // Only as many characters as pairs holds are compared, so text after the map is ignored,
        // while a map cut short compares unequal.
        EXPECT_EQ(text.compare(map_at + end_copy.size(), pairs.size(), pairs), 0)
            << "the map pairs are not listed index by index";
    }

    // The lookup code gives H0 the first index and the top the last.
    EXPECT_EQ(o1tables::lookup_index(t, H0), 0);
    // H_max itself is outside the range, so the last index is tested at the largest double below
    // it.
    EXPECT_EQ(o1tables::lookup_index(t, std::nextafter(H_max, 0.0)), size - 1);

    // The records: field values to six decimals, increasing; edges from -1
    // to 1; heights covering g1; the true excess as loss.
    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    int bad_records = 0;
    for (int k = 0; k < histograms; k++) {
        const std::size_t kk = static_cast<std::size_t>(k);
        const double h_k = t.H_histogram[kk];
        const double a = t.area[kk];
        const std::vector<double> x = o1tables::edges_of(t, k);
        char digits[64];
        std::snprintf(digits, sizeof digits, "%f", h_k);
        // Printing with six decimals and reading back must return the same double; 0.1234567 would
        // come back as 0.123457 and fail.
        bool good = std::strtod(digits, nullptr) == h_k && h_k >= 0.0 && (k == 0 || h_k > t.H_histogram[kk - 1]);
        // Nd_poi bins of equal area a make up the envelope; a total of 1.05 times the integral is
        // an excess of 5 percent.
        double excess = (t.Nd_poi * a / o1tables::density_integral(h_k) - 1.0) * 100.0;
        // The tolerance is half a unit of the sixth decimal, 5e-7, with a little room for
        // rounding.
        good = good && std::fabs(t.loss[kk] - excess) <= 5.1e-7;
        good = good && x[0] == -1.0 && x[n] == 1.0;
        for (std::size_t i = 0; good && i < n; i++) {
            double width = x[i + 1] - x[i];
            // The density exp((x-1)*h_k) does not fall as x grows, so covering it at the right
            // edge covers the whole bin.
            good = width > 0.0 && a / width >= std::exp((x[i + 1] - 1.0) * h_k);
        }
        if (!good) {
            bad_records++;
            ADD_FAILURE() << "record " << k << " at H=" << h_k << " breaks its promise";
            if (bad_records > 5)
                break;
        }
    }

    // The sampler, at the lowest field value of every index and just below
    // it (where the loss is largest), and at many field values between.
    std::vector<double> points = index_edges(t, H0, H_max);
    // The fixed seed makes each run probe the same field values.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double span = std::log1p(H_max) - std::log1p(H0);
    for (int i = 0; i < 20000; i++) {
        points.push_back(H0 + (H_max - H0) * unit(rng));
        // Even spacing in log1p reaches the small field values: from 0 to 1e6, about half of these
        // draws lie below 1000, against a thousandth of the uniform ones.
        points.push_back(std::expm1(std::log1p(H0) + span * unit(rng)));
    }
    int failures = 0;
    for (double h : points) {
        // Rounding can put a point on or past an end of the range; the negated form also drops a
        // NaN.
        if (!(h >= H0 && h < H_max))
            continue;
        summary.probes++;
        // The lookup code and the map, as a program that copied them computes.
        int j = o1tables::lookup_index(t, h);
        long m = static_cast<long>(j) - t.first_index;
        // The range tests on m stand before the map is indexed, and the && chain stops at the
        // first that fails.
        bool served = j >= 0 && m >= 0 && m < static_cast<long>(t.histogram_of.size()) &&
                      t.histogram_of[static_cast<std::size_t>(m)] >= 0 &&
                      t.histogram_of[static_cast<std::size_t>(m)] < histograms;
        if (!served) {
            // Every failure is counted, but only the first five, of both kinds together, are
            // printed.
            if (failures++ < 5)
                ADD_FAILURE() << "no histogram for H=" << h;
            continue;
        }
        int k = t.histogram_of[static_cast<std::size_t>(m)];
        double h_k = t.H_histogram[static_cast<std::size_t>(k)];
        double acceptance = o1tables::expected_acceptance(t, h);
        double seen = o1tables::loss_at(t, h);
        if (seen > summary.worst_loss) {
            summary.worst_loss = seen;
            summary.worst_h = h;
        }
        // A histogram built for h_k also covers the density of any larger h, since exp((x-1)*h)
        // falls with h for x below 1; hence h_k must not exceed h. The negated comparisons make a
        // NaN count as a failure.
        if (o1tables::histogram_for(t, h) != k || !(h_k <= h) || !(acceptance >= promised)) {
            if (failures++ < 5)
                ADD_FAILURE() << "at H=" << h << " index " << j << " histogram " << k << " (H=" << h_k
                              << "; the sampler uses " << o1tables::histogram_for(t, h)
                              << ") the sampler sees a loss of " << seen << "%";
        }
    }
    EXPECT_EQ(failures, 0);
    return summary;
}
