// The tight plan's choice of the indices a histogram serves: up to the last
// index at whose lowest field value the acceptance 1 / (1 + loss) is kept
// with a relative margin of 1e-9, so that a reader who recomputes it from
// the written tables finds it kept too.
#include "tight/tight.h"
#include "format/density_integral.h"
#include "support/fatal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const double loss = 0.1;
// The lowest field values of indices 0 .. 4, and the end of those served.
const std::vector<double> lowest = {10.0, 10.1, 10.2, 10.3, 10.4, 10.5};
const int last = 5;

// The area times the bin count of an envelope that keeps the acceptance at
// the field value h with the relative margin `margin`.
double kept_at(double h, double margin)
{
    return o1format::density_integral(h) * (1.0 + loss) / (1.0 + margin);
}

} // namespace

TEST(TightPlan, AHistogramServesTheIndicesThatKeepTheAcceptanceWithItsMargin)
{
    struct {
        double h;
        double margin;
        int end;
    } cases[] = {
        // Just inside the margin at index 3's lowest field value: it is
        // served; just outside: the histogram ends before it.
        {10.3, 2e-9, 3},
        {10.3, 0.5e-9, 2},
        {10.1, 2e-9, 1},
        // The end of the field values served ends every histogram.
        {10.5, 2e-9, 5},
        {11.0, 2e-9, 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tight_served_end(lowest.data(), 0, last, loss, kept_at(c.h, c.margin)), c.end)
            << c.h << " " << c.margin;
    EXPECT_EQ(tight_served_end(lowest.data(), 2, last, loss, kept_at(10.3, 2e-9)), 3);
}

TEST(TightPlan, AnEnvelopeThatDoesNotKeepTheNextIndexIsFatal)
{
    EXPECT_EQ(fatal_message_of([] { tight_served_end(lowest.data(), 0, last, loss, kept_at(10.1, 0.5e-9)); }),
              "!!! --tight: the H steps are too coarse to keep the losses");
}
