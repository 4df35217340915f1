// The lowest field value of every lookup index, from the ranges of the
// lookup code as the table holds them.
#include "index_edges.h"
#include "format/lookup_index.h"

#include <cmath>

// Expects the ranges in increasing order of their bounds, since each one starts where the one
// before ended.
std::vector<double> index_edges(const o1tables::table &t, double from, double to)
{
    std::vector<double> points{from};
    double bottom = -HUGE_VAL;
    for (const o1tables::lookup_range &range : t.ranges) {
        double lo = bottom > from ? bottom : from;
        double hi = range.bound < to ? range.bound : to;
        if (lo < hi) {
            // When lo equals `from` it is already in the list.
            if (lo > from) {
                points.push_back(std::nextafter(lo, -HUGE_VAL));
                points.push_back(lo);
            }
            int first = range.cst + static_cast<int>(lo / range.step);
            // A bound is exclusive, so the last index is that of the double below it: with bound 2
            // and step 0.5 it is 3, not 4.
            int last = range.cst + static_cast<int>(std::nextafter(hi, -HUGE_VAL) / range.step);
            o1format::lookup_line line{range.bound, range.cst, range.step};
            // Starts after `first`, whose beginning is already listed or lies below `from`.
            for (int m = first + 1; m <= last; m++) {
                double v = o1format::lowest_of_index(line, m);
                points.push_back(std::nextafter(v, -HUGE_VAL));
                points.push_back(v);
            }
        }
        bottom = range.bound;
    }
    points.push_back(std::nextafter(to, -HUGE_VAL));
    return points;
}
