// The writers of the lines of O1.res and of the lookup code.
#include "format/result_lines.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace o1format {

namespace {

// Formats into a stack buffer first and goes to the heap only when the text does not fit. The
// length n leaves out the final null, so 511 characters still take the short path and 512 take the
// long one. A negative n returns before out is touched.
bool append_formatted_v(std::string &out, const char *pattern, va_list args)
{
    char small[512];
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand and
    // ended on both ways out.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, pattern, args);
    if (n < 0) {
        va_end(again);
        return false;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
    } else {
        std::size_t at = out.size();
        // One character more than the text, because vsnprintf also writes a null; the next resize
        // drops it.
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, pattern, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
    return true;
}

// The pattern filled in and ended by a line end, appended to out.
void append_line(std::string &out, const char *pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    append_formatted_v(out, pattern, args);
    va_end(args);
    out.push_back('\n');
}

// A pattern without conversions, ended by a line end.
void append_text(std::string &out, const char *text)
{
    out.append(text);
    out.push_back('\n');
}

} // namespace

std::string result_head(double h0, double h_max, double loss, int Nd_poi, int N_histogram, int N_H_max)
{
    std::string out;
    append_line(out, title_line, h0, h_max, loss);
    append_text(out, rule_line);
    append_text(out, copy_sizes_line);
    append_text(out, c_sizes_line);
    append_line(out, nd_poi_line, Nd_poi);
    append_line(out, n_histogram_line, N_histogram);
    append_line(out, n_h_max_line, N_H_max);
    append_text(out, separator_line);
    append_text(out, fortran_sizes_line);
    append_line(out, parameter_line, Nd_poi, N_histogram, N_H_max);
    append_text(out, separator_line);
    return out;
}

std::string lookup_code(const std::vector<lookup_line> &lines, double h_max)
{
    std::string out;
    append_text(out, copy_code_line);
    append_text(out, c_code_line);
    for (std::size_t j = 0; j < lines.size(); j++) {
        // From the second line on, the else joins the tests into one chain, so the first bound
        // above h decides.
        if (j > 0)
            out.append(c_else);
        append_line(out, c_lookup_line, lines[j].bound, lines[j].cst, lines[j].step);
    }
    append_line(out, c_refusal_line, h_max);
    append_text(out, separator_line);
    append_text(out, fortran_code_line);
    for (std::size_t j = 0; j < lines.size(); j++) {
        if (j > 0)
            out.append(fortran_else);
        // The ELSE stands directly before IF on the same line, so the whole chain is one block and
        // the single ENDIF of the refusal closes it.
        append_line(out, fortran_double_lookup_lines, lines[j].bound, lines[j].cst, lines[j].step);
    }
    append_line(out, fortran_refusal_lines, h_max);
    append_text(out, end_copy_line);
    return out;
}

int text_of_edge(char *buf, double v)
{
    // Infinities and NaN go to snprintf, which pads them to the pattern's width of 20; to_chars
    // would not.
    if (std::isfinite(v)) {
        // At least 22 characters, so the width 20 of the pattern adds nothing.
        std::to_chars_result r = std::to_chars(buf, buf + edge_text_room, v, std::chars_format::scientific, 16);
        if (r.ec == std::errc() && r.ptr - buf >= 20)
            return static_cast<int>(r.ptr - buf);
    }
    return std::snprintf(buf, edge_text_room, edge_line, v);
}

void append_map_pair(std::string &out, int index, int histogram)
{
    // Two whole numbers of at most 11 characters each and the blank.
    char buf[24];
    // The longest int, -2147483648, takes exactly 11 characters, so to_chars cannot run out of
    // room here.
    char *end = std::to_chars(buf, buf + 11, index).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 11, histogram).ptr;
    out.append(buf, static_cast<std::size_t>(end - buf));
}

void histogram_record(std::string &out, int number, double H_value, int Nd_poi, double loss, double a,
                      const double x[])
{
    out.clear();
    append_line(out, record_line, number, H_value, Nd_poi, loss, a);
    std::size_t head = out.size();
    // Room for the longest case, 33 characters an edge with its line end: 100 bins reserve 101 *
    // 33 = 3333. The edges are then written in place and the surplus is cut off at the end.
    out.resize(head + (static_cast<std::size_t>(Nd_poi) + 1) * (edge_text_room + 1));
    // Taken after the resize, which may move the string's storage.
    char *end = out.data() + head;
    for (int j = 0; j <= Nd_poi; j++) {
        end += text_of_edge(end, x[j]);
        *end++ = '\n';
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
}

bool append_formatted(std::string &out, const char *pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    bool done = append_formatted_v(out, pattern, args);
    va_end(args);
    return done;
}

double six_decimals(double v)
{
    // The largest double has 309 digits before the point; with sign, point, six decimals and null
    // that is 318 characters.
    char text[400];
    std::snprintf(text, sizeof text, "%f", v);
    // Reading the text back gives the double a reader of the file gets: 0.1234567 becomes
    // 0.123457.
    return std::strtod(text, nullptr);
}

} // namespace o1format
