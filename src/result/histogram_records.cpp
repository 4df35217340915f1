// The records of phase two: every histogram built, its console line printed
// and its record appended to O1.res in histogram order, on one thread or on
// several.
#include "result/result.h"
#include "planning/run_parameters.h"
#include "numeric/numeric.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The histograms one after the other, each printed and written as soon as
// it is built: the run of a single thread.
void write_histograms_serially(const plan &p, int Nd_poi, FILE *out)
{
    std::vector<double> x(static_cast<std::size_t>(Nd_poi) + 1);
    std::vector<double> f1(static_cast<std::size_t>(Nd_poi));
    for (int i = 0; i <= p.N_histogram; i++) {
        double a0;
        double a;
        build_histogram(p.H_histogram[i], Nd_poi, x.data(), f1.data(), &a0, &a);
        double loss = (a / a0 - 1.0) * 100.0;
        std::printf("Histogram=%d, H=%f, number of pts=%d, loss=%f%%\n", i, H, Nd_poi, loss);
        std::fprintf(out, "%d %f %d %f %20.16e\n", i, p.H_histogram[i], Nd_poi, loss, a);
        for (int j = 0; j <= Nd_poi; j++)
            std::fprintf(out, "%20.16e\n", x[j]);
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
// `window` finished histograms wait in memory.

// Text appended to a buffer that grows only when the text does not fit.
struct text {
    std::vector<char> bytes;
    std::size_t length = 0;
};

[[gnu::format(printf, 2, 3)]] void append(text &t, const char *format, ...)
{
    for (;;) {
        std::size_t room = t.bytes.size() - t.length;
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(t.bytes.data() + t.length, room, format, args);
        va_end(args);
        if (n < 0)
            nrerror("!!! cannot format a histogram record");
        if (static_cast<std::size_t>(n) < room) {
            t.length += static_cast<std::size_t>(n);
            return;
        }
        t.bytes.resize(t.length + static_cast<std::size_t>(n) + 1);
    }
}

// One histogram's finished output, waiting for the writer.
struct slot {
    text console;
    text record;
    bool done = false;
};

struct parallel_run {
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

// The run and the histogram that the calling worker is building.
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

void format_histogram(slot &s, int i, double H_value, int Nd_poi, const double x[], double a0, double a)
{
    double loss = (a / a0 - 1.0) * 100.0;
    s.console.length = 0;
    append(s.console, "Histogram=%d, H=%f, number of pts=%d, loss=%f%%\n", i, H, Nd_poi, loss);
    s.record.length = 0;
    append(s.record, "%d %f %d %f %20.16e\n", i, H_value, Nd_poi, loss, a);
    std::size_t need = s.record.length + (static_cast<std::size_t>(Nd_poi) + 1) * (edge_text_room + 1);
    if (s.record.bytes.size() < need)
        s.record.bytes.resize(need);
    char *end = s.record.bytes.data() + s.record.length;
    for (int j = 0; j <= Nd_poi; j++) {
        end += format_edge(end, x[j]);
        *end++ = '\n';
    }
    s.record.length = static_cast<std::size_t>(end - s.record.bytes.data());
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
        build_histogram(p.H_histogram[i], run.Nd_poi, x.data(), f1.data(), &a0, &a);
        slot &s = run.slots[static_cast<std::size_t>(i % run.window)];
        format_histogram(s, i, p.H_histogram[i], run.Nd_poi, x.data(), a0, a);
        set_fatal_turn_hook(nullptr);
        run.busy.fetch_sub(1);
        {
            std::lock_guard<std::mutex> hold(run.lock);
            s.done = true;
        }
        run.slot_done.notify_one();
    }
}

void write_text(const text &t, FILE *fp)
{
    if (t.length > 0)
        std::fwrite(t.bytes.data(), 1, t.length, fp);
}

} // namespace

void write_histograms_in_parallel(const plan &p, int Nd_poi, FILE *out, int threads)
{
    // On the heap: a worker that ends the run on a fatal error calls exit()
    // while it holds the lock and others wait on it, and exit() does not
    // unwind this frame; the run is freed only after a complete run.
    parallel_run &run = *new parallel_run;
    run.p = &p;
    run.Nd_poi = Nd_poi;
    run.window = 8 * threads;
    run.slots.resize(static_cast<std::size_t>(run.window));
    std::size_t record_size = 256 + (edge_text_room + 1) * (static_cast<std::size_t>(Nd_poi) + 1);
    for (slot &s : run.slots) {
        s.console.bytes.resize(256);
        s.record.bytes.resize(record_size);
    }

    std::vector<std::thread> workers;
    try {
        for (int t = 0; t < threads; t++)
            workers.emplace_back(worker, &run);
    } catch (const std::system_error &) {
        // The threads that did start do the work; none at all is fatal.
        if (workers.empty())
            nrerror("!!! cannot start the threads of phase two");
    }

    for (int i = 0; i <= p.N_histogram; i++) {
        slot &s = run.slots[static_cast<std::size_t>(i % run.window)];
        {
            std::unique_lock<std::mutex> hold(run.lock);
            run.slot_done.wait(hold, [&s] { return s.done; });
        }
        write_text(s.console, stdout);
        write_text(s.record, out);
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
    for (std::thread &t : workers)
        t.join();
    delete &run;
}


int format_edge(char *buf, double v)
{
    if (std::isfinite(v)) {
        // The same digits as printf's "%.16e", to which the standard ties
        // to_chars; at least 22 characters, so the width 20 adds nothing.
        std::to_chars_result r = std::to_chars(buf, buf + edge_text_room, v, std::chars_format::scientific, 16);
        if (r.ec == std::errc() && r.ptr - buf >= 20)
            return static_cast<int>(r.ptr - buf);
    }
    return std::snprintf(buf, edge_text_room, "%20.16e", v);
}

