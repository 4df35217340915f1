// The path from a field value to its histogram, the figures of a table at
// one field value, a histogram's edges and bins from its cells, and the
// distribution's parameter as text.
#include "loader.h"
#include "format/density_integral.h"
#include "format/lookup_index.h"

#include <charconv>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <string>

namespace o1tables {

namespace detail {

const draw_table &draw_part(const table &t)
{
    return *t.draw_;
}

void outside_domain(const draw_table &d, double H)
{
    throw std::domain_error("H=" + loader::show(H) + " is outside the range [" + loader::show6(d.H0) + ", " +
                            loader::show6(d.H_max) + "[ of the table " + d.name);
}

std::uint32_t row_by_lookup_code(const draw_table &d, double H)
{
    return d.block_of[position_of(d, H)];
}

} // namespace detail

namespace {

// Histogram k's row of cells: the area, then the cells of its edges.
const detail::draw_cell *row(const table &t, int k)
{
    if (k < 0 || k > t.N_histogram)
        throw std::out_of_range("histogram " + std::to_string(k) + " is not in 0 .. " +
                                std::to_string(t.N_histogram) + " of the table " + t.name);
    const detail::draw_table &d = detail::draw_part(t);
    return d.cells.data() + static_cast<std::size_t>(k) * (static_cast<std::size_t>(t.Nd_poi) + 2);
}

} // namespace

std::vector<double> edges_of(const table &t, int k)
{
    const detail::draw_cell *c = row(t, k) + 1;
    std::vector<double> x(static_cast<std::size_t>(t.Nd_poi) + 1);
    for (std::size_t i = 0; i < x.size(); i++)
        x[i] = c[i].left;
    return x;
}

std::vector<envelope_bin> bins_of(const table &t, int k)
{
    const detail::draw_cell *c = row(t, k) + 1;
    std::vector<envelope_bin> bins(static_cast<std::size_t>(t.Nd_poi));
    for (std::size_t i = 0; i < bins.size(); i++) {
        double width = c[i + 1].left - c[i].left;
        double stretch = c[i].stretch;
        bins[i] = envelope_bin{c[i].left, width, stretch < std::numeric_limits<double>::infinity() ? width / stretch : 0.0};
    }
    return bins;
}

// The index of the program that wrote the table; the code it prints
// serves no negative H.
int lookup_index(const table &t, double H)
{
    if (!(H >= 0.0))
        return -1;
    return o1format::lookup_index(t.ranges, H);
}

int histogram_for(const table &t, double H)
{
    const detail::draw_table &d = detail::draw_part(t);
    if (!detail::in_domain(d, H))
        detail::outside_domain(d, H);
    return t.histogram_of[detail::position_of(d, H)];
}

double density_integral(double H)
{
    return o1format::density_integral(H);
}

double expected_acceptance(const table &t, double H)
{
    int k = histogram_for(t, H);
    return density_integral(H) / (t.Nd_poi * t.area[static_cast<std::size_t>(k)]);
}

double loss_at(const table &t, double H)
{
    return (1.0 / expected_acceptance(t, H) - 1.0) * 100.0;
}

void o1_distribution::lay_row() const noexcept
{
    until_row_ = std::numeric_limits<int>::max();
    row_.reset();
    if (param_.H() > detail::fitted_up_to)
        return;
    try {
        auto row = std::make_shared<detail::fitted_row>();
        if (detail::fit_row(param_.H(), *row)) {
            row_bins_ = row->bins.data();
            row_ = std::move(row);
        }
    } catch (const std::bad_alloc &) {
    }
}

// H in the shortest form that reads back exactly, in the classic locale's
// notation whatever the stream's locale.
std::ostream &operator<<(std::ostream &os, const o1_distribution &d)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, d.H());
    return os << std::string_view(buf, static_cast<std::size_t>(res.ptr - buf));
}

// One number in the classic notation, after blanks (which the stream's
// skipws flag skips as for any number): the characters that a decimal real
// may hold are taken from the stream, and from_chars must read all of them.
std::istream &operator>>(std::istream &is, o1_distribution &d)
{
    std::istream::sentry ok(is);
    if (!ok)
        return is;
    // More than any double needs, and a bound on what one read takes.
    const std::size_t longest = 1100;
    std::string text;
    for (int c = is.peek(); c != std::char_traits<char>::eof() && text.size() < longest; c = is.peek()) {
        char ch = static_cast<char>(c);
        if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == 'e' || ch == 'E' || ch == '-' || ch == '+'))
            break;
        text += ch;
        is.get();
    }
    double H = 0.0;
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (!text.empty() && *begin == '+')
        begin++;
    auto res = std::from_chars(begin, end, H);
    if (text.empty() || res.ec != std::errc() || res.ptr != end) {
        is.setstate(std::ios::failbit);
        return is;
    }
    try {
        d.param(o1_distribution::param_type(H));
    } catch (const std::domain_error &) {
        is.setstate(std::ios::failbit);
    }
    return is;
}

} // namespace o1tables
