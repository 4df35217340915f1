// Phase two: reads the plan back, builds every histogram with the kind's
// envelope and writes O1.res.
#pragma once

#include "ground/table_kind.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>

struct plan;

// The result file, in the working directory.
const char *const result_file = "O1.res";

// Where the records of the histograms go, one whole record a call.
using record_sink = std::function<void(const std::string &record)>;

// Every histogram of the plan built with kind.envelope, its console line
// printed and its record handed to `out`, in histogram order: on the
// calling thread, or on `threads` worker threads with the calling thread
// writing (on the calling thread alone when no worker can start).  Where
// `known` holds a record for histogram i with its field value and bin
// count, the histogram is built from it with kind.envelope_from_record.  A
// histogram that cannot be built throws its error after the output of every
// histogram before it, as on one thread.
void write_histograms_serially(const table_kind &kind, const plan &p, int Nd_poi, const record_sink &out,
                               std::span<const envelope_record> known = {});
void write_histograms_in_parallel(const table_kind &kind, const plan &p, int Nd_poi, const record_sink &out,
                                  int threads, std::span<const envelope_record> known = {});

// The finished records waiting for the writer of a parallel run take at
// most this many bytes.
const std::size_t largest_window_bytes = 64000000;

// How many finished histograms of Nd_poi bins may wait for the writer of a
// parallel run on `threads` workers: eight a worker, fewer when their
// records would pass largest_window_bytes, and at least one.
int record_window(int threads, int Nd_poi);

// Phase two of a run; returns 0 after a complete run.  With `made`, the
// bytes that the planning pass wrote, planning files that do not hold them
// any more are fatal before O1.res is touched, and the records of the
// envelopes that the pass built (`envelopes`) are used; without it they are
// not.  O1.res is replaced only once it is whole; a run that fails on the
// way leaves it as it was, and what it wrote in O1.res.partial.
int main_2(const table_kind &kind, const planning_texts *made = nullptr,
           std::span<const envelope_record> envelopes = {});
