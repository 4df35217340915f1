// o1check O1.res: checks a result file before a long simulation relies on
// it.  Prints its figures and exits 0 when everything holds; prints one line
// per fault and exits 1 otherwise.
#include "tool_io.h"

#include "numeric/numeric.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

// The worst loss over a sweep of H in [H0, H_max[: eight values per lookup
// step in every range, and the top of the field values of every histogram,
// where its loss is largest.
struct sweep_figures {
    long points = 0;
    double worst = -1.0;
    double worst_H = 0.0;
    double mean = 0.0;
};

void consider(const o1tables::table &t, double H, sweep_figures &s, double &sum)
{
    double loss = o1tables::loss_at(t, H);
    s.points++;
    sum += loss;
    if (loss > s.worst) {
        s.worst = loss;
        s.worst_H = H;
    }
}

sweep_figures sweep(const o1tables::table &t)
{
    sweep_figures s;
    double sum = 0.0;
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
        double d = t.ranges[j].step / 8.0;
        for (long i = 0;; i++) {
            double H = low + static_cast<double>(i) * d;
            if (!(H < t.ranges[j].bound))
                break;
            consider(t, H, s, sum);
        }
    }
    for (std::size_t k = 0; k < t.H_histogram.size(); k++) {
        if (t.served_low[k] < t.served_high[k]) {
            double top = std::nextafter(t.served_high[k], 0.0);
            if (top >= t.H0 && top < t.H_max)
                consider(t, top, s, sum);
        }
    }
    s.mean = sum / static_cast<double>(s.points);
    return s;
}

} // namespace

int run(int argc, char **argv)
{
    if (argc != 2)
        nrerror("usage: o1check O1.res");
    const char *name = argv[1];
    std::vector<o1tables::table_fault> faults;
    std::shared_ptr<const o1tables::table> table = check_file_faults(name, faults);
    if (!table) {
        for (const o1tables::table_fault &f : faults)
            std::printf("%s\n", fault_line(name, f).c_str());
        finish_output();
        return 1;
    }
    const o1tables::table &t = *table;

    double own_low = 0.0, own_high = 0.0;
    int served = 0;
    for (std::size_t k = 0; k < t.H_histogram.size(); k++) {
        if (!(t.served_low[k] < t.served_high[k]))
            continue;
        double loss = (t.Nd_poi * t.area[k] / o1tables::density_integral(t.H_histogram[k]) - 1.0) * 100.0;
        own_low = served == 0 ? loss : std::fmin(own_low, loss);
        own_high = served == 0 ? loss : std::fmax(own_high, loss);
        served++;
    }
    int indices = 0;
    for (std::int32_t k : t.histogram_of)
        indices += k >= 0 ? 1 : 0;
    sweep_figures s = sweep(t);

    std::printf("%s: the layout, the lookup code, the map and every envelope hold\n", name);
    std::printf("H from %f to below %f in %zu H range%s, %d lookup indices with one map pair each\n", t.H0, t.H_max,
                t.ranges.size(), t.ranges.size() == 1 ? "" : "s", indices);
    std::printf("%d histograms of %d bins, %d of them serve H; every envelope covers the density at every H it "
                "serves\n",
                t.N_histogram + 1, t.Nd_poi, served);
    std::printf("loss at the field values of the serving histograms: %f%% to %f%%\n", own_low, own_high);
    std::printf("loss that a sampler sees over a sweep of %ld values of H: mean %f%%, worst %f%% at H=%.9g "
                "(histogram %d)\n",
                s.points, s.mean, s.worst, s.worst_H, o1tables::histogram_for(t, s.worst_H));
    std::printf("lowest acceptance of a draw: %f\n", 1.0 / (1.0 + s.worst / 100.0));
    finish_output();
    return 0;
}

// Memory that runs out (a huge or endless file read whole) ends the tool
// with a message, as any other failure.
int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "!!! %s: not enough memory\n", argc > 1 ? argv[1] : "o1check");
        return 1;
    }
}
