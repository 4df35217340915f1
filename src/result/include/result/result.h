// Phase two: reads the plan back, builds every histogram with the kind's
// envelope and writes O1.res.
#pragma once

#include <cstddef>
#include <cstdio>

struct table_kind;
struct plan;

// The result file, in the working directory.
const char *const result_file = "O1.res";

// Every histogram of the plan built with kind.envelope, its console line
// printed and its record appended to `out`, in histogram order: on the
// calling thread, or on `threads` worker threads with the calling thread
// writing.  A fatal condition in one histogram ends the run after the
// output of every histogram before it, as on one thread.
void write_histograms_serially(const table_kind &kind, const plan &p, int Nd_poi, FILE *out);
void write_histograms_in_parallel(const table_kind &kind, const plan &p, int Nd_poi, FILE *out, int threads);

// The finished records waiting for the writer of a parallel run take at
// most this many bytes.
const std::size_t largest_window_bytes = 64000000;

// How many finished histograms of Nd_poi bins may wait for the writer of a
// parallel run on `threads` workers: eight a worker, fewer when their
// records would pass largest_window_bytes, and at least one.
int record_window(int threads, int Nd_poi);

// Phase two of a run; returns 0 after a complete run.
int main_2(const table_kind &kind);
