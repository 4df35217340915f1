// o1check [--max-loss P] O1.res: checks a result file before a long
// simulation relies on it.  Prints its figures and exits 0 when everything
// holds; prints one line per fault and exits 1 otherwise.  The worst loss
// that a sampler sees is found over a sweep of H; with --max-loss it must
// not exceed P percent, without it a line warns when it exceeds the loss of
// the file's head line.
#include "tool_io.h"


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

const tool_usage o1check_usage = {
    "o1check", "o1check [--max-loss P] O1.res",
    "Checks a result file of o1tables before a simulation relies on it: the\n"
    "layout, the lookup code, the map and every envelope, then the loss that a\n"
    "sampler sees over a sweep of H in [H0, H_max[.\n"
    "\n"
    "  --max-loss P   fail when the worst loss seen is above P percent\n"
    "  --help, -h     this text\n"
    "  --version      the version\n"
    "\n"
    "Without --max-loss a line warns when the worst loss is above the loss on\n"
    "the file's head line.  Exit status: 0 when the file holds (and its worst\n"
    "loss is at most P %), 1 for a fault of the file or a loss above P, 2 for a\n"
    "wrong command line.\n"};

int run(int argc, char **argv)
{
    command_words words = split_command_line(o1check_usage, {{"--max-loss", true}}, argc, argv);
    bool limited = false;
    double max_loss = 0.0;
    for (const auto &[option, value] : words.options) {
        max_loss = real_operand(o1check_usage, value, "the loss of --max-loss");
        if (!(max_loss >= 0.0))
            usage_error(o1check_usage, "the loss of --max-loss must be at least 0, not " + value);
        limited = true;
    }
    if (words.operands.size() != 1)
        usage_error(o1check_usage, words.operands.empty() ? "no result file named" : "more than one result file named");
    const char *name = words.operands[0].c_str();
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
    // The worst H exactly, so that it names the H that has this loss (and
    // the histogram the lookup gives it).
    std::printf("loss that a sampler sees over a sweep of %ld values of H: mean %f%%, worst %f%% at H=%.17g "
                "(histogram %d)\n",
                s.points, s.mean, s.worst, s.worst_H, o1tables::histogram_for(t, s.worst_H));
    std::printf("lowest acceptance of a draw: %f\n", 1.0 / (1.0 + s.worst / 100.0));
    int status = 0;
    if (limited && s.worst > max_loss) {
        std::printf("FAILED: the worst loss %f%% is above the %g%% of --max-loss\n", s.worst, max_loss);
        status = 1;
    } else if (!limited && s.worst > t.loss_percent) {
        std::printf("warning: the worst loss %f%% is above the %f%% of the head line; a table made with "
                    "o1tables --tight keeps that loss at every H\n",
                    s.worst, t.loss_percent);
    }
    finish_output();
    return status;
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
