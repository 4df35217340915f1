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

void precision()
{
}
