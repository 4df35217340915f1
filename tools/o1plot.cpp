// o1plot O1.res H: an SVG picture on standard output of the density at H
// against the envelope that serves it (and the envelope's lower bound), and
// under it the loss that a sampler sees across [H0, H_max[.
//
// The picture is made to be read at any H:
// - at large H the density lives near x = 1, so the x axis is zoomed to
//   where it matters: from where the density is below 1e-5 of its top (or
//   from the left edge of the second bin, if that lies further left) to 1,
//   on a linear scale with round ticks;
// - the density axis is logarithmic when the density spans more than two
//   decades over the x range shown, and runs from a decade below the
//   lowest value that matters to just above the top; lines that go below it
//   are cut at the axis, not drawn along it;
// - the H axis of the loss is logarithmic when H spans more than two
//   decades (from H0, or from the first lookup step when H0 is 0);
// - ticks are 1, 2 or 5 times a power of ten; on a logarithmic axis,
//   powers of ten (with 2 and 5 times them where there are few decades).
#include "tool_io.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

const tool_usage o1plot_usage = {
    "o1plot", "o1plot O1.res H > picture.svg",
    "Draws, as an SVG picture on standard output, the density exp(H x - H) at\n"
    "H against the envelope of the histogram that serves H and its lower\n"
    "bound, and under it the loss that a sampler sees across [H0, H_max[,\n"
    "with the loss asked for and H marked.  At large H the x axis shows only\n"
    "where the density matters, near x = 1.\n"
    "\n"
    "  --help, -h     this text\n"
    "  --version      the version\n"
    "\n"
    "Exit status: 0 with the picture written, 1 for a fault of the file or an\n"
    "H outside [H0, H_max[, 2 for a wrong command line.\n"};

// The picture and its two panels, in SVG units.
const double width = 800.0;
const double height = 700.0;
const double left = 80.0;
const double right = 745.0;
const double top1 = 80.0, bottom1 = 370.0;
const double top2 = 470.0, bottom2 = 640.0;

// The share of its top below which the density is left out of the zoomed x
// axis, and the least zoom worth it (the x axis keeps [-1, 1] otherwise).
const double density_shown = 1e-5;
const double zoom_from = -0.8;

// A number in its shortest exact form, for the texts.
std::string exact(double v)
{
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

std::string printed(const char *format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A coordinate of the picture.
std::string coord(double v)
{
    return printed("%.2f", v);
}

std::string xml_text(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// One tick: where it is and its label.
struct tick {
    double value;
    std::string label;
};

// The round step for a linear axis over `span`: 1, 2 or 5 times a power of
// ten, giving five to eleven ticks; its power of ten in `power`.
double round_step(double span, int &power)
{
    double raw = span / 6.0;
    power = static_cast<int>(std::floor(std::log10(raw)));
    double p = std::pow(10.0, power);
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= raw * (1.0 - 1e-9))
            return m * p;
    power++;
    return 10.0 * p;
}

// k times 10^power, computed so that the double is the one its decimal
// text names (a division by 10^-power for a negative power).
double scaled(double k, int power)
{
    return power >= 0 ? k * std::pow(10.0, power) : k / std::pow(10.0, -power);
}

struct axis {
    double lo, hi;    // data
    double a, b;      // picture: lo goes to a, hi to b
    bool log = false; // a logarithmic scale

    // Where v goes in the picture; on a logarithmic scale a value at or
    // below 0 goes far beyond a (and is cut off by the frame).
    double at(double v) const
    {
        if (log) {
            double l = v > 0.0 ? std::log10(v) : std::log10(lo) - 400.0;
            return a + (l - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) * (b - a);
        }
        return a + (v - lo) / (hi - lo) * (b - a);
    }

    std::vector<tick> ticks() const
    {
        std::vector<tick> out;
        if (log) {
            int first = static_cast<int>(std::ceil(std::log10(lo) - 1e-9));
            int last = static_cast<int>(std::floor(std::log10(hi) + 1e-9));
            int decades = last - first + 1;
            int every = decades > 16 ? 4 : decades > 8 ? 2 : 1;
            for (int e = first; e <= last; e++) {
                if ((e - first) % every != 0)
                    continue;
                for (double m : {1.0, 2.0, 5.0}) {
                    if (m > 1.0 && decades > 2)
                        continue;
                    double v = scaled(m, e);
                    if (v >= lo * (1.0 - 1e-9) && v <= hi * (1.0 + 1e-9))
                        out.push_back({v, printed("%g", v)});
                }
            }
            return out;
        }
        int power = 0;
        double step = round_step(hi - lo, power);
        double m = step / std::pow(10.0, power); // 1, 2, 5 or 10
        for (double k = std::ceil(lo / step - 1e-9); k <= std::floor(hi / step + 1e-9); k++) {
            double v = scaled(k * m, power) + 0.0; // no -0
            int decimals = std::max(0, -power);
            out.push_back({v, printed(("%." + std::to_string(decimals) + "f").c_str(), v)});
        }
        return out;
    }
};

// The polyline through the points, cut to the frame of the panel of x and
// y: parts outside are left out, and a segment that crosses the frame ends
// on it.  Each piece inside is its own polyline.
void clipped_polyline(const std::vector<std::pair<double, double>> &points, const axis &x, const axis &y,
                      const char *style)
{
    const double x_min = std::min(x.a, x.b), x_max = std::max(x.a, x.b);
    const double y_min = std::min(y.a, y.b), y_max = std::max(y.a, y.b);
    std::vector<std::pair<double, double>> piece;
    auto flush = [&] {
        if (piece.size() >= 2) {
            std::printf("<polyline fill=\"none\" %s points=\"", style);
            for (std::size_t i = 0; i < piece.size(); i++)
                std::printf("%s%s,%s", i ? " " : "", coord(piece[i].first).c_str(), coord(piece[i].second).c_str());
            std::printf("\"/>\n");
        }
        piece.clear();
    };
    auto add = [&](double px, double py) {
        if (piece.empty() || piece.back().first != px || piece.back().second != py)
            piece.push_back({px, py});
    };
    for (std::size_t i = 0; i + 1 < points.size(); i++) {
        double x0 = x.at(points[i].first), y0 = y.at(points[i].second);
        double x1 = x.at(points[i + 1].first), y1 = y.at(points[i + 1].second);
        // The part of the segment inside the frame, t in [t0, t1].
        double t0 = 0.0, t1 = 1.0;
        double dx = x1 - x0, dy = y1 - y0;
        bool inside = true;
        for (auto [p, q] : {std::pair{-dx, x0 - x_min}, std::pair{dx, x_max - x0}, std::pair{-dy, y0 - y_min},
                            std::pair{dy, y_max - y0}}) {
            if (p == 0.0) {
                if (q < 0.0)
                    inside = false;
                continue;
            }
            double r = q / p;
            if (p < 0.0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
        }
        if (!inside || t0 > t1) {
            flush();
            continue;
        }
        if (t0 > 0.0)
            flush();
        add(x0 + t0 * dx, y0 + t0 * dy);
        add(x0 + t1 * dx, y0 + t1 * dy);
        if (t1 < 1.0)
            flush();
    }
    flush();
}

// Texts over lines: a white halo keeps them readable.
const char *const halo_fill_grey = " fill=\"#555555\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"";
const char *const halo_fill_red = " fill=\"#c0392b\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"";

void text(double x, double y, const char *anchor, const std::string &s, const char *attributes = "")
{
    std::printf("<text x=\"%s\" y=\"%s\" text-anchor=\"%s\"%s>%s</text>\n", coord(x).c_str(), coord(y).c_str(), anchor,
                attributes, xml_text(s).c_str());
}

// The frame of a panel, its ticks (class "tick-x" and "tick-y", with
// "log" on a logarithmic axis) and the names of its axes (the name of y
// above the frame, if any).
void frame(const axis &x, const axis &y, const std::string &x_name, const std::string &y_name)
{
    std::printf("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" stroke=\"black\"/>\n",
                coord(x.a).c_str(), coord(y.b).c_str(), coord(x.b - x.a).c_str(), coord(y.a - y.b).c_str());
    for (const tick &k : x.ticks()) {
        double px = x.at(k.value);
        std::printf("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"black\"/>\n", coord(px).c_str(),
                    coord(y.a).c_str(), coord(px).c_str(), coord(y.a + 5).c_str());
        text(px, y.a + 18, "middle", k.label, x.log ? " class=\"tick-x log\"" : " class=\"tick-x\"");
    }
    for (const tick &k : y.ticks()) {
        double py = y.at(k.value);
        std::printf("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"black\"/>\n", coord(x.a - 5).c_str(),
                    coord(py).c_str(), coord(x.a).c_str(), coord(py).c_str());
        text(x.a - 8, py + 4, "end", k.label, y.log ? " class=\"tick-y log\"" : " class=\"tick-y\"");
    }
    text((x.a + x.b) / 2, y.a + 36, "middle", x_name);
    if (!y_name.empty())
        text(x.a, y.b - 8, "start", y_name);
}

} // namespace

int run(int argc, char **argv)
{
    command_words words = split_command_line(o1plot_usage, {}, argc, argv);
    if (words.operands.size() != 2)
        usage_error(o1plot_usage, words.operands.size() < 2 ? "a result file and a value of H are needed"
                                                            : "too many words: a result file and a value of H");
    const char *name = words.operands[0].c_str();
    double H = real_operand(o1plot_usage, words.operands[1], "H");
    std::vector<o1tables::table_fault> faults;
    std::shared_ptr<const o1tables::table> table = check_file_faults(name, faults);
    if (!table) {
        for (const o1tables::table_fault &f : faults)
            std::fprintf(stderr, "%s\n", fault_line(name, f).c_str());
        tool_fatal("!!! the table is damaged: no picture");
    }
    const o1tables::table &t = *table;
    if (!(H >= t.H0 && H < t.H_max)) {
        std::string message = "!!! H must be in [" + std::to_string(t.H0) + ", " + std::to_string(t.H_max) + "[";
        tool_fatal(message.c_str());
    }
    const int k = o1tables::histogram_for(t, H);
    const std::vector<o1tables::envelope_bin> bins = o1tables::bins_of(t, k);
    const double area = t.area[static_cast<std::size_t>(k)];
    auto density = [H](double x) { return std::exp((x - 1.0) * H); };

    // The x range: [-1, 1], or zoomed to where the density matters.
    axis x1{-1.0, 1.0, left, right};
    {
        double from = H > 0.0 ? 1.0 + std::log(density_shown) / H : -1.0;
        if (bins.size() > 1)
            from = std::min(from, 1.0 - 1.05 * (1.0 - bins[1].left));
        if (from > zoom_from) {
            int power = 0;
            double step = round_step(1.0 - from, power);
            x1.lo = std::floor(from / step) * step;
        }
    }
    const bool zoomed = x1.lo > -1.0;

    // The envelope, its lower bound and the density, and the range of the
    // values that matter in the x range shown.
    std::vector<std::pair<double, double>> envelope, bound, curve;
    double y_top = 0.0;
    double y_low = density(x1.lo);
    for (const o1tables::envelope_bin &b : bins) {
        double h = area / b.width;
        double x0 = b.left;
        double x1_ = std::min(1.0, b.left + b.width);
        envelope.push_back({x0, h});
        envelope.push_back({x1_, h});
        bound.push_back({x0, b.squeeze * h});
        bound.push_back({x1_, b.squeeze * h});
        y_top = std::max(y_top, h);
        if (x1_ > x1.lo)
            y_low = std::min(y_low, h);
    }
    for (int i = 0; i <= 800; i++) {
        double x = x1.lo + (1.0 - x1.lo) * i / 800.0;
        curve.push_back({x, density(x)});
    }
    axis y1{0.0, y_top * 1.05, bottom1, top1};
    if (y_low < 0.01 * y_top) {
        y1.log = true;
        y1.lo = std::pow(10.0, std::floor(std::log10(y_low)) - 1.0);
        y1.hi = y_top * 1.25;
    }

    // The loss across [H0, H_max[, with the corners of its saw teeth.
    axis x2{t.H0, t.H_max, left, right};
    {
        double low = t.H0 > 0.0 ? t.H0 : std::pow(10.0, std::floor(std::log10(t.ranges[0].step)));
        if (t.H_max > 100.0 * low) {
            x2.log = true;
            x2.lo = H > 0.0 ? std::min(low, std::pow(10.0, std::floor(std::log10(H)))) : low;
        }
    }
    std::vector<std::pair<double, double>> loss;
    const int samples = 4000;
    for (int i = 0; i < samples; i++) {
        double h = x2.log ? x2.lo * std::pow(t.H_max / x2.lo, static_cast<double>(i) / samples)
                          : t.H0 + (t.H_max - t.H0) * i / samples;
        if (h >= t.H0 && h < t.H_max)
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
    double loss_top = t.loss_percent;
    for (const auto &p : loss)
        loss_top = std::max(loss_top, p.second);
    axis y2{0.0, loss_top * 1.15, bottom2, top2};

    const double loss_here = o1tables::loss_at(t, H);
    std::printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
                "font-family=\"sans-serif\" font-size=\"12\">\n",
                width, height, width, height);
    std::printf("<rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\" fill=\"white\"/>\n", width, height);
    text(left, 24, "start", "density exp(H x - H) at H = " + exact(H) + " from " + name, " font-size=\"15\"");
    text(left, 44, "start",
         "against the envelope of histogram " + std::to_string(k) + " (H = " +
             exact(t.H_histogram[static_cast<std::size_t>(k)]) + ", " + std::to_string(t.Nd_poi) +
             " bins): loss " + printed("%.3f", loss_here) + " %",
         " font-size=\"13\"");
    frame(x1, y1, zoomed ? "x (zoomed: further left the density is below 1e-5 of its top)" : "x",
          y1.log ? "density (logarithmic scale)" : "density");
    clipped_polyline(envelope, x1, y1, "stroke=\"#1f5fbf\" stroke-width=\"1.5\"");
    clipped_polyline(bound, x1, y1, "stroke=\"#2a9d3a\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
    clipped_polyline(curve, x1, y1, "stroke=\"#c0392b\" stroke-width=\"1.5\"");
    // The legend, above the frame where no line can reach it.
    std::printf("<text x=\"%s\" y=\"%s\" text-anchor=\"end\"><tspan fill=\"#1f5fbf\">envelope</tspan>"
                "<tspan dx=\"14\" fill=\"#c0392b\">density</tspan><tspan dx=\"14\" fill=\"#2a9d3a\">lower bound "
                "(squeeze)</tspan>"
                "</text>\n",
                coord(right).c_str(), coord(top1 - 8).c_str());

    text(left, top2 - 30, "start",
         "loss (%) that a sampler sees across [" + exact(t.H0) + ", " + exact(t.H_max) + "[",
         " font-size=\"15\"");
    frame(x2, y2, x2.log ? "H (logarithmic scale)" : "H", "");
    clipped_polyline(loss, x2, y2, "stroke=\"#1f5fbf\" stroke-width=\"1\"");
    // The loss asked for, and H.
    double py = y2.at(t.loss_percent);
    std::printf("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#7a7a7a\" stroke-dasharray=\"6 3\"/>\n",
                coord(left).c_str(), coord(py).c_str(), coord(right).c_str(), coord(py).c_str());
    text(left + 6, py - 4, "start", "asked: " + printed("%g", t.loss_percent) + " %", halo_fill_grey);
    double px = std::clamp(x2.at(H), left, right);
    std::printf("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#c0392b\" stroke-width=\"1.5\" "
                "stroke-dasharray=\"3 3\"/>\n",
                coord(px).c_str(), coord(bottom2).c_str(), coord(px).c_str(), coord(top2).c_str());
    std::printf("<path d=\"M %s %s l -5 -9 l 10 0 z\" fill=\"#c0392b\"/>\n", coord(px).c_str(), coord(top2).c_str());
    bool label_left = px > (left + right) / 2;
    text(label_left ? px - 8 : px + 8, top2 - 4, label_left ? "end" : "start",
         "H = " + exact(H) + ": " + printed("%.3f", loss_here) + " %", halo_fill_red);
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
