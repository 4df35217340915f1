// Reading a result file line by line and checking everything that a draw
// relies on: the layout, the lookup code, the map, the envelopes and their
// cover of the density for every H they serve.
#include "o1tables/sampler.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace o1tables {

namespace {

// The capacities of the program that writes the files.
const int max_ranges = 99;
const int max_bins = 100001;
const int max_histograms = 100000;
const int max_map_size = 100000;
// A first or last edge this close to -1 or 1 counts as the interval's end.
const double edge_tolerance = 1e-12;
// A histogram this little above the field values it serves still counts as
// at them (the cover of the density there is checked on its own).
const double field_tolerance = 1e-9;
// The envelope's area over the integral, from the area and from the loss of
// the record, agree to this.
const double area_tolerance = 1e-3;
// The least share of proposals accepted at any H.
const double min_acceptance = 1e-3;

// Ends the reading: the layout is broken at a place after which nothing can
// be read; the fault has been recorded.
struct layout_broken {};

struct reader {
    std::vector<std::string_view> lines;
    std::size_t next = 0; // the index of the next line; its number is next + 1
    std::vector<table_fault> *faults = nullptr;
    int max_faults = 0;
    int dropped = 0;
};

std::string show(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string show6(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

void fault(reader &r, int line, const std::string &message)
{
    if (static_cast<int>(r.faults->size()) < r.max_faults)
        r.faults->push_back(table_fault{line, message});
    else
        r.dropped++;
}

[[noreturn]] void broken(reader &r, int line, const std::string &message)
{
    fault(r, line, message);
    throw layout_broken{};
}

std::string_view trim_right(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A pattern as a reader would want to see it in a message.
std::string readable(std::string_view pattern)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            char c = pattern[++i];
            out += c == 'd' ? "<integer>" : c == 'f' ? "<number>" : std::string(1, c);
        } else if (pattern[i] == '\t') {
            out += "\\t";
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string quoted(std::string_view s)
{
    std::string out = "\"";
    std::size_t n = 0;
    for (char c : s) {
        if (++n > 60) {
            out += "...";
            break;
        }
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (u < 32 || u >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Matches a line against a pattern of literal text, "%d" (an integer),
// "%f" (a finite real in any notation) and "%%"; trailing blanks of both are
// ignored.  The numbers go to `values` in order.
bool match(std::string_view line, std::string_view pattern, std::vector<double> &values)
{
    values.clear();
    line = trim_right(line);
    pattern = trim_right(pattern);
    const char *p = line.data();
    const char *end = line.data() + line.size();
    for (std::size_t i = 0; i < pattern.size(); i++) {
        char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] != '%') {
            char kind = pattern[++i];
            if (kind == 'd') {
                int v = 0;
                auto res = std::from_chars(p, end, v);
                if (res.ec != std::errc() || res.ptr == p)
                    return false;
                values.push_back(v);
                p = res.ptr;
            } else {
                double v = 0;
                auto res = std::from_chars(p, end, v, std::chars_format::general);
                if (res.ec != std::errc() || res.ptr == p || !std::isfinite(v))
                    return false;
                values.push_back(v);
                p = res.ptr;
            }
            continue;
        }
        if (c == '%')
            i++; // "%%" stands for one percent sign
        if (p == end || *p != c)
            return false;
        p++;
    }
    return p == end;
}

// The next line; the end of the file here is fatal for the reading.
std::string_view take(reader &r, const std::string &what)
{
    if (r.next >= r.lines.size())
        broken(r, static_cast<int>(r.lines.size()) + 1, "the file ends here, before " + what + ": it is truncated");
    return r.lines[r.next++];
}

int line_number(const reader &r)
{
    return static_cast<int>(r.next);
}

// The next line, which must match `pattern`.
void expect(reader &r, const std::string &what, std::string_view pattern, std::vector<double> &values)
{
    std::string_view line = take(r, what);
    if (!match(line, pattern, values))
        broken(r, line_number(r),
               "expected " + what + " \"" + readable(trim_right(pattern)) + "\", found " + quoted(line));
}

void expect_text(reader &r, const std::string &what, std::string_view text)
{
    std::vector<double> none;
    expect(r, what, text, none);
}

double density(double H, double x)
{
    return std::exp((x - 1.0) * H);
}

double exact_integral(double H)
{
    return density_integral(H);
}

// The smallest H >= 0 whose quotient H / step reaches q, so that (int)(H / step)
// is q or more.
double first_reaching(int q, double step)
{
    if (q <= 0)
        return 0.0;
    const double inf = std::numeric_limits<double>::infinity();
    double c = q * step;
    for (int it = 0; it < 64 && c / step < q; it++)
        c = std::nextafter(c, inf);
    for (int it = 0; it < 64; it++) {
        double p = std::nextafter(c, 0.0);
        if (p / step >= q)
            c = p;
        else
            break;
    }
    return c;
}

struct map_pair {
    int index;
    int histogram;
    int line;
};

struct layout {
    table t;
    int define_N_histogram = 0;
    int param_Nd_poi = 0, param_N_hist = 0, param_N_O_m = 0;
    std::vector<int> range_lines; // the line of each range's C code
    int else_line = 0;
    double else_H_max = 0;
    int map_size_line = 0;
    std::vector<map_pair> pairs;
    int count_line = 0;
    std::vector<int> record_lines;
    std::vector<char> edges_ordered;
};

void read_head(reader &r, layout &L)
{
    table &t = L.t;
    std::vector<double> v;
    expect(r, "the title", "-> O(1) with H0=%f -> H_max=%f and loss=%f%%", v);
    t.H0 = v[0];
    t.H_max = v[1];
    t.loss_percent = v[2];
    expect_text(r, "a line of dashes", "------------------------------------------------------");
    expect_text(r, "the heading", "----> 1. copy these lines (do not remove!) -----------------");
    expect_text(r, "the heading", "--> a. in C: at the beginning of the main program ");
    expect(r, "the number of bins", "#define Nd_poi                   %d    // nb of points of each histogram", v);
    t.Nd_poi = static_cast<int>(v[0]);
    if (t.Nd_poi < 1 || t.Nd_poi > max_bins)
        broken(r, line_number(r), "Nd_poi " + std::to_string(t.Nd_poi) + " is not in 1 .. 100001");
    expect(r, "the number of histograms", "#define N_histogram              %d    // nb of histograms", v);
    L.define_N_histogram = static_cast<int>(v[0]);
    expect(r, "the map size", "#define N_H_max                 %d    // real H -> (int) -> value of H of histogram ",
           v);
    t.N_H_max = static_cast<int>(v[0]);
    expect_text(r, "a dash", "-");
    expect_text(r, "the heading", "--> b. in FORTRAN: replace everywhere  ");
    expect(r, "the FORTRAN sizes", "PARAMETER(Nd_poi=%d,N_hist=%d,N_O_m=%d)", v);
    L.param_Nd_poi = static_cast<int>(v[0]);
    L.param_N_hist = static_cast<int>(v[1]);
    L.param_N_O_m = static_cast<int>(v[2]);
    expect_text(r, "a dash", "-");
}

void read_lookup_code(reader &r, layout &L)
{
    table &t = L.t;
    std::vector<double> v;
    expect_text(r, "the heading", "----> 2. copy these lines at the beginning of the subroutine FA_O1 --");
    expect_text(r, "the heading", "--> a. In C ");
    const char *first = "if(h<%f ) j=%d+(int)(h/%f);";
    const char *later = "else if(h<%f ) j=%d+(int)(h/%f);";
    const char *refuse = "else {printf(\"H must be < %f\\n\"); exit(-1);}";
    std::string_view line = take(r, "the lookup code in C");
    if (!match(line, first, v))
        broken(r, line_number(r),
               std::string("expected the first line of the lookup code \"") + readable(first) + "\", found " +
                   quoted(line));
    for (;;) {
        t.ranges.push_back(lookup_range{v[0], static_cast<int>(v[1]), v[2]});
        L.range_lines.push_back(line_number(r));
        line = take(r, "the end of the lookup code in C");
        if (match(line, refuse, v))
            break;
        if (!match(line, later, v))
            broken(r, line_number(r),
                   std::string("expected a line of the lookup code \"") + readable(later) + "\" or its end \"" +
                       readable(refuse) + "\", found " + quoted(line));
        if (static_cast<int>(t.ranges.size()) >= max_ranges)
            broken(r, line_number(r), "the lookup code has more than 99 H ranges");
    }
    L.else_line = line_number(r);
    L.else_H_max = v[0];

    expect_text(r, "a dash", "-");
    expect_text(r, "the heading", "--> b. In FORTRAN ");
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        expect(r, "a line of the lookup code in FORTRAN", j == 0 ? "IF(h.LT.%f ) THEN " : "ELSE IF(h.LT.%f ) THEN ", v);
        if (v[0] != t.ranges[j].bound)
            fault(r, line_number(r),
                  "the FORTRAN bound " + show6(v[0]) + " differs from the C bound " + show6(t.ranges[j].bound));
        expect(r, "a line of the lookup code in FORTRAN", "\t j=%d+int(h/%f)", v);
        if (static_cast<int>(v[0]) != t.ranges[j].cst || v[1] != t.ranges[j].step)
            fault(r, line_number(r),
                  "the FORTRAN offset and step differ from those of the C line " + std::to_string(L.range_lines[j]));
    }
    expect_text(r, "the end of the FORTRAN code", "ELSE ");
    expect(r, "the end of the FORTRAN code", "\tWRITE(6,*) \"H must be < %f\"", v);
    if (v[0] != L.else_H_max)
        fault(r, line_number(r),
              "the FORTRAN code refuses H from " + show6(v[0]) + ", the C code from " + show6(L.else_H_max));
    expect_text(r, "the end of the FORTRAN code", "\tSTOP");
    expect_text(r, "the end of the FORTRAN code", "ENDIF");
    expect_text(r, "the end-of-copy line", "$------------------- end copy ------------------------");
}

void read_map(reader &r, layout &L)
{
    std::vector<double> v;
    expect(r, "the number of map pairs", "%d", v);
    L.map_size_line = line_number(r);
    int size = static_cast<int>(v[0]);
    if (size < 0 || size > max_map_size)
        broken(r, line_number(r), "the map size " + std::to_string(size) + " is not in 0 .. 100000");
    L.t.map_size = size;
    L.pairs.reserve(std::min<std::size_t>(static_cast<std::size_t>(size), r.lines.size() - r.next));
    for (int e = 0; e < size; e++) {
        expect(r,
               "map pair " + std::to_string(e + 1) + " of " + std::to_string(size) + ", a lookup index and a histogram",
               "%d %d", v);
        L.pairs.push_back(map_pair{static_cast<int>(v[0]), static_cast<int>(v[1]), line_number(r)});
    }
}

void read_histograms(reader &r, layout &L)
{
    table &t = L.t;
    std::vector<double> v;
    expect(r, "the number of the last histogram", "%d", v);
    L.count_line = line_number(r);
    t.N_histogram = static_cast<int>(v[0]);
    if (t.N_histogram < 0 || t.N_histogram >= max_histograms)
        broken(r, line_number(r),
               "the last histogram number " + std::to_string(t.N_histogram) + " is not in 0 .. 99999");
    if (t.N_histogram != L.define_N_histogram)
        fault(r, line_number(r),
              "the last histogram is " + std::to_string(t.N_histogram) + ", line 6 says " +
                  std::to_string(L.define_N_histogram));

    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    const std::size_t histograms = static_cast<std::size_t>(t.N_histogram) + 1;
    // Room only for what the remaining lines can hold.
    std::size_t room = std::min(histograms, (r.lines.size() - r.next) / (n + 2) + 1);
    t.H_histogram.reserve(room);
    t.edges.reserve(room * (n + 1));
    for (std::size_t k = 0; k < histograms; k++) {
        std::string what = "the record of histogram " + std::to_string(k);
        expect(r, what, "%d %f %d %f %f", v);
        int line = line_number(r);
        L.record_lines.push_back(line);
        if (static_cast<long long>(v[0]) != static_cast<long long>(k))
            fault(r, line, "the record is numbered " + show(v[0]) + ", expected " + std::to_string(k));
        if (static_cast<int>(v[2]) != t.Nd_poi)
            broken(r, line, "the record gives " + show(v[2]) + " bins, line 5 gives " + std::to_string(t.Nd_poi));
        double H = v[1];
        double a = v[4];
        if (!(a > 0.0))
            fault(r, line, "the bin area " + show(a) + " is not positive");
        t.H_histogram.push_back(H);
        t.loss.push_back(v[3]);
        t.area.push_back(a);

        bool ordered = true;
        for (std::size_t i = 0; i <= n; i++) {
            expect(r, "edge x[" + std::to_string(i) + "] of histogram " + std::to_string(k), "%f", v);
            double x = v[0];
            if (i == 0 && std::fabs(x + 1.0) > edge_tolerance) {
                fault(r, line_number(r),
                      "the first edge of histogram " + std::to_string(k) + " is " + show(x) + ", not -1");
                ordered = false;
            }
            if (i == n && std::fabs(x - 1.0) > edge_tolerance) {
                fault(r, line_number(r),
                      "the last edge of histogram " + std::to_string(k) + " is " + show(x) + ", not 1");
                ordered = false;
            }
            if (i > 0 && !(x > t.edges.back())) {
                fault(r, line_number(r),
                      "edges out of order: x[" + std::to_string(i) + "] = " + show(x) + " of histogram " +
                          std::to_string(k) + " is not above x[" + std::to_string(i - 1) +
                          "] = " + show(t.edges.back()));
                ordered = false;
            }
            t.edges.push_back(x);
        }
        L.edges_ordered.push_back(ordered ? 1 : 0);
    }
    if (r.next < r.lines.size())
        fault(r, line_number(r) + 1, "unexpected text after the last histogram: " + quoted(r.lines[r.next]));
}

// Checks that histogram k's envelope lies at or above the density at H on
// every bin; one fault for the first bin that it does not.
void check_cover(reader &r, const layout &L, std::size_t k, double H, const std::string &why)
{
    const table &t = L.t;
    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    const double *x = t.edges.data() + k * (n + 1);
    for (std::size_t i = 0; i < n; i++) {
        double height = t.area[k] / (x[i + 1] - x[i]);
        double top = std::max(density(H, x[i]), density(H, x[i + 1]));
        if (height < top) {
            fault(r, L.record_lines[k],
                  "height below the density: bin " + std::to_string(i) + " [" + show(x[i]) + ", " + show(x[i + 1]) +
                      "] of histogram " + std::to_string(k) + " has the height " + show(height) +
                      ", the density at H=" + show(H) + why + " reaches " + show(top));
            return;
        }
    }
}

// The quotients (int)(H / step) that the field values of one H range reach.
struct reach {
    long long first, last;
};

// Where the histogram that serves H changes, in increasing H: histogram
// histogram[s] serves [start[s], start[s + 1]) (the last to H_max).
struct served_runs {
    std::vector<double> start;
    std::vector<std::int32_t> histogram;
};

// The field values [lo, hi[ of one quotient of one range, whose lookup
// index lies at m in the map's arrays.
struct index_span {
    double lo, hi;
    std::size_t m;
};

// The quotients that field values of range j reach.
reach reached_by(const table &t, std::size_t j)
{
    const lookup_range &g = t.ranges[j];
    double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
    return reach{static_cast<int>(low / g.step), static_cast<int>(std::nextafter(g.bound, 0.0) / g.step)};
}

// The spans of every quotient that the ranges reach, in increasing H; the
// map's arrays start at the lookup index `lowest`.
std::vector<index_span> index_spans(const table &t, long long lowest)
{
    std::vector<index_span> spans;
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        const lookup_range &g = t.ranges[j];
        double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
        const reach reached = reached_by(t, j);
        for (long long q = reached.first; q <= reached.last; q++) {
            double lo = std::max(low, first_reaching(static_cast<int>(q), g.step));
            double hi = std::min(g.bound, first_reaching(static_cast<int>(q + 1), g.step));
            spans.push_back(index_span{lo, hi, static_cast<std::size_t>(g.cst + q - lowest)});
        }
    }
    return spans;
}

// The runs of field values with one histogram, from the ranges and the
// map (complete and checked).
served_runs served_from(const table &t)
{
    served_runs runs;
    for (const index_span &q : index_spans(t, t.first_index)) {
        if (!(q.lo < q.hi))
            continue;
        std::int32_t k = t.histogram_of[q.m];
        if (runs.histogram.empty() || runs.histogram.back() != k) {
            runs.start.push_back(q.lo);
            runs.histogram.push_back(k);
        }
    }
    return runs;
}

// The grid's mantissa bits: the fewest with which no cell sees the
// histogram change twice, from 4 (16 cells an octave) up to those that
// keep the grid within max_grid_cells; cells that still see two changes
// or more go to the lookup code's own path.
const int min_grid_bits = 4;
const int max_grid_bits = 20;
const std::size_t max_grid_cells = std::size_t(1) << 15; // 512 KB

// The smallest H >= 0 in grid cell c, that is, whose grid_index is c or more
// (the index of H + 1 grows with H, rounding included).
double grid_start(std::size_t c, int bits)
{
    if (c == 0)
        return 0.0;
    const int shift = 52 - bits;
    const std::uint64_t one = std::bit_cast<std::uint64_t>(1.0);
    double h = std::bit_cast<double>(((static_cast<std::uint64_t>(c) + (one >> shift)) << shift)) - 1.0;
    const double inf = std::numeric_limits<double>::infinity();
    while (detail::grid_index(h, bits) < c)
        h = std::nextafter(h, inf);
    for (;;) {
        double p = std::nextafter(h, 0.0);
        if (p < 0.0 || detail::grid_index(p, bits) < c)
            return h;
        h = p;
    }
}

} // namespace

void detail::build_grid(table &t, int min_bits, int max_bits)
{
    const served_runs runs = served_from(t);
    const std::uint32_t row = static_cast<std::uint32_t>(t.Nd_poi + 2);
    const double top = std::nextafter(t.H_max, 0.0);
    for (int bits = min_bits;; bits++) {
        const std::size_t size = detail::grid_index(top, bits) + 1;
        const bool last = bits >= max_bits || detail::grid_index(top, bits + 1) + 1 > max_grid_cells;
        t.grid_bits = bits;
        t.grid.assign(size, grid_cell{0.0, {0, 0}});
        bool every_cell_simple = true;
        std::size_t s = 0; // the run that holds the start of the cell
        for (std::size_t c = 0; c < size; c++) {
            double from = std::max(grid_start(c, bits), t.H0);
            double to = grid_start(c + 1, bits);
            while (s + 1 < runs.start.size() && runs.start[s + 1] <= from)
                s++;
            std::size_t e = s; // the last run that starts in the cell
            while (e + 1 < runs.start.size() && runs.start[e + 1] < to)
                e++;
            grid_cell &g = t.grid[c];
            const double inf = std::numeric_limits<double>::infinity();
            if (e == s) {
                g = grid_cell{inf, {row * static_cast<std::uint32_t>(runs.histogram[s]),
                                    row * static_cast<std::uint32_t>(runs.histogram[s])}};
            } else if (e == s + 1) {
                g = grid_cell{runs.start[e], {row * static_cast<std::uint32_t>(runs.histogram[s]),
                                              row * static_cast<std::uint32_t>(runs.histogram[e])}};
            } else {
                g = grid_cell{inf, {grid_cell::exact, grid_cell::exact}};
                every_cell_simple = false;
            }
        }
        if (every_cell_simple || last)
            return;
    }
}

namespace {

// The checks that need the whole file, and the map and bins of the sampler.
void check_and_build(reader &r, layout &L)
{
    table &t = L.t;
    const std::size_t faults_before = r.faults->size() + static_cast<std::size_t>(r.dropped);

    // The sizes agree with each other.
    if (t.N_H_max != t.map_size + 5)
        fault(r, 7,
              "N_H_max is " + std::to_string(t.N_H_max) + ", the map has " + std::to_string(t.map_size) +
                  " pairs: expected " + std::to_string(t.map_size + 5));
    if (L.param_Nd_poi != t.Nd_poi || L.param_N_hist != L.define_N_histogram || L.param_N_O_m != t.N_H_max)
        fault(r, 10, "the FORTRAN sizes differ from the C sizes of lines 5 to 7");

    // The H ranges.
    bool ranges_ok = true;
    if (!(t.H0 >= 0.0)) {
        fault(r, 1, "H0 " + show6(t.H0) + " is negative: the lookup code does not serve negative field values");
        ranges_ok = false;
    }
    if (!(t.H0 < t.H_max)) {
        fault(r, 1, "H0 " + show6(t.H0) + " is not below H_max " + show6(t.H_max));
        ranges_ok = false;
    }
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        const lookup_range &g = t.ranges[j];
        double low = j == 0 ? t.H0 : t.ranges[j - 1].bound;
        if (!(g.step > 0.0)) {
            fault(r, L.range_lines[j], "the step " + show6(g.step) + " is not positive");
            ranges_ok = false;
        }
        if (!(g.bound > low)) {
            fault(r, L.range_lines[j], "the bound " + show6(g.bound) + " is not above " + show6(low));
            ranges_ok = false;
        }
    }
    if (t.ranges.back().bound != t.H_max) {
        fault(r, L.range_lines.back(),
              "the last bound " + show6(t.ranges.back().bound) + " is not H_max " + show6(t.H_max) + " of line 1");
        ranges_ok = false;
    }
    if (L.else_H_max != t.H_max)
        fault(r, L.else_line,
              "the lookup code refuses H from " + show6(L.else_H_max) + ", line 1 gives H_max " + show6(t.H_max));
    if (!ranges_ok)
        return;

    // The lookup indices that field values in [H0, H_max[ reach, range by range.
    long long total = 0;
    long long lowest = std::numeric_limits<long long>::max();
    long long highest = std::numeric_limits<long long>::min();
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        const lookup_range &g = t.ranges[j];
        double q_high = std::nextafter(g.bound, 0.0) / g.step;
        if (!(q_high + std::fabs(static_cast<double>(g.cst)) < 2147483647.0)) {
            fault(r, L.range_lines[j], "the lookup indices of this range pass the 32-bit range");
            return;
        }
        reach q = reached_by(t, j);
        total += q.last - q.first + 1;
        lowest = std::min(lowest, g.cst + q.first);
        highest = std::max(highest, g.cst + q.last);
    }
    if (total > static_cast<long long>(t.map_size) + 1000 || highest - lowest + 1 > total + 1000) {
        fault(r, L.map_size_line,
              "the lookup code gives " + std::to_string(total) + " lookup indices from " + std::to_string(lowest) +
                  " to " + std::to_string(highest) + ", the map has " + std::to_string(t.map_size) + " pairs");
        return;
    }

    // The field values of each lookup index: [low, high[.
    const std::size_t span = static_cast<std::size_t>(highest - lowest + 1);
    std::vector<double> index_low(span, std::numeric_limits<double>::infinity());
    std::vector<double> index_high(span, -std::numeric_limits<double>::infinity());
    std::vector<char> reachable(span, 0);
    const std::vector<index_span> spans = index_spans(t, lowest);
    for (const index_span &q : spans) {
        index_low[q.m] = std::min(index_low[q.m], q.lo);
        index_high[q.m] = std::max(index_high[q.m], q.hi);
        reachable[q.m] = 1;
    }

    // The map: one pair per reached index, naming a histogram at or below it.
    t.first_index = static_cast<int>(lowest);
    t.histogram_of.assign(span, -1);
    std::vector<int> pair_line(span, 0);
    for (const map_pair &p : L.pairs) {
        long long m = static_cast<long long>(p.index) - lowest;
        if (m < 0 || m >= static_cast<long long>(span) || !reachable[static_cast<std::size_t>(m)]) {
            fault(r, p.line,
                  "the map pair names the lookup index " + std::to_string(p.index) +
                      ", which no H in [H0, H_max[ reaches");
            continue;
        }
        std::size_t mm = static_cast<std::size_t>(m);
        if (pair_line[mm] != 0) {
            fault(r, p.line,
                  "a second map pair for the lookup index " + std::to_string(p.index) + " (the first is on line " +
                      std::to_string(pair_line[mm]) + ")");
            continue;
        }
        pair_line[mm] = p.line;
        if (p.histogram < 0 || p.histogram > t.N_histogram) {
            fault(r, p.line,
                  "the map pair names the histogram " + std::to_string(p.histogram) + ", there are histograms 0 to " +
                      std::to_string(t.N_histogram));
            continue;
        }
        t.histogram_of[mm] = p.histogram;
        double Hk = t.H_histogram[static_cast<std::size_t>(p.histogram)];
        if (Hk > index_low[mm] + field_tolerance)
            fault(r, p.line,
                  "the lookup index " + std::to_string(p.index) + " serves H from " + show(index_low[mm]) +
                      " but names the histogram " + std::to_string(p.histogram) + " at H=" + show6(Hk) + ", above it");
    }
    int previous_line = L.map_size_line;
    for (std::size_t m = 0; m < span; m++) {
        if (pair_line[m] != 0) {
            previous_line = pair_line[m];
            continue;
        }
        if (!reachable[m])
            continue;
        fault(r, previous_line + 1,
              "missing map entry: no pair for the lookup index " + std::to_string(static_cast<long long>(m) + lowest) +
                  " (H from " + show(index_low[m]) + " to " + show(index_high[m]) + ")");
    }

    // The envelopes cover the density at their own H and at every H they serve.
    const std::size_t histograms = t.H_histogram.size();
    t.served_low.assign(histograms, std::numeric_limits<double>::infinity());
    t.served_high.assign(histograms, -std::numeric_limits<double>::infinity());
    for (std::size_t m = 0; m < span; m++) {
        int k = t.histogram_of[m];
        if (k < 0)
            continue;
        std::size_t kk = static_cast<std::size_t>(k);
        t.served_low[kk] = std::min(t.served_low[kk], index_low[m]);
        t.served_high[kk] = std::max(t.served_high[kk], index_high[m]);
    }
    for (std::size_t k = 0; k < histograms; k++) {
        if (!L.edges_ordered[k] || !(t.area[k] > 0.0))
            continue;
        // The area against the loss of the record: both give the envelope's
        // area over the integral of the density (the record's loss from an
        // integral to 1e-6), so a changed digit of either shows.
        double ratio = t.Nd_poi * t.area[k] / exact_integral(t.H_histogram[k]);
        double recorded = 1.0 + t.loss[k] / 100.0;
        if (!(std::fabs(ratio / recorded - 1.0) <= area_tolerance))
            fault(r, L.record_lines[k], "the area " + show(t.area[k]) + " of histogram " + std::to_string(k) +
                                            " gives the loss " + show6((ratio - 1.0) * 100.0) +
                                            "%, the record says " + show6(t.loss[k]) + "%");
        check_cover(r, L, k, t.H_histogram[k], "");
        if (t.served_low[k] < t.H_histogram[k])
            check_cover(r, L, k, t.served_low[k], ", the lowest H it serves,");
    }
    // Draws must end: every H a histogram serves accepts at least one
    // proposal in 1000.
    for (std::size_t k = 0; k < histograms; k++) {
        if (!(t.served_low[k] < t.served_high[k]) || !(t.area[k] > 0.0))
            continue;
        double worst = exact_integral(t.served_high[k]) / (t.Nd_poi * t.area[k]);
        if (!(worst >= min_acceptance))
            fault(r, L.record_lines[k], "the envelope of histogram " + std::to_string(k) + " accepts only " +
                                            show(worst) + " of the proposals at H=" + show(t.served_high[k]));
    }
    if (r.faults->size() + static_cast<std::size_t>(r.dropped) != faults_before)
        return;

    // The bins, with the lower bound of the density on each for every H the
    // histogram serves, and the same for drawing: a histogram's cells in a
    // row (see draw_cell).
    const std::size_t n = static_cast<std::size_t>(t.Nd_poi);
    const std::size_t row = n + 2;
    if (histograms * row > std::numeric_limits<std::uint32_t>::max()) {
        fault(r, 0, "the table has more bins than the sampler can hold");
        return;
    }
    t.bins.resize(histograms * n);
    t.cells.resize(histograms * row);
    for (std::size_t k = 0; k < histograms; k++) {
        bool served = t.served_low[k] <= t.served_high[k];
        if (!served)
            t.served_low[k] = t.served_high[k] = 0.0;
        const double *x = t.edges.data() + k * (n + 1);
        draw_cell *c = t.cells.data() + k * row;
        c[0] = draw_cell{t.area[k], 0.0};
        for (std::size_t i = 0; i < n; i++) {
            envelope_bin &b = t.bins[k * n + i];
            b.left = x[i];
            b.width = x[i + 1] - x[i];
            double height = t.area[k] / b.width;
            double low = std::min(density(t.served_high[k], x[i]), density(t.served_high[k], x[i + 1]));
            // A little below the bound, so that rounding in exp cannot cross it.
            b.squeeze = served ? std::min(1.0, low * (1.0 - detail::squeeze_margin) / height) : 0.0;
            // The draws' bins end at -1 and 1 even where the file's edges lie
            // within edge_tolerance outside.  A bin made narrower keeps its
            // area, so its height a / width rises; the stretch stays that of
            // the whole bin, which accepts f below squeeze * (narrower width
            // / width), the same bound of the density under the new height.
            double stretch = b.squeeze > 0.0 ? b.width / b.squeeze : std::numeric_limits<double>::infinity();
            c[1 + i] = draw_cell{std::max(x[i], -1.0), stretch};
        }
        c[n + 1] = draw_cell{std::min(x[n], 1.0), 0.0};
    }
    // The map as positions of those rows.
    t.block_of.resize(t.histogram_of.size());
    for (std::size_t m = 0; m < t.histogram_of.size(); m++) {
        std::int32_t k = t.histogram_of[m];
        t.block_of[m] = k < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::size_t>(k) * row);
    }
    for (lookup_range &g : t.ranges)
        g.map_offset = g.cst - t.first_index;
    detail::build_grid(t, min_grid_bits, max_grid_bits);
}

} // namespace

table_error::table_error(const std::string &name, const table_fault &fault, int more_faults)
    : std::runtime_error(
          name + (fault.line > 0 ? ":" + std::to_string(fault.line) : std::string()) + ": " + fault.message +
          (more_faults > 0
               ? " (and " + std::to_string(more_faults) + (more_faults == 1 ? " more fault)" : " more faults)")
               : std::string())),
      line_(fault.line)
{
}

namespace {

// The table, or nullptr with the faults (at most max_faults of them; the
// number of the others in *dropped).
std::shared_ptr<const table> check_all(std::string_view text, const std::string &name, std::vector<table_fault> &faults,
                                       int max_faults, int *dropped)
{
    faults.clear();
    reader r;
    r.faults = &faults;
    r.max_faults = std::max(1, max_faults);
    layout L;
    L.t.name = name;
    try {
        if (text.empty())
            broken(r, 1, "the file is empty");
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                r.lines.push_back(text.substr(start));
                broken(r, static_cast<int>(r.lines.size()), "the last line has no line end: the file is truncated");
            }
            r.lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        read_head(r, L);
        read_lookup_code(r, L);
        read_map(r, L);
        read_histograms(r, L);
        check_and_build(r, L);
    } catch (const layout_broken &) {
    }
    *dropped = r.dropped;
    std::stable_sort(faults.begin(), faults.end(),
                     [](const table_fault &a, const table_fault &b) { return a.line < b.line; });
    if (!faults.empty())
        return nullptr;
    return std::make_shared<const table>(std::move(L.t));
}

} // namespace

std::shared_ptr<const table> check_table(std::string_view text, const std::string &name,
                                         std::vector<table_fault> &faults, int max_faults)
{
    int dropped = 0;
    std::shared_ptr<const table> t = check_all(text, name, faults, max_faults, &dropped);
    if (dropped > 0)
        faults.push_back(
            table_fault{0, std::to_string(dropped) + (dropped == 1 ? " more fault" : " more faults") + " not shown"});
    return t;
}

std::shared_ptr<const table> read_table(std::string_view text, const std::string &name)
{
    std::vector<table_fault> faults;
    int dropped = 0;
    std::shared_ptr<const table> t = check_all(text, name, faults, 1000, &dropped);
    if (!t)
        throw table_error(name, faults.front(), static_cast<int>(faults.size()) - 1 + dropped);
    return t;
}

std::shared_ptr<const table> read_table(std::istream &in, const std::string &name)
{
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw table_error(name, table_fault{0, "cannot read the stream"}, 0);
    return read_table(text, name);
}

std::shared_ptr<const table> load_table(const std::string &path)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int err = errno;
        throw table_error(
            path,
            table_fault{0, std::string("cannot open the file: ") + (err != 0 ? std::strerror(err) : "unknown error")},
            0);
    }
    return read_table(in, path);
}

} // namespace o1tables
