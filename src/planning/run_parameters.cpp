// The process-wide run parameters, the density g1 and the bin-count rule.
#include "planning/run_parameters.h"

#include <cmath>

double H0;
double H_max;
double factor;
int N_DH;
double Hn[100];
double D_Hn[100];
thread_local constinit double H = 0.0;
thread_local constinit double Xlimit = 0.0;
double Acc_ridders;
double Acc_interval;
double Acc_a;
bool tight_mode = false;

double g1(double x)
{
    return std::exp((x - 1.0) * H);
}

int nd_poi_from_factor(double ratio)
{
    double v;
    if (ratio > 1.07)
        v = 3.0 / (ratio - 1.02) + 1.0;
    else
        v = 5.0 / (ratio - 1.002);
    // A ratio of exactly 1.002 divides by zero; a v beyond the 32-bit range
    // is kept at its largest value instead of overflowing the conversion.
    if (!std::isfinite(v) || v < 1.0)
        return 1;
    if (v >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(v);
}
