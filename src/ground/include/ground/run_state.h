// The run state that every stage of the program shares.  Each process-wide
// value has one writer, named beside it; the per-thread values are what one
// thread's integrals and envelopes are working on.
#pragma once

// Smallest and largest field value of the plan (written by the range-table
// builder of the dialog).
extern double H0;
extern double H_max;

// `factor` passes through three stages, in this order:
//   1. the loss in percent, as the dialog reads it (the answer itself);
//   2. the loss as a fraction, loss / 100 (the range-table builder);
//   3. the ratio of the normalisation integrals of neighbouring histograms,
//      1 + fraction / 2 (the planning pass, before the grid is searched).
// Phase two reads stage 3 back from the planning files.
extern double factor;

// The H ranges in use (written by the range-table builder, and the steps by
// the kind of table): range j = 1 .. N_DH holds Hn[j-1] <= H < Hn[j] and has
// the quantisation step D_Hn[j].
extern int N_DH;
extern double Hn[100];
extern double D_Hn[100];

// The field value that g1 reads, one per thread, so that threads can build
// different histograms at the same time.  Written only by set_field_value.
extern thread_local constinit double H;
// Right end of the x interval that the bins of one histogram must cover;
// one per thread, like H (set by the envelope builders).
extern thread_local constinit double Xlimit;

// Tolerances of the envelope construction, set once by phase two.
extern double Acc_ridders;
extern double Acc_interval;
extern double Acc_a;

// Makes h the field value that g1 reads in the calling thread.
void set_field_value(double h);

// The set-up hook of both phases; it does nothing.
void precision();
