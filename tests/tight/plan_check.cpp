#include "plan_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The acceptance of a sampler at h that uses record k.
double acceptance(const o1_record &rec, double h)
{
    return o1_integral(h) / (rec.Nd_poi * rec.a);
}

} // namespace

plan_summary check_tight_plan(const o1_result &r, double H0, double H_max, double loss)
{
    plan_summary summary;
    const double promised = 1.0 / (1.0 + loss / 100.0);
    const int histograms = static_cast<int>(r.records.size());
    EXPECT_EQ(histograms, r.N_histogram + 1);

    // The map: indices 0, 1, 2, ... in order, each once, naming a histogram.
    const int size = static_cast<int>(r.map_index.size());
    EXPECT_EQ(r.N_H_max, size + 5);
    int wrong_entries = 0;
    for (int i = 0; i < size; i++)
        if (r.map_index[i] != i || r.map_histogram[i] < 0 || r.map_histogram[i] >= histograms)
            wrong_entries++;
    EXPECT_EQ(wrong_entries, 0) << "map entries out of order or naming no histogram";
    std::vector<int> table = o1_map_table(r);

    // The lookup code gives H0 the first index and the top the last.
    int first = -1;
    int last = -1;
    EXPECT_TRUE(o1_index(r, H0, &first));
    EXPECT_TRUE(o1_index(r, std::nextafter(H_max, 0.0), &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, size - 1);

    // The records: field values to six decimals, increasing; edges from -1
    // to 1; heights covering g1; the true excess as loss.
    int bad_records = 0;
    for (int k = 0; k < histograms; k++) {
        const o1_record &rec = r.records[k];
        char text[64];
        std::snprintf(text, sizeof text, "%f", rec.H);
        bool good = rec.number == k && rec.Nd_poi == r.Nd_poi && std::strtod(text, nullptr) == rec.H && rec.H >= 0.0 &&
                    (k == 0 || rec.H > r.records[k - 1].H);
        double excess = (rec.Nd_poi * rec.a / o1_integral(rec.H) - 1.0) * 100.0;
        good = good && std::fabs(rec.loss - excess) <= 5.1e-7;
        good = good && rec.x.front() == -1.0 && rec.x.back() == 1.0;
        for (int i = 0; good && i < rec.Nd_poi; i++) {
            double width = rec.x[i + 1] - rec.x[i];
            good = width > 0.0 && rec.a / width >= std::exp((rec.x[i + 1] - 1.0) * rec.H);
        }
        if (!good) {
            bad_records++;
            ADD_FAILURE() << "record " << k << " at H=" << rec.H << " breaks its promise";
            if (bad_records > 5)
                break;
        }
    }

    // The sampler, at the lowest field value of every index and just below
    // it (where the loss is largest), and at many field values between.
    std::vector<double> points = o1_index_edges(r, H0, H_max);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double span = std::log1p(H_max) - std::log1p(H0);
    for (int i = 0; i < 20000; i++) {
        points.push_back(H0 + (H_max - H0) * unit(rng));
        points.push_back(std::expm1(std::log1p(H0) + span * unit(rng)));
    }
    int failures = 0;
    for (double h : points) {
        if (!(h >= H0 && h < H_max))
            continue;
        summary.probes++;
        int index;
        bool served = o1_index(r, h, &index) && index >= 0 && index < static_cast<int>(table.size()) &&
                      table[index] >= 0 && table[index] < histograms;
        if (!served) {
            if (failures++ < 5)
                ADD_FAILURE() << "no histogram for H=" << h;
            continue;
        }
        const o1_record &rec = r.records[table[index]];
        double seen = (1.0 / acceptance(rec, h) - 1.0) * 100.0;
        if (seen > summary.worst_loss) {
            summary.worst_loss = seen;
            summary.worst_h = h;
        }
        if (!(rec.H <= h) || !(acceptance(rec, h) >= promised)) {
            if (failures++ < 5)
                ADD_FAILURE() << "at H=" << h << " index " << index << " histogram " << table[index] << " (H=" << rec.H
                              << ") the sampler sees a loss of " << seen << "%";
        }
    }
    EXPECT_EQ(failures, 0);
    return summary;
}
