// What the benches that draw share: the table named on their command line,
// and the field values they draw at.
#pragma once

#include "o1tables/table_view.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

// The table of `path`; a file that the library refuses ends the bench with
// the loader's message and status 1.
inline std::shared_ptr<const o1tables::table> load_or_exit(const char *path)
{
    try {
        return o1tables::load_table(path);
    } catch (const o1tables::table_error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(1);
    }
}

// 4096 field values spread uniformly over ]H0, H_max[, the same sequence for
// every bench and run; none is 0, at which the inversion would divide by 0.
inline std::vector<double> spread_field_values(const o1tables::table &t)
{
    std::mt19937_64 setup(7);
    std::uniform_real_distribution<double> spread(t.H0, t.H_max);
    std::vector<double> Hs(4096);
    for (double &h : Hs) {
        do
            h = spread(setup);
        while (!(h > 0.0 && h > t.H0 && h < t.H_max));
    }
    return Hs;
}
