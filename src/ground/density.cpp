// The density g1 at the current field value, and the heights that cover it.
#include "ground/density.h"
#include "ground/run_state.h"
#include "runtime/fatal_error.h"

#include <cmath>
#include <cstdio>
#include <string>

double g1(double x)
{
    return std::exp((x - 1.0) * H);
}

// For H >= 0 g1 never falls as x grows, so its value at a bin's right edge is the bin's maximum
// and the only one to test.
void bin_heights(const double x[], double f1[], double a, int Nd_poi)
{
    for (int i = 0; i <= Nd_poi - 1; i++) {
        f1[i] = a / (x[i + 1] - x[i]);
        double largest = g1(x[i + 1]);
        if (largest > f1[i]) {
            const char *pattern = "!!! for f1[%d]=%f <max=%f on [%f,%f]\n";
            // The first snprintf only measures; the second writes its null onto the string's own
            // terminator.
            std::string diagnostic(
                static_cast<std::size_t>(std::snprintf(nullptr, 0, pattern, i, f1[i], largest, x[i], x[i + 1])), ' ');
            std::snprintf(diagnostic.data(), diagnostic.size() + 1, pattern, i, f1[i], largest, x[i], x[i + 1]);
            throw fatal_error("f1 must be > max of the function g1", diagnostic);
        }
    }
}
