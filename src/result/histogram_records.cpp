// The records of phase two: every histogram built, its console line printed
// and its record appended to O1.res in histogram order, on one thread or on
// several.  Both ways format a histogram with format_histogram.
#include "result/result.h"
#include "format/result_lines.h"
#include "ground/table_kind.h"
#include "numeric/numeric.h"
#include "plan_files/plan_files.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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

void format_histogram(histogram_text &s, int i, double H_value, int Nd_poi, const double x[], double a0, double a)
{
    double loss = (a / a0 - 1.0) * 100.0;
    s.console.clear();
    if (!o1format::append_formatted(s.console, "Histogram=%d, H=%f, number of pts=%d, loss=%f%%\n", i, H_value,
                                    Nd_poi, loss))
        nrerror("!!! cannot format a histogram record");
    o1format::histogram_record(s.record, i, H_value, Nd_poi, loss, a, x);
}

void write_text(const std::string &t, FILE *fp)
{
    if (!t.empty())
        std::fwrite(t.data(), 1, t.size(), fp);
}

} // namespace

// The histograms one after the other, each printed and written as soon as
// it is built: the run of a single thread.
void write_histograms_serially(const table_kind &kind, const plan &p, int Nd_poi, FILE *out)
{
    std::vector<double> x(static_cast<std::size_t>(Nd_poi) + 1);
    std::vector<double> f1(static_cast<std::size_t>(Nd_poi));
    histogram_text s;
    for (int i = 0; i <= p.N_histogram; i++) {
        double a0;
        double a;
        kind.envelope(p.H_histogram[i], Nd_poi, x.data(), f1.data(), &a0, &a);
        format_histogram(s, i, p.H_histogram[i], Nd_poi, x.data(), a0, a);
        write_text(s.console, stdout);
        write_text(s.record, out);
        check_file(out, result_file);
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
// largest_window_bytes, whatever the bin count).

// One histogram's finished output, waiting for the writer.
struct slot {
    histogram_text text;
    bool done = false;
};

struct parallel_run {
    const table_kind *kind;
    const plan *p;
    int Nd_poi;
    int window;
    std::vector<slot> slots;
    std::mutex lock;
    // The writer waits for a slot to be done; workers wait for room in the
    // window (one more each time a histogram is written, all at the end);
    // a worker on the fatal path waits for its turn.
    std::condition_variable slot_done;
    std::condition_variable window_open;
    std::condition_variable turn;
    int next = 0;    // the next histogram to claim
    int written = 0; // histograms 0 .. written - 1 are out
    // Workers between claiming a histogram and handing in its text, less
    // those on the fatal path.
    std::atomic<int> busy{0};
};

// The room of one slot's record: its head line and Nd_poi + 1 edges of at
// most edge_text_room characters and a line end each.
std::size_t record_room(int Nd_poi)
{
    return 256 + (o1format::edge_text_room + 1) * (static_cast<std::size_t>(Nd_poi) + 1);
}

// The run and the histogram that the calling worker is building (the run
// alone for the writer).
thread_local parallel_run *current_run = nullptr;
thread_local int current_histogram = 0;

// The fatal path of a worker: wait until every earlier histogram is written,
// then keep the lock for good, so that nothing more is written and no
// histogram is claimed or handed in; and wait until every other worker has
// stopped at the lock, so that the process ends with no thread but this one
// running.
void wait_for_turn()
{
    parallel_run &run = *current_run;
    run.busy.fetch_sub(1);
    std::unique_lock<std::mutex> hold(run.lock);
    run.turn.wait(hold, [&run] { return run.written == current_histogram; });
    hold.release();
    while (run.busy.load() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// The fatal path of the writer (a write of O1.res that failed): the same
// turn as a worker's, which is the writer's at once, every earlier
// histogram being out.  It keeps the lock for good and waits until every
// worker has stopped at it, so that only this thread calls exit; a worker on
// its own fatal path waits for a turn that never comes.
void writer_turn()
{
    parallel_run &run = *current_run;
    std::unique_lock<std::mutex> hold(run.lock);
    hold.release();
    while (run.busy.load() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void worker(parallel_run *run_address)
{
    parallel_run &run = *run_address;
    const plan &p = *run.p;
    std::vector<double> x(static_cast<std::size_t>(run.Nd_poi) + 1);
    std::vector<double> f1(static_cast<std::size_t>(run.Nd_poi));
    current_run = &run;
    for (;;) {
        int i;
        {
            std::unique_lock<std::mutex> hold(run.lock);
            run.window_open.wait(
                hold, [&run, &p] { return run.next > p.N_histogram || run.next < run.written + run.window; });
            if (run.next > p.N_histogram) {
                // No thread ends before the last histogram is out: a worker
                // that ends the run on a fatal error leaves none behind
                // that has finished without being joined.
                run.window_open.wait(hold, [&run, &p] { return run.written > p.N_histogram; });
                return;
            }
            i = run.next++;
            run.busy.fetch_add(1);
        }
        current_histogram = i;
        set_fatal_turn_hook(wait_for_turn);
        double a0;
        double a;
        run.kind->envelope(p.H_histogram[i], run.Nd_poi, x.data(), f1.data(), &a0, &a);
        slot &s = run.slots[static_cast<std::size_t>(i % run.window)];
        format_histogram(s.text, i, p.H_histogram[i], run.Nd_poi, x.data(), a0, a);
        set_fatal_turn_hook(nullptr);
        run.busy.fetch_sub(1);
        {
            std::lock_guard<std::mutex> hold(run.lock);
            s.done = true;
        }
        run.slot_done.notify_one();
    }
}

} // namespace

int record_window(int threads, int Nd_poi)
{
    std::size_t most = 8 * static_cast<std::size_t>(threads);
    std::size_t fit = largest_window_bytes / record_room(Nd_poi);
    std::size_t window = fit < most ? fit : most;
    return window < 1 ? 1 : static_cast<int>(window);
}

void write_histograms_in_parallel(const table_kind &kind, const plan &p, int Nd_poi, FILE *out, int threads)
{
    // On the heap: a worker that ends the run on a fatal error calls exit()
    // while it holds the lock and others wait on it, and exit() does not
    // unwind this frame; the run is freed only after a complete run.
    parallel_run &run = *new parallel_run;
    run.kind = &kind;
    run.p = &p;
    run.Nd_poi = Nd_poi;
    run.window = record_window(threads, Nd_poi);
    run.slots.resize(static_cast<std::size_t>(run.window));
    for (slot &s : run.slots)
        s.text.record.reserve(record_room(Nd_poi));

    std::vector<std::thread> workers;
    try {
        for (int t = 0; t < threads; t++)
            workers.emplace_back(worker, &run);
    } catch (const std::system_error &) {
        // The threads that did start do the work; none at all is fatal.
        if (workers.empty())
            nrerror("!!! cannot start the threads of phase two");
    }

    current_run = &run;
    set_fatal_turn_hook(writer_turn);
    for (int i = 0; i <= p.N_histogram; i++) {
        slot &s = run.slots[static_cast<std::size_t>(i % run.window)];
        {
            std::unique_lock<std::mutex> hold(run.lock);
            run.slot_done.wait(hold, [&s] { return s.done; });
        }
        write_text(s.text.console, stdout);
        write_text(s.text.record, out);
        check_file(out, result_file);
        {
            std::lock_guard<std::mutex> hold(run.lock);
            s.done = false;
            run.written = i + 1;
        }
        // One more histogram may be claimed; after the last one every
        // worker may end.
        if (i < p.N_histogram)
            run.window_open.notify_one();
        else
            run.window_open.notify_all();
        run.turn.notify_all();
    }
    set_fatal_turn_hook(nullptr);
    current_run = nullptr;
    for (std::thread &t : workers)
        t.join();
    delete &run;
}
