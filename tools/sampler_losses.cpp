// sampler_losses: the losses that a sampler using O1.res sees.
//
//   sampler_losses [O1.res] [draws]
//
// At every field value where the loss can be largest (the top of every
// lookup index) and where it is smallest, from H0 to H_max, it finds the
// histogram that the lookup code and the map give, and the loss
// 100 (Nd_poi a / integral(h) - 1) that a sampler drawing from its envelope
// sees.  It prints the largest loss and where it occurs, how many lookup
// indices exceed the loss of the plan, and how many name a histogram above
// their field values (whose envelope does not cover the density there).  At
// the worst field value it then draws `draws` samples (default 1000000) the
// way a sampler does and prints the loss it met.
#include "o1res_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "O1.res";
    long draws = argc > 2 ? std::atol(argv[2]) : 1000000;
    o1_result r;
    std::string error;
    if (!read_o1_result(path, r, &error)) {
        std::fprintf(stderr, "sampler_losses: %s: %s\n", path, error.c_str());
        return 1;
    }
    std::vector<int> table = o1_map_table(r);
    std::vector<double> points = o1_index_edges(r, r.H0, r.H_max);
    double worst = -1.0;
    double worst_h = r.H0;
    long above = 0;
    long uncovered = 0;
    long unserved = 0;
    for (std::size_t i = 0; i < points.size(); i++) {
        o1_seen seen;
        if (!o1_sampler_at(r, table, points[i], &seen)) {
            unserved++;
            continue;
        }
        if (!seen.covered)
            uncovered++;
        if (seen.loss > r.loss)
            above++;
        if (seen.loss > worst) {
            worst = seen.loss;
            worst_h = points[i];
        }
    }
    std::printf("plan: H0=%g H_max=%g loss=%g%%, %d histograms of %d bins, %zu map entries\n", r.H0, r.H_max, r.loss,
                r.N_histogram + 1, r.Nd_poi, r.map_index.size());
    std::printf("field values probed: %zu\n", points.size());
    std::printf("largest loss seen: %.3f%% at H=%.9g\n", worst, worst_h);
    std::printf("probed field values above the plan's loss: %ld\n", above);
    std::printf("probed field values served by a histogram above them: %ld\n", uncovered);
    std::printf("probed field values without a histogram: %ld\n", unserved);

    // A sampler at the worst field value: uniform bin, uniform x in it,
    // accept with g1(x) / height.
    o1_seen seen;
    if (draws > 0 && o1_sampler_at(r, table, worst_h, &seen)) {
        const o1_record &rec = r.records[seen.histogram];
        std::mt19937_64 rng(12345);
        std::uniform_int_distribution<int> bin(0, rec.Nd_poi - 1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        long accepted = 0;
        for (long d = 0; d < draws; d++) {
            int i = bin(rng);
            double width = rec.x[i + 1] - rec.x[i];
            double x = rec.x[i] + unit(rng) * width;
            double height = rec.a / width;
            if (unit(rng) * height < std::exp((x - 1.0) * worst_h))
                accepted++;
        }
        std::printf("sampler at H=%.9g: %ld of %ld draws accepted, loss %.3f%%\n", worst_h, accepted, draws,
                    (static_cast<double>(draws) / accepted - 1.0) * 100.0);
    }
    return 0;
}
