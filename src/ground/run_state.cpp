// The process-wide and per-thread run state.
#include "ground/run_state.h"

// The values before the first dialog; the dialog sets all three.
double H0 = 0.0;
double H_max = 200.0;
double factor = 0.1;
int N_DH;
double Hn[100];
double D_Hn[100];
thread_local constinit double H = 0.0;
thread_local constinit double Xlimit = 0.0;
double Acc_ridders;
double Acc_interval;
double Acc_a;

void set_field_value(double h)
{
    H = h;
}

void set_interval_end(double x)
{
    Xlimit = x;
}

plan_values run_plan_values()
{
    plan_values v;
    v.H0 = H0;
    v.H_max = H_max;
    v.ratio = factor;
    v.ranges.N_DH = N_DH;
    for (int j = 0; j < 100; j++) {
        v.ranges.Hn[j] = Hn[j];
        v.ranges.D_Hn[j] = D_Hn[j];
    }
    return v;
}

void precision()
{
}
