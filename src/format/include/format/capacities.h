// The capacities of the files: the largest plan that the planning files
// and O1.res may carry.  The program keeps within them as it plans and
// writes; a reader of the files refuses what goes beyond them.
#pragma once

namespace o1format {

// Room for histogram numbers 0 .. 100000 while planning.
inline constexpr int H_histogram_capacity = 100001;
// The most entries of the H-index map.
inline constexpr int H_map_capacity = 100000;
// The highest number of histograms that phase two builds: histograms are
// numbered 0 .. N_histogram_MAX - 1.
inline constexpr int N_histogram_MAX = 100000;
// The most bins that phase two builds a histogram with (the plain plan asks
// at most 1666).
inline constexpr int largest_Nd_poi = 100001;
// The most H ranges of the lookup code (Hn[0 .. 99] bound at most 99).
inline constexpr int largest_range_count = 99;
// The losses in percent that line 1 of O1.res may give: the dialog takes
// no loss below 1 and no kind of table one above 10000 (the line shows the
// loss to six decimals, so a reader allows half a unit of the last).
inline constexpr double smallest_loss_percent = 1.0;
inline constexpr double largest_loss_percent = 10000.0;

// Whether `loss_percent`, as line 1 of O1.res gives it, is a loss the
// program writes; false for a NaN.
constexpr bool loss_one_written(double loss_percent)
{
    constexpr double half_unit = 5e-7;
    return loss_percent >= smallest_loss_percent - half_unit && loss_percent <= largest_loss_percent + half_unit;
}

} // namespace o1format
