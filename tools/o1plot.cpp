// o1plot O1.res H: an SVG picture on standard output of the density at H
// against the envelope that serves it (and the envelope's lower bound), and
// under it the loss that a sampler sees across [H0, H_max[.
#include "tool_io.h"

#include "numeric/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

const double width = 800.0;
const double left = 70.0;
const double right = 770.0;
// The two panels, top and bottom in SVG coordinates.
const double top1 = 60.0, bottom1 = 360.0;
const double top2 = 440.0, bottom2 = 620.0;
const double height = 670.0;

struct axis {
    double lo, hi;    // data
    double a, b;      // picture
    bool log = false; // a logarithmic scale; values below lo sit on lo
    double at(double v) const
    {
        if (log)
            return a + (std::log10(std::max(v, lo)) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) * (b - a);
        return a + (v - lo) / (hi - lo) * (b - a);
    }
    // Tick i of 0 .. 4.
    double tick(int i) const
    {
        if (log)
            return std::pow(10.0, std::log10(lo) + (std::log10(hi) - std::log10(lo)) * i / 4.0);
        return lo + (hi - lo) * i / 4.0;
    }
};

std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string label(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

void polyline(const std::vector<std::pair<double, double>> &points, const axis &x, const axis &y, const char *style)
{
    std::printf("<polyline fill=\"none\" %s points=\"", style);
    for (std::size_t i = 0; i < points.size(); i++)
        std::printf("%s%s,%s", i ? " " : "", num(x.at(points[i].first)).c_str(), num(y.at(points[i].second)).c_str());
    std::printf("\"/>\n");
}

void frame(const axis &x, const axis &y, const char *x_name, const char *y_name)
{
    std::printf("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" stroke=\"black\"/>\n",
                num(x.a).c_str(), num(y.b).c_str(), num(x.b - x.a).c_str(), num(y.a - y.b).c_str());
    for (int i = 0; i <= 4; i++) {
        double vx = x.tick(i);
        double vy = y.tick(i);
        std::printf("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text>\n", num(x.at(vx)).c_str(),
                    num(y.a + 16).c_str(), label(vx).c_str());
        std::printf("<text x=\"%s\" y=\"%s\" text-anchor=\"end\">%s</text>\n", num(x.a - 6).c_str(),
                    num(y.at(vy) + 4).c_str(), label(vy).c_str());
    }
    std::printf("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text>\n", num((x.a + x.b) / 2).c_str(),
                num(y.a + 34).c_str(), x_name);
    std::printf("<text x=\"%s\" y=\"%s\" text-anchor=\"start\">%s</text>\n", num(x.a).c_str(), num(y.b - 8).c_str(),
                y_name);
}

} // namespace

int run(int argc, char **argv)
{
    if (argc != 3)
        nrerror("usage: o1plot O1.res H > picture.svg");
    const char *name = argv[1];
    double H = real_argument(argv[2], "H");
    std::vector<o1tables::table_fault> faults;
    std::shared_ptr<const o1tables::table> table = check_file_faults(name, faults);
    if (!table) {
        for (const o1tables::table_fault &f : faults)
            std::fprintf(stderr, "%s\n", fault_line(name, f).c_str());
        nrerror("!!! the table is damaged: no picture");
    }
    const o1tables::table &t = *table;
    if (!(H >= t.H0 && H < t.H_max)) {
        std::string message = "!!! H must be in [" + std::to_string(t.H0) + ", " + std::to_string(t.H_max) + "[";
        nrerror(message.c_str());
    }
    const int k = o1tables::histogram_for(t, H);
    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    const std::vector<o1tables::envelope_bin> bins = o1tables::bins_of(t, k);

    // The envelope, its lower bound and the density on [-1, 1].
    std::vector<std::pair<double, double>> envelope, bound, density;
    double y_top = 0.0;
    double y_low = 1.0;
    for (std::size_t i = 0; i < n; i++) {
        y_low = std::min(y_low, t.area[static_cast<std::size_t>(k)] / bins[i].width);
        double x0 = bins[i].left;
        double x1 = std::min(1.0, bins[i].left + bins[i].width);
        envelope.push_back({x0, (t.area[static_cast<std::size_t>(k)] / bins[i].width)});
        envelope.push_back({x1, (t.area[static_cast<std::size_t>(k)] / bins[i].width)});
        bound.push_back({x0, bins[i].squeeze * (t.area[static_cast<std::size_t>(k)] / bins[i].width)});
        bound.push_back({x1, bins[i].squeeze * (t.area[static_cast<std::size_t>(k)] / bins[i].width)});
        y_top = std::max(y_top, (t.area[static_cast<std::size_t>(k)] / bins[i].width));
    }
    for (int i = 0; i <= 800; i++) {
        double x = -1.0 + 2.0 * i / 800.0;
        density.push_back({x, std::exp((x - 1.0) * H)});
    }
    // The loss across [H0, H_max[, with the corners of its saw teeth.
    std::vector<std::pair<double, double>> loss;
    for (int i = 0; i < 4000; i++) {
        double h = t.H0 + (t.H_max - t.H0) * i / 4000.0;
        loss.push_back({h, o1tables::loss_at(t, h)});
    }
    for (std::size_t j = 0; j < t.H_histogram.size(); j++) {
        if (!(t.served_low[j] < t.served_high[j]))
            continue;
        double top = std::nextafter(t.served_high[j], 0.0);
        for (double h : {t.served_low[j], top})
            if (h >= t.H0 && h < t.H_max)
                loss.push_back({h, o1tables::loss_at(t, h)});
    }
    std::sort(loss.begin(), loss.end());
    double loss_top = 0.0;
    for (const auto &p : loss)
        loss_top = std::max(loss_top, p.second);

    axis x1{-1.0, 1.0, left, right};
    // Where the density spans more than two decades, a logarithmic scale
    // down to a decade below the lowest bin shows the whole envelope.
    axis y1{0.0, y_top * 1.05, bottom1, top1};
    if (std::exp(-2.0 * H) < 0.01) {
        y1.log = true;
        y1.lo = std::pow(10.0, std::floor(std::log10(y_low)) - 1.0);
        y1.hi = std::pow(10.0, std::ceil(std::log10(y_top * 1.05)));
    }
    axis x2{t.H0, t.H_max, left, right};
    axis y2{0.0, loss_top * 1.1, bottom2, top2};

    std::printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
                "font-family=\"sans-serif\" font-size=\"12\">\n",
                width, height, width, height);
    std::printf("<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
    std::printf("<text x=\"%g\" y=\"24\" font-size=\"15\">density exp(H x - H) at H=%.9g and the envelope of "
                "histogram %d (H=%f), loss %.3f%%</text>\n",
                left, H, k, t.H_histogram[static_cast<std::size_t>(k)], o1tables::loss_at(t, H));
    frame(x1, y1, "x", y1.log ? "density (logarithmic scale)" : "density");
    polyline(envelope, x1, y1, "stroke=\"#1f5fbf\" stroke-width=\"1.5\"");
    polyline(bound, x1, y1, "stroke=\"#2a9d3a\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
    polyline(density, x1, y1, "stroke=\"#c0392b\" stroke-width=\"1.5\"");
    std::printf("<text x=\"%g\" y=\"%g\" fill=\"#1f5fbf\">envelope</text>\n", left + 10, top1 + 18);
    std::printf("<text x=\"%g\" y=\"%g\" fill=\"#c0392b\">density</text>\n", left + 10, top1 + 34);
    std::printf("<text x=\"%g\" y=\"%g\" fill=\"#2a9d3a\">lower bound (squeeze)</text>\n", left + 10, top1 + 50);

    std::printf("<text x=\"%g\" y=\"%g\" font-size=\"15\">loss that a sampler sees across [%f, %f[</text>\n", left,
                top2 - 30, t.H0, t.H_max);
    frame(x2, y2, "H", "loss (%)");
    polyline(loss, x2, y2, "stroke=\"#1f5fbf\" stroke-width=\"1\"");
    std::printf("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#c0392b\" stroke-dasharray=\"3 3\"/>\n",
                num(x2.at(H)).c_str(), num(bottom2).c_str(), num(x2.at(H)).c_str(), num(top2).c_str());
    std::printf("</svg>\n");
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
        std::fprintf(stderr, "!!! %s: not enough memory\n", argc > 1 ? argv[1] : "o1plot");
        return 1;
    }
}
