// The lookup index and the lowest double of an index, shared by the
// builder and the readers of O1.res: the defining property at steps that
// print exactly and at steps that do not, and the edges a damaged file
// brings to the reader.
#include "format/lookup_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// v reaches quotient q and the double below it does not.
void expect_lowest(int q, double step)
{
    double v = o1format::lowest_reaching(q, step);
    EXPECT_GE(v / step, q) << q << " " << step;
    EXPECT_LT(std::nextafter(v, 0.0) / step, q) << q << " " << step;
    EXPECT_EQ(static_cast<int>(v / step), q) << q << " " << step;
}

} // namespace

TEST(LowestReaching, IsTheFirstDoubleOfItsQuotient)
{
    // 0.04 * 29 rounds to 1.16, whose quotient is 28.999...: the lowest
    // double of 29 lies above the product.  The others: steps of the
    // tables, one that is a power of two, a subnormal one.
    const struct {
        int q;
        double step;
    } cases[] = {{29, 0.04}, {1, 0.04}, {2499, 0.04}, {3518, 0.012}, {7, 5.0}, {123456, 0.0033},
                 {3, 0.25}, {1000, 1e-320}, {2147483646, 1e-3}};
    for (const auto &c : cases)
        expect_lowest(c.q, c.step);
    EXPECT_GT(o1format::lowest_reaching(29, 0.04), 1.16);
}

TEST(LowestReaching, EdgesOfADamagedStep)
{
    // No quotient below 1 needs more than 0; a quotient past the largest
    // double is reached nowhere.
    EXPECT_EQ(o1format::lowest_reaching(0, 0.04), 0.0);
    EXPECT_EQ(o1format::lowest_reaching(-5, 0.04), 0.0);
    const double big = std::numeric_limits<double>::max() / 2;
    EXPECT_EQ(o1format::lowest_reaching(3, big), std::numeric_limits<double>::infinity());
    expect_lowest(2, big);
}

TEST(LookupIndex, FirstLineAboveThenItsQuotient)
{
    // The three ranges of 0 / 2000 / 10, offsets as the plan gives them.
    const std::vector<o1format::lookup_line> lines = {{100.0, 0, 0.04}, {1000.0, 2480, 5.0}, {2000.0, 2660, 50.0}};
    const struct {
        double h;
        int index;
    } cases[] = {
        {0.0, 0},           {1.16, 28},          {o1format::lowest_reaching(29, 0.04), 29},
        {std::nextafter(100.0, 0.0), 2499},      {100.0, 2500},
        {999.9999, 2679},   {1000.0, 2680},      {std::nextafter(2000.0, 0.0), 2699},
        {2000.0, -1},       {NAN, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(o1format::lookup_index(lines, c.h), c.index) << c.h;
    // The lowest double of an index inverts the index within its line.
    for (int m : {1, 29, 2499})
        EXPECT_EQ(o1format::lookup_index(lines, o1format::lowest_of_index(lines[0], m)), m);
    for (int m : {2501, 2679})
        EXPECT_EQ(o1format::lookup_index(lines, o1format::lowest_of_index(lines[1], m)), m);
}
