// The run state: the named values of the program's dialog and of phase
// two.  Each process-wide value has one writer, named beside it; the
// per-thread values are what one thread's integrals and envelopes are
// working on.  The kinds of table get what they read of it as arguments
// (ground/table_kind.h).
#pragma once

#include "ground/table_kind.h"

// Smallest and largest field value of the plan (written by the range-table
// builder of the dialog).
extern double H0;
extern double H_max;

// `factor` passes through three stages, in this order:
//   1. the loss in percent, as the dialog reads it (the answer itself);
//   2. the loss as a fraction, loss / 100 (the range-table builder);
//   3. the ratio of the normalisation integrals of neighbouring histograms,
//      1 + fraction / 2 (the planning pass, before the plan is made).
// Phase two reads stage 3 back from the planning files.
extern double factor;

// The H ranges in use, with the steps of the kind of table (written by the
// range-table builder): range j = 1 .. N_DH holds Hn[j-1] <= H < Hn[j] and
// has the quantisation step D_Hn[j].
extern int N_DH;
extern double Hn[100];
extern double D_Hn[100];

// The field value that g1 reads, one per thread, so that threads can build
// different histograms at the same time.  Written only by set_field_value.
extern thread_local constinit double H;
// Right end of the x interval that the bins of one plain histogram must
// cover; one per thread, like H.  Written only by set_interval_end.
extern thread_local constinit double Xlimit;

// Tolerances of the plain envelope's searches, set once by phase two.
extern double Acc_ridders;
extern double Acc_interval;
extern double Acc_a;

// Makes h the field value that g1 reads in the calling thread.
void set_field_value(double h);

// Makes x the right end of the interval of the calling thread's bins.
void set_interval_end(double x);

// The plan's values as the run holds them once the dialog has set the
// range table and the planning pass has taken factor to its third stage.
plan_values run_plan_values();

// The set-up hook that both phases call first: the one place where a build
// that needs the floating-point environment set would set it.  It does
// nothing here.
void precision();
