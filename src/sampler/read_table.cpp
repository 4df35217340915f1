// Reading a result file line by line, in the order the program writes it:
// the head, the lookup code in C and in FORTRAN, the map, the records.
// Every line must match its pattern; the numbers go to the layout, the
// edges straight into the rows of cells that a draw will read.  What needs
// more than one line to check is left to check_table.cpp.  The patterns
// are the writer's own (format/result_lines.h).
#include "loader.h"
#include "format/result_lines.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace o1tables::loader {

void fault_list::add(int line, std::string message)
{
    if (static_cast<int>(kept->size()) < max)
        kept->push_back(table_fault{line, std::move(message)});
    else
        dropped++;
}

// The numbers of the messages are those of printf's "%.17g" and "%f" in
// the classic locale, whatever locale the process has set: std::to_chars
// never reads the locale.
std::string show(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    return std::string(buf, res.ptr);
}

std::string show6(double v)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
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

namespace {

// A first or last edge this close to -1 or 1 counts as the interval's end.
constexpr double edge_tolerance = 1e-12;

struct reader {
    line_reader &in;
    fault_list &faults;
};

[[noreturn]] void broken(reader &r, int line, const std::string &message)
{
    r.faults.add(line, message);
    throw layout_broken{};
}

std::string_view trim_right(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A conversion of a pattern at pattern[i] (its '%'): the writer's "%d",
// "%f" and "%20.16e" (flags, a width and a precision before the letter).
// Its letter, and in *next the position after it; 0 for "%%" or a pattern
// that ends in the conversion.
char conversion_at(std::string_view pattern, std::size_t i, std::size_t *next)
{
    std::size_t j = i + 1;
    while (j < pattern.size() && std::string_view("-+ #0123456789.").find(pattern[j]) != std::string_view::npos)
        j++;
    *next = j + 1;
    if (j >= pattern.size() || pattern[j] == '%')
        return 0;
    return pattern[j];
}

// A pattern as a reader would want to see it in a message.
std::string readable(std::string_view pattern)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        std::size_t next = i + 1;
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            char c = conversion_at(pattern, i, &next);
            out += c == 'd' ? "<integer>" : c == 0 ? "%" : "<number>";
        } else if (pattern[i] == '\t') {
            out += "\\t";
        } else {
            out += pattern[i];
        }
        i = next;
    }
    return out;
}

// A finite real in any notation that from_chars reads, at p; the end of the
// number, or nullptr.
const char *real_at(const char *p, const char *end, double &v)
{
    auto res = std::from_chars(p, end, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr == p || !std::isfinite(v))
        return nullptr;
    return res.ptr;
}

// Matches a line against a pattern of literal text, "%d" (an integer), a
// real conversion such as "%f" or "%20.16e" (a finite real in any notation,
// so that a reader takes what any writer of the number gives) and "%%";
// trailing blanks of both are ignored.  The numbers go to `values` in
// order.
bool match(std::string_view line, std::string_view pattern, std::vector<double> &values)
{
    values.clear();
    line = trim_right(line);
    pattern = trim_right(pattern);
    const char *p = line.data();
    const char *end = line.data() + line.size();
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        std::size_t next = i + 1;
        char kind = c == '%' ? conversion_at(pattern, i, &next) : 0;
        i = next;
        if (kind == 'd') {
            int v = 0;
            auto res = std::from_chars(p, end, v);
            if (res.ec != std::errc() || res.ptr == p)
                return false;
            values.push_back(v);
            p = res.ptr;
            continue;
        }
        if (kind != 0) {
            double v = 0;
            p = real_at(p, end, v);
            if (p == nullptr)
                return false;
            values.push_back(v);
            continue;
        }
        // A literal character; "%%" stands for one percent sign.
        if (p == end || *p != c)
            return false;
        p++;
    }
    return p == end;
}

// Line n (from 0) of a pattern that spans several lines.
std::string_view pattern_line(std::string_view pattern, int n)
{
    for (; n > 0; n--)
        pattern.remove_prefix(std::min(pattern.size(), pattern.find('\n') + 1));
    return pattern.substr(0, pattern.find('\n'));
}

// The next line; the end of the file, a line too long to be one of the
// file's, or a read error here is fatal for the reading.  `what` names
// what should stand there; it is called only for a message, so that the
// many edge lines build no text.
template <class What> std::string_view take_named(reader &r, const What &what)
{
    std::string_view line;
    switch (r.in.next(line)) {
    case line_status::line:
        return line;
    case line_status::end:
        if (r.in.number() == 0)
            broken(r, 1, "the file is empty");
        broken(r, r.in.number() + 1, "the file ends here, before " + what() + ": it is truncated");
    case line_status::unterminated:
        broken(r, r.in.number() + 1, "the last line has no line end: the file is truncated");
    case line_status::too_long:
        broken(r, r.in.number() + 1,
               "the line is longer than " + std::to_string(longest_line) + " characters, where " + what() +
                   " should stand");
    case line_status::read_error:
        break;
    }
    broken(r, 0, "cannot read the file after line " + std::to_string(r.in.number()));
}

std::string_view take(reader &r, const std::string &what)
{
    return take_named(r, [&what] { return what; });
}

int line_number(const reader &r)
{
    return r.in.number();
}

[[noreturn]] void mismatch(reader &r, const std::string &what, std::string_view pattern, std::string_view line)
{
    broken(r, line_number(r), "expected " + what + " \"" + readable(trim_right(pattern)) + "\", found " + quoted(line));
}

// The next line, which must match `pattern`.
void expect(reader &r, const std::string &what, std::string_view pattern, std::vector<double> &values)
{
    std::string_view line = take(r, what);
    if (!match(line, pattern, values))
        mismatch(r, what, pattern, line);
}

// The same for a line that may hold its reals as FORTRAN double precision
// literals (a D0 after each number, the pattern `with_d0`).
void expect_either(reader &r, const std::string &what, std::string_view pattern, std::string_view with_d0,
                   std::vector<double> &values)
{
    std::string_view line = take(r, what);
    if (!match(line, pattern, values) && !match(line, with_d0, values))
        mismatch(r, what, pattern, line);
}

void expect_text(reader &r, const std::string &what, std::string_view text)
{
    std::vector<double> none;
    expect(r, what, text, none);
}

void read_head(reader &r, layout &L)
{
    table &t = L.t;
    std::vector<double> v;
    expect(r, "the title", o1format::title_line, v);
    t.H0 = v[0];
    t.H_max = v[1];
    t.loss_percent = v[2];
    // A loss the program never writes would pass for the one asked, and a
    // check of the table's losses against it would pass or fail for nothing.
    if (!o1format::loss_one_written(t.loss_percent)) {
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, t.loss_percent);
        r.faults.add(title_line, "the loss " + std::string(buf, res.ptr) + "% is not one the program writes (" +
                                     show6(o1format::smallest_loss_percent) + "% to " +
                                     show6(o1format::largest_loss_percent) + "%)");
    }
    expect_text(r, "a line of dashes", o1format::rule_line);
    expect_text(r, "the heading", o1format::copy_sizes_line);
    expect_text(r, "the heading", o1format::c_sizes_line);
    expect(r, "the number of bins", o1format::nd_poi_line, v);
    t.Nd_poi = static_cast<int>(v[0]);
    if (t.Nd_poi < 1 || t.Nd_poi > max_bins)
        broken(r, nd_poi_line, "Nd_poi " + std::to_string(t.Nd_poi) + " is not in 1 .. " + std::to_string(max_bins));
    expect(r, "the number of histograms", o1format::n_histogram_line, v);
    L.define_N_histogram = static_cast<int>(v[0]);
    expect(r, "the map size", o1format::n_h_max_line, v);
    t.N_H_max = static_cast<int>(v[0]);
    expect_text(r, "a dash", o1format::separator_line);
    expect_text(r, "the heading", o1format::fortran_sizes_line);
    expect(r, "the FORTRAN sizes", o1format::parameter_line, v);
    L.param_Nd_poi = static_cast<int>(v[0]);
    L.param_N_hist = static_cast<int>(v[1]);
    L.param_N_O_m = static_cast<int>(v[2]);
    expect_text(r, "a dash", o1format::separator_line);
}

void read_lookup_code(reader &r, layout &L)
{
    table &t = L.t;
    std::vector<double> v;
    expect_text(r, "the heading", o1format::copy_code_line);
    expect_text(r, "the heading", o1format::c_code_line);
    const std::string first = o1format::c_lookup_line;
    const std::string later = o1format::c_else + first;
    const std::string refuse = o1format::c_refusal_line;
    std::string_view line = take(r, "the lookup code in C");
    if (!match(line, first, v))
        mismatch(r, "the first line of the lookup code", first, line);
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
            broken(r, line_number(r), "the lookup code has more than " + std::to_string(max_ranges) + " H ranges");
    }
    L.else_line = line_number(r);
    L.else_H_max = v[0];

    expect_text(r, "a dash", o1format::separator_line);
    expect_text(r, "the heading", o1format::fortran_code_line);
    // Each range in two lines, its bound, then its offset and step; either
    // in default REAL literals or in double precision ones.
    const std::string_view bound_line = pattern_line(o1format::fortran_lookup_lines, 0);
    const std::string_view bound_line_d0 = pattern_line(o1format::fortran_double_lookup_lines, 0);
    const std::string later_bound = o1format::fortran_else + std::string(bound_line);
    const std::string later_bound_d0 = o1format::fortran_else + std::string(bound_line_d0);
    for (std::size_t j = 0; j < t.ranges.size(); j++) {
        expect_either(r, "a line of the lookup code in FORTRAN", j == 0 ? bound_line : later_bound,
                      j == 0 ? bound_line_d0 : later_bound_d0, v);
        if (v[0] != t.ranges[j].bound)
            r.faults.add(line_number(r), "the FORTRAN bound " + show6(v[0]) + " differs from the C bound " +
                                             show6(t.ranges[j].bound));
        expect_either(r, "a line of the lookup code in FORTRAN", pattern_line(o1format::fortran_lookup_lines, 1),
                      pattern_line(o1format::fortran_double_lookup_lines, 1), v);
        if (static_cast<int>(v[0]) != t.ranges[j].cst || v[1] != t.ranges[j].step)
            r.faults.add(line_number(r), "the FORTRAN offset and step differ from those of the C line " +
                                             std::to_string(L.range_lines[j]));
    }
    expect_text(r, "the end of the FORTRAN code", pattern_line(o1format::fortran_refusal_lines, 0));
    expect(r, "the end of the FORTRAN code", pattern_line(o1format::fortran_refusal_lines, 1), v);
    if (v[0] != L.else_H_max)
        r.faults.add(line_number(r), "the FORTRAN code refuses H from " + show6(v[0]) + ", the C code from " +
                                         show6(L.else_H_max));
    expect_text(r, "the end of the FORTRAN code", pattern_line(o1format::fortran_refusal_lines, 2));
    expect_text(r, "the end of the FORTRAN code", pattern_line(o1format::fortran_refusal_lines, 3));
    expect_text(r, "the end-of-copy line", o1format::end_copy_line);
}

// The map's pairs.  A lone integer where a pair should stand is the count
// line of the histograms: the map has fewer pairs than its size line says
// (a deleted pair), and check_table.cpp names the lookup indices left
// without one.
void read_map(reader &r, layout &L)
{
    std::vector<double> v;
    expect(r, "the number of map pairs", o1format::map_size_line, v);
    L.map_size_line = line_number(r);
    int size = static_cast<int>(v[0]);
    if (size < 0 || size > max_map_size)
        broken(r, line_number(r),
               "the map size " + std::to_string(size) + " is not in 0 .. " + std::to_string(max_map_size));
    L.t.map_size = size;
    L.pairs.reserve(static_cast<std::size_t>(std::min(size, 1 << 12)));
    const char *pair = o1format::map_pair_line;
    for (int e = 0; e < size; e++) {
        std::string_view line = take(r, "map pair " + std::to_string(e + 1) + " of " + std::to_string(size));
        if (match(line, pair, v)) {
            L.pairs.push_back(map_pair{static_cast<int>(v[0]), static_cast<int>(v[1]), line_number(r)});
            continue;
        }
        if (match(line, o1format::last_histogram_line, v)) {
            L.map_cut_short = true;
            L.count_line = line_number(r);
            L.t.N_histogram = static_cast<int>(v[0]);
            return;
        }
        mismatch(r, "map pair " + std::to_string(e + 1) + " of " + std::to_string(size) +
                        ", a lookup index and a histogram",
                 pair, line);
    }
}

// The number of cells to make room for before the records are read: the
// rows that the count line announces, but no more than the text can hold
// (each edge takes a line of at least two bytes), so that a damaged count
// cannot claim memory that the file does not fill.
std::size_t room_for_cells(const layout &L, std::size_t histograms, std::size_t text_size)
{
    std::size_t announced = histograms * L.row();
    const std::size_t unknown_size_room = std::size_t(1) << 16;
    std::size_t bound = text_size > 0 ? text_size / 2 + L.row() : unknown_size_room;
    return std::min(announced, bound);
}

// The edge lines of one record into its row of cells: each a finite real,
// the first within edge_tolerance of -1, the last of 1, in increasing
// order.  They are held within [-1, 1] (see detail::draw_cell).
bool read_edges(reader &r, layout &L, std::size_t k)
{
    const std::size_t n = static_cast<std::size_t>(L.t.Nd_poi);
    std::vector<detail::draw_cell> &cells = L.d->cells;
    bool ordered = true;
    double previous = 0.0;
    for (std::size_t i = 0; i <= n; i++) {
        auto what = [i, k] { return "edge x[" + std::to_string(i) + "] of histogram " + std::to_string(k); };
        std::string_view line = trim_right(take_named(r, what));
        double x = 0.0;
        const char *end = line.data() + line.size();
        const char *p = real_at(line.data(), end, x);
        if (p != end)
            mismatch(r, what(), o1format::edge_line, line);
        const int at = line_number(r);
        if (i == 0 && std::fabs(x + 1.0) > edge_tolerance) {
            r.faults.add(at, "the first edge of histogram " + std::to_string(k) + " is " + show(x) + ", not -1");
            ordered = false;
        }
        if (i == n && std::fabs(x - 1.0) > edge_tolerance) {
            r.faults.add(at, "the last edge of histogram " + std::to_string(k) + " is " + show(x) + ", not 1");
            ordered = false;
        }
        if (i > 0 && !(x > previous)) {
            r.faults.add(at, "edges out of order: x[" + std::to_string(i) + "] = " + show(x) + " of histogram " +
                                 std::to_string(k) + " is not above x[" + std::to_string(i - 1) +
                                 "] = " + show(previous));
            ordered = false;
        }
        previous = x;
        cells.push_back(detail::draw_cell{std::clamp(x, -1.0, 1.0), 0.0});
    }
    return ordered;
}

void read_histograms(reader &r, layout &L, std::size_t text_size)
{
    table &t = L.t;
    std::vector<double> v;
    if (L.count_line == 0) {
        expect(r, "the number of the last histogram", o1format::last_histogram_line, v);
        L.count_line = line_number(r);
        t.N_histogram = static_cast<int>(v[0]);
    }
    if (t.N_histogram < 0 || t.N_histogram >= max_histograms)
        broken(r, L.count_line,
               "the last histogram number " + std::to_string(t.N_histogram) + " is not in 0 .. " +
                   std::to_string(max_histograms - 1));
    if (t.N_histogram != L.define_N_histogram)
        r.faults.add(L.count_line, "the last histogram is " + std::to_string(t.N_histogram) + ", line " +
                                       std::to_string(n_histogram_line) + " says " +
                                       std::to_string(L.define_N_histogram));

    const std::size_t histograms = static_cast<std::size_t>(t.N_histogram) + 1;
    L.d->cells.reserve(room_for_cells(L, histograms, text_size));
    for (std::size_t k = 0; k < histograms; k++) {
        std::string what = "the record of histogram " + std::to_string(k);
        expect(r, what, o1format::record_line, v);
        int line = line_number(r);
        L.record_lines.push_back(line);
        if (static_cast<long long>(v[0]) != static_cast<long long>(k))
            r.faults.add(line, "the record is numbered " + show(v[0]) + ", expected " + std::to_string(k));
        if (static_cast<int>(v[2]) != t.Nd_poi)
            broken(r, line, "the record gives " + show(v[2]) + " bins, line " + std::to_string(nd_poi_line) +
                                " gives " + std::to_string(t.Nd_poi));
        double a = v[4];
        if (!(a > 0.0))
            r.faults.add(line, "the bin area " + show(a) + " is not positive");
        t.H_histogram.push_back(v[1]);
        t.loss.push_back(v[3]);
        t.area.push_back(a);
        L.d->cells.push_back(detail::draw_cell{a, 0.0});
        L.edges_ordered.push_back(read_edges(r, L, k) ? 1 : 0);
    }
    std::string_view line;
    line_status after = r.in.next(line);
    if (after == line_status::line)
        r.faults.add(line_number(r), "unexpected text after the last histogram: " + quoted(line));
    else if (after != line_status::end)
        r.faults.add(line_number(r) + 1, "unexpected text after the last histogram");
}

} // namespace

void read_file(line_reader &in, layout &L, fault_list &faults)
{
    reader r{in, faults};
    const std::size_t text_size = in.size_hint();
    read_head(r, L);
    read_lookup_code(r, L);
    read_map(r, L);
    read_histograms(r, L, text_size);
}

} // namespace o1tables::loader
