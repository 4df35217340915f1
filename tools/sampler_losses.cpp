// sampler_losses: the losses that a sampler using O1.res sees.
//
//   sampler_losses [O1.res [draws]]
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
#include "tool_io.h"

#include "o1tables/table_view.h"

#include <cmath>
#include <cstdio>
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

// The most draws it takes: about an hour of drawing.
const long long most_draws = 100000000000;

int measure(const o1options::program &tool, int argc, char **argv)
{
    o1options::reading words = o1options::read_words({}, argc, argv);
    if (words.what != o1options::reading::outcome::proceed)
        return o1options::answer(tool, words);
    if (words.operands.size() > 2)
        throw usage_fault{"too many words: a result file and a number of draws"};
    const std::string path = words.operands.empty() ? "O1.res" : words.operands[0];
    long long draws = 1000000;
    if (words.operands.size() == 2 && !o1options::whole_from_word(words.operands[1], 1, most_draws, draws))
        throw usage_fault{"the draws must be a whole number from 1 to " + std::to_string(most_draws) + ", not \"" +
                          words.operands[1] + "\""};
    std::shared_ptr<const o1tables::table> loaded;
    try {
        loaded = o1tables::load_table(path);
    } catch (const o1tables::table_error &e) {
        throw tool_failure(e.what());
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
    if (k >= 0) {
        const std::vector<double> x = o1tables::edges_of(t, k);
        const double a = t.area[static_cast<std::size_t>(k)];
        std::mt19937_64 rng(12345);
        std::uniform_int_distribution<int> bin(0, t.Nd_poi - 1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        long long accepted = 0;
        for (long long d = 0; d < draws; d++) {
            int i = bin(rng);
            double width = x[i + 1] - x[i];
            double v = x[i] + unit(rng) * width;
            double height = a / width;
            if (unit(rng) * height < std::exp((v - 1.0) * worst_h))
                accepted++;
        }
        std::printf("sampler at H=%.9g: %lld of %lld draws accepted, loss %.3f%%\n", worst_h, accepted, draws,
                    (static_cast<double>(draws) / static_cast<double>(accepted) - 1.0) * 100.0);
    }
    finish_output();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const o1options::program tool = tool_program(
        "sampler_losses", "sampler_losses [O1.res [draws]]",
        "\n"
        "Loads a result file (O1.res by default) and finds, at the top of every\n"
        "lookup index and at its bottom from H0 to H_max, the histogram that the\n"
        "lookup code and the map give and the loss that a sampler drawing from its\n"
        "envelope sees.  Prints the largest loss and where, how many field values\n"
        "exceed the plan's loss and how many are served by a histogram above them;\n"
        "then draws (1000000 times by default) at the worst field value and prints\n"
        "the loss met.\n"
        "\n"
        "Options:\n"
        O1OPTIONS_HELP_AND_VERSION
        "\n"
        "-- ends the options.\n"
        "\n"
        "Exit status:\n"
        "  0 with the figures printed, 1 for a file that cannot be loaded, 2 for a\n"
        "  wrong command line.\n");
    return run_tool(tool, measure, argc, argv);
}
