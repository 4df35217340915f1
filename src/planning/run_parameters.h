// The run parameters that every stage of the program shares, the density
// g1 and the bin-count rule.
#pragma once

// Smallest and largest field value of the plan.
extern double H0;
extern double H_max;
// The loss in percent as the dialog reads it, then the loss as a fraction,
// then the ratio of the normalisation integrals of neighbouring histograms.
extern double factor;
// The H ranges in use: range j = 1 .. N_DH holds Hn[j-1] <= H < Hn[j] and
// has the quantisation step D_Hn[j].
extern int N_DH;
extern double Hn[100];
extern double D_Hn[100];
// The field value being worked on; g1 reads it.  Each thread has its own,
// so that threads can build different histograms at the same time.
extern thread_local constinit double H;
// Right end of the x interval that the bins of one histogram must cover;
// one per thread, like H.
extern thread_local constinit double Xlimit;
// Tolerances of the envelope construction, set once by phase two.
extern double Acc_ridders;
extern double Acc_interval;
extern double Acc_a;

// Set by the option --tight: build the tight plan and envelopes.
extern bool tight_mode;

// The density exp((x - 1) * H) at the current field value H.
double g1(double x);

// The number of bins of every histogram for the ratio `ratio`.
int nd_poi_from_factor(double ratio);
