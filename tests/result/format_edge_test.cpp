// The edges of the records and the pairs of the map are formatted without
// printf; the text must be printf's "%20.16e" and "%d %d" to the byte.
#include "format/result_lines.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string with_printf(double v)
{
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%20.16e", v);
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string with_format_edge(double v)
{
    char buf[o1format::edge_text_room];
    int n = o1format::text_of_edge(buf, v);
    return std::string(buf, static_cast<std::size_t>(n));
}

} // namespace

TEST(FormatEdge, SameTextAsPrintf)
{
    double special[] = {-1.0,     1.0,           0.0,         -0.0,         0.5,          1.0 + 0.01 / 1666,
                        -1e-300,  DBL_MIN,       DBL_TRUE_MIN, DBL_MAX,     -DBL_MAX,     1e22,
                        9.5e-7,   0.1,           1.0 / 3.0,    2.0 / 3.0,   -0.99999999, 123456789.0,
                        HUGE_VAL, -HUGE_VAL,     std::nan(""), 9.999999999999999e-1,       1e-5};
    for (double v : special)
        EXPECT_EQ(with_format_edge(v), with_printf(v)) << with_printf(v);

    // Edges of real histograms lie in [-1, 1.01]; any double at all also
    // has to come out the same.
    std::mt19937_64 random(1218);
    std::uniform_real_distribution<double> edge(-1.0, 1.01);
    for (int k = 0; k < 200000; k++) {
        double v = edge(random);
        ASSERT_EQ(with_format_edge(v), with_printf(v));
        std::uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
        ASSERT_EQ(with_format_edge(v), with_printf(v));
    }
}

TEST(FormatMapPair, SameTextAsPrintf)
{
    const int values[] = {0, 1, 9, 10, 99, 100001, 123456789, INT_MAX, -1, -10, INT_MIN};
    for (int index : values)
        for (int histogram : values) {
            char buf[64];
            int n = std::snprintf(buf, sizeof buf, o1format::map_pair_line, index, histogram);
            std::string text = "line ";
            o1format::append_map_pair(text, index, histogram);
            EXPECT_EQ(text, "line " + std::string(buf, static_cast<std::size_t>(n)));
        }
}
