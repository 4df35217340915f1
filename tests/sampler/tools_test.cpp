// o1check, o1plot and the heat-bath example, run as a user runs them.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>

namespace {

struct scratch {
    std::string dir = make_scratch();
    ~scratch() { remove_scratch(dir); }
};

std::string with_line(const std::string &text, std::size_t index, const std::string &line)
{
    std::vector<std::string> l = split_lines(text);
    l[index] = line;
    std::string s;
    for (const std::string &x : l)
        s += x + "\n";
    return s;
}

// The small file without the pair of index 3, its sizes set to match.
std::string missing_entry()
{
    std::vector<std::string> l = split_lines(small_text());
    l.erase(l.begin() + 28);
    l[24] = "4";
    l[6] = "#define N_H_max                 9    // real H -> (int) -> value of H of histogram ";
    l[9] = "PARAMETER(Nd_poi=7,N_hist=4,N_O_m=9)";
    std::string s;
    for (const std::string &x : l)
        s += x + "\n";
    return s;
}

TEST(O1check, PassesOnTheProgramsOwnOutputsWithItsFigures)
{
    scratch s;
    program_run r = run_tool_in(s.dir, O1CHECK_EXE, "O1.res", small_text());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The worst loss: histogram 2 (area 7 x 0.16049362208483522) serving H
    // up to 1.6, where the integral is (1 - exp(-3.2)) / 1.6 = 0.59952:
    // 1.1234554 / 0.59952 - 1 = 87.39 %, an acceptance of 1 / 1.8739.
    EXPECT_EQ(r.out, "O1.res: the layout, the lookup code, the map and every envelope hold\n"
                     "H from 0.000000 to below 2.000000 in 1 H range, 5 lookup indices with one map pair each\n"
                     "5 histograms of 7 bins, 4 of them serve H; every envelope covers the density at every H it "
                     "serves\n"
                     "loss at the field values of the serving histograms: 0.100000% to 23.123000%\n"
                     "loss that a sampler sees over a sweep of 44 values of H: mean 36.154506%, worst 87.391341% at "
                     "H=1.5999999999999999 (histogram 2)\n"
                     "lowest acceptance of a draw: 0.533643\n");
    EXPECT_EQ(r.err, "");

    for (const std::string *text : {&default_text(), &raised_text(), &skipping_text()}) {
        program_run big = run_tool_in(s.dir, O1CHECK_EXE, "O1.res", *text);
        EXPECT_EQ(big.status, 0) << big.out;
        EXPECT_NE(big.out.find("every envelope hold\n"), std::string::npos) << big.out;
    }
}

// One line per fault, and the exit status 1.
TEST(O1check, ListsEveryFaultOfADamagedCopy)
{
    scratch s;
    struct {
        const char *what;
        std::string text;
        const char *out;
    } cases[] = {
        {"a height below the density", with_line(small_text(), 49, "2 0.800000 7 -43.866928 8.0e-02"),
         // 0.08 / (1 - 0.4793185264100262) against exp(-1.4793185264100262 * 0.8).
         "O1.res:50: height below the density: bin 0 [-1, -0.4793185264100262] of histogram 2 has the height "
         "0.15364479832251221, the density at H=0.80000000000000004 reaches 0.30621897721991614\n"},
        // x[3] of histogram 1 set to its x[4]: x[4] is then not above x[3].
        {"edges out of order", with_line(small_text(), 44, "3.1931180925949504e-01"),
         "O1.res:46: edges out of order: x[4] = 0.31931180925949504 of histogram 1 is not above x[3] = "
         "0.31931180925949504\n"},
        {"a pair twice, so another missing", with_line(small_text(), 28, "2 2"),
         "O1.res:29: a second map pair for the lookup index 2 (the first is on line 28)\n"
         "O1.res:29: missing map entry: no pair for the lookup index 3 (H from 1.2000000000000002 to "
         "1.6000000000000001)\n"},
        {"a missing map entry", missing_entry(),
         "O1.res:29: missing map entry: no pair for the lookup index 3 (H from 1.2000000000000002 to "
         "1.6000000000000001)\n"},
        {"truncated", small_text().substr(0, 1000),
         "O1.res:35: the last line has no line end: the file is truncated\n"},
    };
    for (auto &c : cases) {
        program_run r = run_tool_in(s.dir, O1CHECK_EXE, "O1.res", c.text);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
    program_run missing = run_tool_in(s.dir, O1CHECK_EXE, "missing.res");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "o1check: cannot open missing.res: No such file or directory\n");
}

// The worst loss a sampler sees against --max-loss, or, without it, against
// the loss of the head line: a plain table whose sampler sees more than the
// head line's 10 %, a --tight one that keeps it, and the small table with
// the map pair of index 4 (H from 1.6 to 2) lowered from histogram 3 to
// histogram 0, the uniform envelope of H = 0.
TEST(O1check, HoldsTheWorstLossToMaxLossOrWarnsAboveTheHeadLine)
{
    scratch s;
    const std::string lowered = with_line(small_text(), 29, "4 0");
    const std::string plain_figures =
        "O1.res: the layout, the lookup code, the map and every envelope hold\n"
        "H from 0.000000 to below 200.000000 in 2 H ranges, 2520 lookup indices with one map pair each\n"
        "125 histograms of 104 bins, 124 of them serve H; every envelope covers the density at every H it serves\n"
        "loss at the field values of the serving histograms: 0.100000% to 10.123165%\n"
        // The top of histogram 114: H = 135 itself goes to histogram 115.
        "loss that a sampler sees over a sweep of 20284 values of H: mean 9.252037%, worst 18.918801% at "
        "H=134.99999999999997 (histogram 114)\n"
        "lowest acceptance of a draw: 0.840910\n";
    const std::string tight_figures =
        "O1.res: the layout, the lookup code, the map and every envelope hold\n"
        "H from 0.000000 to below 200.000000 in 2 H ranges, 5050 lookup indices with one map pair each\n"
        "102 histograms of 104 bins, 102 of them serve H; every envelope covers the density at every H it serves\n"
        "loss at the field values of the serving histograms: 0.000000% to 4.493526%\n"
        "loss that a sampler sees over a sweep of 40502 values of H: mean 7.042130%, worst 9.999676% at "
        "H=1.9199999999999997 (histogram 16)\n"
        "lowest acceptance of a draw: 0.909094\n";
    // Histogram 0 (area 0.286 / 7 bins: 2.002) at H just below 2, where the
    // integral is (1 - exp(-4)) / 2: 2.002 / 0.490842 - 1 = 307.87 %.
    const std::string lowered_figures =
        "O1.res: the layout, the lookup code, the map and every envelope hold\n"
        "H from 0.000000 to below 2.000000 in 1 H range, 5 lookup indices with one map pair each\n"
        "5 histograms of 7 bins, 3 of them serve H; every envelope covers the density at every H it serves\n"
        "loss at the field values of the serving histograms: 0.100000% to 12.612500%\n"
        "loss that a sampler sees over a sweep of 43 values of H: mean 84.914289%, worst 307.870407% at "
        "H=1.9999999999999998 (histogram 0)\n"
        "lowest acceptance of a draw: 0.245176\n";
    const std::string plain_warning = "warning: the worst loss 18.918801% is above the 10.000000% of the head line; a "
                                      "table made with o1tables --tight keeps that loss at every H\n";
    struct {
        const char *what;
        const std::string &text;
        const char *args;
        int status;
        std::string out;
    } cases[] = {
        {"plain", default_text(), "O1.res", 0, plain_figures + plain_warning},
        {"plain, above its worst", default_text(), "--max-loss 20 O1.res", 0, plain_figures},
        {"plain, below its worst", default_text(), "O1.res --max-loss=15", 1,
         plain_figures + "FAILED: the worst loss 18.918801% is above the 15% of --max-loss\n"},
        {"tight", result_text("0", "200", "10", "--tight"), "O1.res", 0, tight_figures},
        {"tight, at the head line's loss", result_text("0", "200", "10", "--tight"), "--max-loss 10 O1.res", 0,
         tight_figures},
        {"tight, below its worst", result_text("0", "200", "10", "--tight"), "--max-loss 9.99 O1.res", 1,
         tight_figures + "FAILED: the worst loss 9.999676% is above the 9.99% of --max-loss\n"},
        {"lowered", lowered, "O1.res", 0,
         lowered_figures + "warning: the worst loss 307.870407% is above the 100.000000% of the head line; a table "
                           "made with o1tables --tight keeps that loss at every H\n"},
        {"lowered, at the head line's loss", lowered, "--max-loss 100 O1.res", 1,
         lowered_figures + "FAILED: the worst loss 307.870407% is above the 100% of --max-loss\n"},
    };
    for (auto &c : cases) {
        program_run r = run_tool_in(s.dir, O1CHECK_EXE, c.args, c.text);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

// The version of a tool: its name with the package's, the copyright and
// the licence.
std::string version_of(const std::string &tool)
{
    return tool + " (o1tables) " O1TABLES_VERSION "\n"
                  "Copyright (c) the o1tables developers.\n"
                  "License MIT: free to use, copy, change and share, with no warranty;\n"
                  "the LICENSE file that comes with o1tables gives the terms.\n";
}

// --help, -h, --version and -V of a tool, anywhere on the line; the usage
// that ends every fault of its command line is the synopsis of its help.
std::string expect_help_and_version(const char *exe, const std::string &tool, const std::string &synopsis)
{
    scratch s;
    program_run help = run_tool_in(s.dir, exe, "--help");
    EXPECT_EQ(help.status, 0) << tool;
    EXPECT_EQ(help.err, "") << tool;
    EXPECT_EQ(help.out.rfind("Usage: " + synopsis + "\n\n", 0), 0u) << help.out;
    for (const char *line : {"\n  -h, --help ", "\n  -V, --version ", "\nExit status:\n", "\nReport bugs to "})
        EXPECT_NE(help.out.find(line), std::string::npos) << tool << ": " << line;
    for (const char *args : {"-h", "O1.res --help", "--he -x", "-- -h --help"}) {
        program_run r = run_tool_in(s.dir, exe, args);
        if (std::string(args).rfind("--", 0) == 0 && std::string(args)[2] == ' ')
            continue; // after --, --help is an operand
        EXPECT_EQ(r.status, 0) << tool << " " << args;
        EXPECT_EQ(r.out, help.out) << tool << " " << args;
    }
    for (const char *args : {"--version", "-V"}) {
        program_run r = run_tool_in(s.dir, exe, args);
        EXPECT_EQ(r.status, 0) << tool << " " << args;
        EXPECT_EQ(r.out, version_of(tool)) << tool << " " << args;
    }
    return "Usage: " + synopsis + "\n(" + tool + " --help tells more)\n";
}

TEST(O1check, AnswersHelpAndVersionAndRefusesAWrongCommandLine)
{
    scratch s;
    const std::string usage = expect_help_and_version(O1CHECK_EXE, "o1check", "o1check [--max-loss=P] O1.res");
    // Refused before any file is read: no O1.res is there.
    struct {
        const char *args;
        const char *what;
    } refusals[] = {
        {"", "no result file named"},
        {"a.res b.res", "more than one result file named"},
        {"--tight O1.res", "unknown option --tight"},
        {"-x O1.res", "unknown option -x"},
        {"--max-loss", "--max-loss needs a value"},
        {"--max-loss ten O1.res", "the loss of --max-loss must be a number, not \"ten\""},
        {"--max-loss=10% O1.res", "the loss of --max-loss must be a number, not \"10%\""},
        {"--max-loss=' 10' O1.res", "the loss of --max-loss must be a number, not \" 10\""},
        {"--max-loss nan O1.res", "the loss of --max-loss must be a finite number, not \"nan\""},
        {"--max-loss 1e999 O1.res", "the loss of --max-loss must be a finite number, not \"1e999\""},
        {"--max-loss -1 O1.res", "the loss of --max-loss must be at least 0, not -1"},
        {"--max-loss 5 --max 6 O1.res", "--max-loss is given twice"},
        {"--version=2", "--version takes no value"},
    };
    for (auto &c : refusals) {
        program_run r = run_tool_in(s.dir, O1CHECK_EXE, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, std::string("o1check: ") + c.what + "\n" + usage) << c.args;
    }
}

// An SVG picture read back: its elements in order, with their attributes
// and texts; a fault of the markup fails the test that reads it.
struct svg_element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // the text inside, tags left out
};

std::vector<svg_element> read_svg(const std::string &svg)
{
    std::vector<svg_element> elements;
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    std::vector<std::size_t> open; // indices of the elements not closed yet
    // By hand: the points of a polyline make attributes too long for
    // std::regex's recursion.
    std::size_t end_of_last = svg.find("?>") + 2;
    for (std::size_t start = svg.find('<', end_of_last); start != std::string::npos;
         start = svg.find('<', end_of_last)) {
        std::size_t close = svg.find('>', start);
        EXPECT_NE(close, std::string::npos) << "a tag without its end";
        if (close == std::string::npos)
            return elements;
        for (std::size_t i : open)
            elements[i].text += svg.substr(end_of_last, start - end_of_last);
        end_of_last = close + 1;
        std::string inside = svg.substr(start + 1, close - start - 1);
        bool closing = !inside.empty() && inside[0] == '/';
        bool empty = !inside.empty() && inside.back() == '/';
        std::string body = inside.substr(closing ? 1 : 0, inside.size() - (closing ? 1 : 0) - (empty ? 1 : 0));
        std::size_t name_end = std::min(body.find(' '), body.size());
        std::string name = body.substr(0, name_end);
        EXPECT_FALSE(name.empty()) << "<" << inside << ">";
        if (closing) {
            EXPECT_FALSE(open.empty()) << "</" << name << "> closes nothing";
            if (open.empty())
                return elements;
            EXPECT_EQ(elements[open.back()].name, name) << "</" << name << "> closes another element";
            open.pop_back();
            continue;
        }
        svg_element e;
        e.name = name;
        // name="value" pairs, separated by blanks.
        std::size_t at = name_end;
        while (at < body.size()) {
            while (at < body.size() && body[at] == ' ')
                at++;
            if (at >= body.size())
                break;
            std::size_t equals = body.find("=\"", at);
            std::size_t value_end = equals == std::string::npos ? equals : body.find('"', equals + 2);
            EXPECT_NE(value_end, std::string::npos) << "a broken attribute in <" << inside.substr(0, 200) << ">";
            if (value_end == std::string::npos)
                return elements;
            e.attributes[body.substr(at, equals - at)] = body.substr(equals + 2, value_end - equals - 2);
            at = value_end + 1;
        }
        elements.push_back(e);
        if (!empty)
            open.push_back(elements.size() - 1);
    }
    EXPECT_TRUE(open.empty()) << "elements left open";
    EXPECT_EQ(svg.substr(end_of_last), "\n");
    EXPECT_EQ(elements.empty() ? "" : elements[0].name, "svg");
    return elements;
}

std::vector<double> numbers_of(const std::string &s)
{
    std::vector<double> v;
    std::string word;
    for (char c : s + " ") {
        if (c == ' ' || c == ',') {
            if (!word.empty() && word != "M" && word != "l" && word != "z")
                v.push_back(std::stod(word));
            word.clear();
        } else {
            word += c;
        }
    }
    return v;
}

struct frame_box {
    double x0, y0, x1, y1;
    bool holds(double x, double y) const
    {
        return x >= x0 - 0.01 && x <= x1 + 0.01 && y >= y0 - 0.01 && y <= y1 + 0.01;
    }
};

// Whether the tick labels of one axis are round: on a linear axis, equal
// steps of 1, 2 or 5 times a power of ten, each label a whole multiple of
// the step; on a logarithmic axis, 1, 2 or 5 times a power of ten.
::testing::AssertionResult round_ticks(const std::vector<std::string> &labels, bool log)
{
    auto round_mantissa = [](double v) {
        double e = std::floor(std::log10(std::fabs(v)) + 1e-12);
        double m = std::fabs(v) / std::pow(10.0, e);
        return std::fabs(m - 1) < 1e-9 || std::fabs(m - 2) < 1e-9 || std::fabs(m - 5) < 1e-9 ||
               std::fabs(m - 10) < 1e-9;
    };
    if (labels.size() < 3)
        return ::testing::AssertionFailure() << labels.size() << " tick labels";
    std::vector<double> v;
    for (const std::string &l : labels)
        v.push_back(std::stod(l));
    if (log) {
        for (std::size_t i = 0; i < v.size(); i++)
            if (!(v[i] > 0) || !round_mantissa(v[i]) || (i > 0 && !(v[i] > v[i - 1])))
                return ::testing::AssertionFailure() << "log tick " << labels[i];
        return ::testing::AssertionSuccess();
    }
    double step = v[1] - v[0];
    if (!(step > 0) || !round_mantissa(step))
        return ::testing::AssertionFailure() << "step " << step << " from " << labels[0] << " to " << labels[1];
    for (std::size_t i = 0; i < v.size(); i++) {
        double k = v[i] / step;
        if (std::fabs(k - std::round(k)) > 1e-6 || (i > 0 && std::fabs(v[i] - v[i - 1] - step) > 1e-9 * step * 1e3))
            return ::testing::AssertionFailure() << "tick " << labels[i] << " against the step " << step;
    }
    return ::testing::AssertionSuccess();
}

// The picture of a table at one H, read back and held to what a reader
// needs: well-formed SVG, every coordinate finite and inside the picture,
// every line inside its panel and none drawn along the bottom of the density
// panel (a value below the axis is cut at it), round tick labels, texts that
// fit the width, the loss asked for and H labelled.
void expect_readable_picture(const std::string &what, const std::string &svg, bool zoomed, bool log_density,
                             bool log_H)
{
    SCOPED_TRACE(what);
    std::vector<svg_element> e = read_svg(svg);
    ASSERT_FALSE(e.empty());
    const double width = std::stod(e[0].attributes["width"]);
    const double height = std::stod(e[0].attributes["height"]);
    std::vector<frame_box> frames;
    std::map<std::string, std::vector<std::string>> ticks;
    bool asked = false, marker = false;
    std::size_t polylines = 0;
    for (svg_element &x : e) {
        for (const char *name : {"x", "y", "x1", "y1", "x2", "y2", "width", "height", "points", "d", "dx"}) {
            if (!x.attributes.count(name))
                continue;
            std::vector<double> v = numbers_of(x.attributes[name]);
            ASSERT_FALSE(v.empty()) << x.name << " " << name;
            for (std::size_t i = 0; i < v.size(); i++) {
                ASSERT_TRUE(std::isfinite(v[i])) << x.name << " " << name << "=" << x.attributes[name];
                bool is_x = std::string(name) == "points" ? i % 2 == 0 : name[0] == 'x' || name[0] == 'w';
                if (std::string(name) != "d" && std::string(name) != "dx") {
                    EXPECT_TRUE(v[i] >= 0 && v[i] <= (is_x ? width : height))
                        << x.name << " " << name << "=" << x.attributes[name];
                }
            }
        }
        if (x.name == "rect" && x.attributes["stroke"] == "black") {
            double x0 = std::stod(x.attributes["x"]), y0 = std::stod(x.attributes["y"]);
            frames.push_back({x0, y0, x0 + std::stod(x.attributes["width"]), y0 + std::stod(x.attributes["height"])});
        }
        if (x.name == "polyline") {
            polylines++;
            ASSERT_FALSE(frames.empty());
            const frame_box &f = frames.back();
            std::vector<double> p = numbers_of(x.attributes["points"]);
            for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
                ASSERT_TRUE(f.holds(p[i], p[i + 1])) << p[i] << "," << p[i + 1] << " outside its panel";
                if (frames.size() == 1 && i + 3 < p.size()) {
                    ASSERT_FALSE(std::fabs(p[i + 1] - f.y1) < 0.01 && std::fabs(p[i + 3] - f.y1) < 0.01)
                        << "a line along the bottom of the density panel at x " << p[i] << " to " << p[i + 2];
                }
            }
        }
        if (x.name == "text") {
            std::string c = x.attributes["class"];
            if (!c.empty())
                ticks[std::to_string(frames.size()) + " " + c].push_back(x.text);
            // At most 0.6 of the font size per character, as sans-serif fonts go.
            double size = x.attributes.count("font-size") ? std::stod(x.attributes["font-size"]) : 12.0;
            double w = 0.6 * size * static_cast<double>(x.text.size());
            double at = std::stod(x.attributes["x"]);
            std::string anchor = x.attributes["text-anchor"];
            double from = anchor == "end" ? at - w : anchor == "middle" ? at - w / 2 : at;
            EXPECT_TRUE(from >= 0 && from + w <= width) << "the text \"" << x.text << "\" does not fit";
            asked = asked || x.text.rfind("asked: ", 0) == 0;
            marker = marker || x.text.rfind("H = ", 0) == 0;
        }
    }
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_GE(polylines, 4u); // the envelope, its lower bound, the density and the loss
    EXPECT_TRUE(asked) << "no label of the loss asked for";
    EXPECT_TRUE(marker) << "no label of H";
    ASSERT_EQ(ticks.size(), 4u);
    for (auto &[axis, labels] : ticks)
        EXPECT_TRUE(round_ticks(labels, axis.find("log") != std::string::npos)) << axis;
    EXPECT_EQ(ticks.count("1 tick-y log"), log_density ? 1u : 0u);
    EXPECT_EQ(ticks.count("2 tick-x log"), log_H ? 1u : 0u);
    // Zoomed: the x axis starts right of -1.
    const std::vector<std::string> &x_ticks = ticks["1 tick-x"];
    ASSERT_FALSE(x_ticks.empty());
    EXPECT_EQ(std::stod(x_ticks.front()) > -1.0, zoomed) << x_ticks.front();
}

TEST(O1plot, DrawsAReadablePictureOfTheEnvelopeAndTheLoss)
{
    scratch s;
    struct {
        const std::string &text;
        const char *H;
        bool zoomed, log_density, log_H;
    } cases[] = {
        {default_text(), "0", false, false, true},      {default_text(), "1.2", false, false, true},
        {default_text(), "3", false, true, true},       {default_text(), "137.5", true, true, true},
        {default_text(), "199.99", true, true, true},   {small_text(), "0", false, false, false},
        {small_text(), "1.7", false, false, false},     {tight_600_text(), "580", true, true, true},
        {result_text("0", "200", "10", "--tight"), "135", true, true, true},
        // The least double above 0, which the x axis of the loss cannot
        // reach on its logarithmic scale: the marker stays at its left end.
        {default_text(), "5e-324", false, false, true},
    };
    for (auto &c : cases) {
        program_run r = run_tool_in(s.dir, O1PLOT_EXE, std::string("O1.res ") + c.H, c.text);
        ASSERT_EQ(r.status, 0) << c.H << r.err;
        EXPECT_EQ(r.err, "");
        expect_readable_picture(std::string("H=") + c.H, r.out, c.zoomed, c.log_density, c.log_H);
    }
    program_run r = run_tool_in(s.dir, O1PLOT_EXE, "O1.res 137.5", default_text());
    EXPECT_NE(r.out.find(">against the envelope of histogram 115 (H = 135, 104 bins): loss 12.149 %</text>"),
              std::string::npos)
        << r.out.substr(0, 1200);
    EXPECT_NE(r.out.find(">H = 137.5: 12.149 %</text>"), std::string::npos);
    EXPECT_NE(r.out.find(">asked: 10 %</text>"), std::string::npos);
    // The lower bound is said to hold for all that the histogram serves.
    EXPECT_NE(r.out.find(">lower bound: the least density over all H in [135, 140[ that histogram 115 serves</text>"),
              std::string::npos);
    EXPECT_EQ(r.out.find("saw teeth"), std::string::npos) << "124 teeth are drawn as they are";
}

// On a 1 % table the 607 saw teeth of the loss are denser than the pixels:
// one line joins their tops (each histogram's worst loss) and a lighter one
// their feet, each running left to right with a point per pixel column, and
// the line under the panel says so.
TEST(O1plot, DrawsDenseSawTeethAsTheWorstAndTheLeastOfEachPixel)
{
    scratch s;
    program_run r = run_tool_in(s.dir, O1PLOT_EXE, "O1.res 5", result_text("0", "10", "1"));
    ASSERT_EQ(r.status, 0) << r.err;
    expect_readable_picture("1 %", r.out, false, true, true);
    EXPECT_NE(r.out.find(">607 saw teeth: the line joins their tops (each histogram's worst loss), the lighter one "
                         "their feet</text>"),
              std::string::npos);
    std::vector<svg_element> e = read_svg(r.out);
    int frames = 0;
    std::vector<std::vector<double>> loss_lines;
    for (svg_element &x : e) {
        if (x.name == "rect" && x.attributes["stroke"] == "black")
            frames++;
        if (frames == 2 && x.name == "polyline")
            loss_lines.push_back(numbers_of(x.attributes["points"]));
    }
    ASSERT_EQ(loss_lines.size(), 2u);
    for (const std::vector<double> &p : loss_lines) {
        // Points at most one per pixel column of the 665 of the panel.
        EXPECT_GT(p.size() / 2, 100u);
        EXPECT_LE(p.size() / 2, 666u);
        for (std::size_t i = 2; i < p.size(); i += 2)
            ASSERT_GE(p[i], p[i - 2]) << "the loss runs back at x = " << p[i];
    }
}

TEST(O1plot, RefusesWhatItCannotDraw)
{
    scratch s;
    program_run outside = run_tool_in(s.dir, O1PLOT_EXE, "O1.res 200", default_text());
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.out, "");
    EXPECT_EQ(outside.err, "o1plot: H = 200 is outside the table, which serves H in [0, 200[\n");
    program_run damaged = run_tool_in(s.dir, O1PLOT_EXE, "O1.res 1", with_line(small_text(), 28, "2 2"));
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, "");
    EXPECT_EQ(damaged.err.rfind("O1.res:29: a second map pair", 0), 0u) << damaged.err;
    EXPECT_EQ(damaged.err.substr(damaged.err.find('\n', damaged.err.size() - 45)),
              "\no1plot: the table is damaged: no picture\n")
        << damaged.err;

    const std::string usage = expect_help_and_version(O1PLOT_EXE, "o1plot", "o1plot O1.res H > picture.svg");
    struct {
        const char *args;
        const char *what;
    } refusals[] = {
        {"O1.res ten", "H must be a number, not \"ten\""},
        {"O1.res 1e999", "H must be a finite number, not \"1e999\""},
        {"O1.res '1 '", "H must be a number, not \"1 \""},
        {"O1.res", "a result file and a value of H are needed"},
        {"O1.res 1 2", "too many words: a result file and a value of H"},
        {"--log O1.res 1", "unknown option --log"},
        {"O1.res -1", "unknown option -1"},
    };
    for (auto &c : refusals) {
        program_run r = run_tool_in(s.dir, O1PLOT_EXE, c.args, default_text());
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, std::string("o1plot: ") + c.what + "\n" + usage) << c.args;
    }
    // After --, a word that starts with a dash is an operand.
    program_run negative = run_tool_in(s.dir, O1PLOT_EXE, "-- O1.res -1", default_text());
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(negative.err, "o1plot: H = -1 is outside the table, which serves H in [0, 200[\n");
}

// The tools read the file as a stream: input without end is refused at its
// first line (a tool that read it whole first would never get there), and
// a file that cannot be read is a message and status 1.
TEST(ToolsInput, EndlessOrUnreadableInputEndsWithAMessage)
{
    scratch s;
    ASSERT_EQ(std::system(("mkdir '" + s.dir + "/tables'").c_str()), 0);
    const std::string endless = "/dev/zero:1: the line is longer than 4096 characters, where the title should stand\n";
    auto directory = [](const char *tool) { return std::string(tool) + ": tables is a directory, not a result file\n"; };
    struct {
        const char *exe;
        const char *args;
        std::string out, err;
    } cases[] = {
        {O1CHECK_EXE, "/dev/zero", endless, ""},
        {O1PLOT_EXE, "/dev/zero 1", "", endless + "o1plot: the table is damaged: no picture\n"},
        {O1CHECK_EXE, "tables", "", directory("o1check")},
        {O1PLOT_EXE, "tables 1", "", directory("o1plot")},
    };
    for (const auto &c : cases) {
        program_run r = run_tool_in(s.dir, c.exe, c.args);
        EXPECT_EQ(r.status, 1) << c.exe << " " << c.args;
        EXPECT_EQ(r.out, c.out) << c.exe << " " << c.args;
        EXPECT_EQ(r.err, c.err) << c.exe << " " << c.args;
    }
}

// sampler_losses on the small table, whose worst field value is the top of
// histogram 2; its arguments.
TEST(SamplerLosses, MeasuresTheSmallTableAndRefusesWrongArguments)
{
    scratch s;
    program_run r = run_tool_in(s.dir, SAMPLER_LOSSES_EXE, "O1.res 20000", small_text());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "plan: H0=0 H_max=2 loss=100%, 5 histograms of 7 bins, 5 map entries\n"
                     "field values probed: 10\n"
                     "largest loss seen: 87.391% at H=1.6\n"
                     "probed field values above the plan's loss: 0\n"
                     "probed field values served by a histogram above them: 0\n"
                     "probed field values without a histogram: 0\n"
                     "sampler at H=1.6: 10733 of 20000 draws accepted, loss 86.341%\n");
    program_run by_default = run_tool_in(s.dir, SAMPLER_LOSSES_EXE, "");
    EXPECT_EQ(by_default.status, 0) << by_default.err;
    EXPECT_EQ(by_default.out.substr(0, by_default.out.find("sampler at")), r.out.substr(0, r.out.find("sampler at")));
    EXPECT_NE(by_default.out.find(" of 1000000 draws accepted"), std::string::npos) << by_default.out;

    const std::string usage =
        expect_help_and_version(SAMPLER_LOSSES_EXE, "sampler_losses", "sampler_losses [O1.res [draws]]");
    for (const char *draws : {"abc", "0", "-5", "1e20", "1.5", "' 7'", "100000000001"}) {
        program_run refused = run_tool_in(s.dir, SAMPLER_LOSSES_EXE, std::string("-- O1.res ") + draws);
        std::string word = draws[0] == '\'' ? std::string(draws).substr(1, std::string(draws).size() - 2) : draws;
        EXPECT_EQ(refused.status, 2) << draws;
        EXPECT_EQ(refused.out, "") << draws;
        EXPECT_EQ(refused.err, "sampler_losses: the draws must be a whole number from 1 to 100000000000, not \"" +
                                   word + "\"\n" + usage)
            << draws;
    }
    program_run more = run_tool_in(s.dir, SAMPLER_LOSSES_EXE, "O1.res 10 more");
    EXPECT_EQ(more.status, 2);
    EXPECT_EQ(more.err, "sampler_losses: too many words: a result file and a number of draws\n" + usage);
    program_run missing = run_tool_in(s.dir, SAMPLER_LOSSES_EXE, "none.res");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("sampler_losses: none.res: ", 0), 0u) << missing.err;
}

} // namespace
