// sampler_losses: the losses that a sampler using O1.res sees.
//
//   sampler_losses [O1.res] [draws]
//
// It loads the file with the sampler library (which refuses a faulty one,
// naming the line).  At every field value where the loss can be largest (the
// top of every lookup index) and where it is smallest, from H0 to H_max, it
// finds the histogram that the lookup code and the map give, and the loss
// 100 (Nd_poi a / integral(h) - 1) that a sampler drawing from its envelope
// sees.  It prints the largest loss and where it occurs, how many lookup
// indices exceed the loss of the plan, and how many name a histogram above
// their field values (whose envelope does not cover the density there).  At
// the worst field value it then draws `draws` samples (default 1000000) the
// plain way, uniform bin, uniform x in it, accepted against the bin's height,
// and prints the loss it met.
#include "index_edges.h"

#include "o1tables/table_view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// The histogram that the lookup code and the map give h, or -1 for none.
int histogram_at(const o1tables::table &t, double h)
{
    int j = o1tables::lookup_index(t, h);
    long m = static_cast<long>(j) - t.first_index;
    if (j < 0 || m < 0 || m >= static_cast<long>(t.histogram_of.size()))
        return -1;
    return t.histogram_of[static_cast<std::size_t>(m)];
}

} // namespace

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "O1.res";
    long draws = argc > 2 ? std::atol(argv[2]) : 1000000;
    std::shared_ptr<const o1tables::table> loaded;
    try {
        loaded = o1tables::load_table(path);
    } catch (const o1tables::table_error &e) {
        std::fprintf(stderr, "sampler_losses: %s\n", e.what());
        return 1;
    }
    const o1tables::table &t = *loaded;
    std::vector<double> points = index_edges(t, t.H0, t.H_max);
    double worst = -1.0;
    double worst_h = t.H0;
    long above = 0;
    long uncovered = 0;
    long unserved = 0;
    for (double h : points) {
        int k = histogram_at(t, h);
        if (k < 0) {
            unserved++;
            continue;
        }
        if (!(t.H_histogram[static_cast<std::size_t>(k)] <= h))
            uncovered++;
        double seen = o1tables::loss_at(t, h);
        if (seen > t.loss_percent)
            above++;
        if (seen > worst) {
            worst = seen;
            worst_h = h;
        }
    }
    std::printf("plan: H0=%g H_max=%g loss=%g%%, %d histograms of %d bins, %d map entries\n", t.H0, t.H_max,
                t.loss_percent, t.N_histogram + 1, t.Nd_poi, t.map_size);
    std::printf("field values probed: %zu\n", points.size());
    std::printf("largest loss seen: %.3f%% at H=%.9g\n", worst, worst_h);
    std::printf("probed field values above the plan's loss: %ld\n", above);
    std::printf("probed field values served by a histogram above them: %ld\n", uncovered);
    std::printf("probed field values without a histogram: %ld\n", unserved);

    // A sampler at the worst field value: uniform bin, uniform x in it,
    // accept with g1(x) / height.
    int k = histogram_at(t, worst_h);
    if (draws > 0 && k >= 0) {
        const std::vector<double> x = o1tables::edges_of(t, k);
        const double a = t.area[static_cast<std::size_t>(k)];
        std::mt19937_64 rng(12345);
        std::uniform_int_distribution<int> bin(0, t.Nd_poi - 1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        long accepted = 0;
        for (long d = 0; d < draws; d++) {
            int i = bin(rng);
            double width = x[i + 1] - x[i];
            double v = x[i] + unit(rng) * width;
            double height = a / width;
            if (unit(rng) * height < std::exp((v - 1.0) * worst_h))
                accepted++;
        }
        std::printf("sampler at H=%.9g: %ld of %ld draws accepted, loss %.3f%%\n", worst_h, accepted, draws,
                    (static_cast<double>(draws) / accepted - 1.0) * 100.0);
    }
    return 0;
}
