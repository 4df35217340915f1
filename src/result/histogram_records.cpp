// The records of phase two: every histogram built, its console line printed
// and its record handed to the sink in histogram order, on one thread or on
// several.  Both ways format a histogram with format_histogram.
#include "result/result.h"
#include "format/result_lines.h"
#include "ground/table_kind.h"
#include "plan_files/plan_files.h"
#include "runtime/fatal_error.h"

#include <bit>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One histogram's finished output: its console line and its record.
struct histogram_text {
    std::string console;
    std::string record;
};

void format_histogram(histogram_text &s, int i, double H_value, int Nd_poi, const double x[],
                      histogram_areas areas)
{
    double loss = (areas.a / areas.a0 - 1.0) * 100.0;
    s.console.clear();
    if (!o1format::append_formatted(s.console, "Histogram=%d, H=%f, number of pts=%d, loss=%f%%\n", i, H_value,
                                    Nd_poi, loss))
        nrerror("!!! cannot format a histogram record");
    o1format::histogram_record(s.record, i, H_value, Nd_poi, loss, areas.a, x);
}

// Histogram i's envelope: from the plan's record of it where the record is
// for its field value and bin count (the same doubles), else built.
histogram_areas build_histogram(const table_kind &kind, const plan &p, int i, int Nd_poi,
                                std::span<const envelope_record> known, double x[], double f1[])
{
    double H_value = p.H_histogram[static_cast<std::size_t>(i)];
    std::size_t k = static_cast<std::size_t>(i);
    if (kind.envelope_from_record != nullptr && k < known.size() && known[k].Nd_poi == Nd_poi &&
        std::bit_cast<std::uint64_t>(known[k].H) == std::bit_cast<std::uint64_t>(H_value))
        return kind.envelope_from_record(known[k], x, f1);
    return kind.envelope(H_value, Nd_poi, x, f1);
}

void write_out(const histogram_text &s, const record_sink &out)
{
    std::fwrite(s.console.data(), 1, s.console.size(), stdout);
    out(s.record);
}

} // namespace

// The histograms one after the other, each printed and written as soon as
// it is built: the run of a single thread.
void write_histograms_serially(const table_kind &kind, const plan &p, int Nd_poi, const record_sink &out,
                               std::span<const envelope_record> known)
{
    std::vector<double> x(static_cast<std::size_t>(Nd_poi) + 1);
    std::vector<double> f1(static_cast<std::size_t>(Nd_poi));
    histogram_text s;
    for (int i = 0; i <= p.N_histogram; i++) {
        histogram_areas areas = build_histogram(kind, p, i, Nd_poi, known, x.data(), f1.data());
        format_histogram(s, i, p.H_histogram[i], Nd_poi, x.data(), areas);
        write_out(s, out);
    }
}

namespace {

// ---- the parallel run ---------------------------------------------------
//
// Worker threads claim the histograms in increasing order, build them and
// format their console line and record into a slot; the calling thread
// writes the slots out in histogram order.  A worker claims histogram i only
// once i lies within `window` histograms of the writer, so that at most
// `window` finished histograms wait in memory (record_window: at most
// largest_window_bytes, whatever the bin count).  A histogram that cannot be
// built leaves its error in its slot: the writer writes every histogram
// before it, then stops the workers and throws the error, so that the run
// ends as a serial run would.

// One histogram's finished output, or the error that stopped it, waiting
// for the writer.
struct slot {
    histogram_text text;
    std::exception_ptr error;
    bool done = false;
};

struct parallel_run {
    const table_kind *kind;
    const plan *p;
    int Nd_poi;
    std::span<const envelope_record> known;
    int window;
    std::vector<slot> slots;
    std::mutex lock;
    // The writer waits for a slot to be done; workers wait for room in the
    // window (one more each time a histogram is written) or for the end.
    std::condition_variable slot_done;
    std::condition_variable window_open;
    int next = 0;    // the next histogram to claim
    int written = 0; // histograms 0 .. written - 1 are out
    // No histogram is claimed any more: the last one is out, a histogram
    // could not be built, or the writer stopped.
    bool stop = false;
};

// The room of one slot's record: its head line and Nd_poi + 1 edges of at
// most edge_text_room characters and a line end each.
std::size_t record_room(int Nd_poi)
{
    return 256 + (o1format::edge_text_room + 1) * (static_cast<std::size_t>(Nd_poi) + 1);
}

void worker(parallel_run *run_address)
{
    parallel_run &run = *run_address;
    const plan &p = *run.p;
    std::vector<double> x(static_cast<std::size_t>(run.Nd_poi) + 1);
    std::vector<double> f1(static_cast<std::size_t>(run.Nd_poi));
    for (;;) {
        int i;
        {
            std::unique_lock<std::mutex> hold(run.lock);
            run.window_open.wait(hold, [&run, &p] {
                return run.stop || run.next > p.N_histogram || run.next < run.written + run.window;
            });
            if (run.stop || run.next > p.N_histogram)
                return;
            i = run.next++;
        }
        slot &s = run.slots[static_cast<std::size_t>(i % run.window)];
        std::exception_ptr error;
        try {
            histogram_areas areas = build_histogram(*run.kind, p, i, run.Nd_poi, run.known, x.data(), f1.data());
            format_histogram(s.text, i, p.H_histogram[i], run.Nd_poi, x.data(), areas);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> hold(run.lock);
            s.error = error;
            s.done = true;
            // The histograms after a failed one would never be written.
            if (error)
                run.stop = true;
        }
        run.slot_done.notify_one();
        if (error)
            run.window_open.notify_all();
    }
}

// The workers of a run, stopped and joined on every way out of the writer.
struct workers {
    parallel_run &run;
    std::vector<std::thread> threads;
    explicit workers(parallel_run &r) : run(r) {}
    ~workers()
    {
        {
            std::lock_guard<std::mutex> hold(run.lock);
            run.stop = true;
        }
        run.window_open.notify_all();
        for (std::thread &t : threads)
            t.join();
    }
    workers(const workers &) = delete;
    workers &operator=(const workers &) = delete;
};

} // namespace

int record_window(int threads, int Nd_poi)
{
    std::size_t most = 8 * static_cast<std::size_t>(threads);
    std::size_t fit = largest_window_bytes / record_room(Nd_poi);
    std::size_t window = fit < most ? fit : most;
    return window < 1 ? 1 : static_cast<int>(window);
}

void write_histograms_in_parallel(const table_kind &kind, const plan &p, int Nd_poi, const record_sink &out,
                                  int threads, std::span<const envelope_record> known)
{
    parallel_run run;
    run.kind = &kind;
    run.p = &p;
    run.Nd_poi = Nd_poi;
    run.known = known;
    run.window = record_window(threads, Nd_poi);
    run.slots.resize(static_cast<std::size_t>(run.window));
    for (slot &s : run.slots)
        s.text.record.reserve(record_room(Nd_poi));

    workers started(run);
    for (int t = 0; t < threads; t++) {
        try {
            started.threads.emplace_back(worker, &run);
        } catch (const std::system_error &) {
            // The threads that did start do the work.
            break;
        }
    }
    if (started.threads.empty()) {
        write_histograms_serially(kind, p, Nd_poi, out, known);
        return;
    }

    for (int i = 0; i <= p.N_histogram; i++) {
        slot &s = run.slots[static_cast<std::size_t>(i % run.window)];
        {
            std::unique_lock<std::mutex> hold(run.lock);
            run.slot_done.wait(hold, [&s] { return s.done; });
        }
        if (s.error)
            std::rethrow_exception(s.error);
        write_out(s.text, out);
        {
            std::lock_guard<std::mutex> hold(run.lock);
            s.done = false;
            run.written = i + 1;
        }
        // One more histogram may be claimed.
        run.window_open.notify_one();
    }
}
