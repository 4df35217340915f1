// Phase two: reads the plan from temp2.tmp, writes the head of O1.res,
// copies temp1.tmp into it, and appends one record per histogram.
#include "result/result.h"
#include "envelope/envelope.h"
#include "envelope/tight_envelope.h"
#include "planning/tight_plan.h"
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "numeric/numeric.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const char *const plan_numbers = "temp2.tmp";
const char *const plan_text = "temp1.tmp";
const char *const result_file = "O1.res";

[[noreturn]] void damaged_plan(int line, const char *what)
{
    std::string message = std::string("!!! the file ") + plan_numbers + " is damaged: line " + std::to_string(line) +
                          " " + what;
    nrerror(message.c_str());
}

// A line of temp2.tmp that could not be taken: a failed read names its
// reason, anything else is a damaged line.
[[noreturn]] void plan_line_failed(FILE *in, int line, const char *what)
{
    check_file(in, plan_numbers);
    damaged_plan(line, what);
}

// Copies temp1.tmp, already open as `in`, into `out` and closes it.
void copy_plan_text(FILE *in, FILE *out)
{
    int c;
    while ((c = std::fgetc(in)) != EOF)
        std::fputc(c, out);
    check_file(in, plan_text);
    std::fclose(in);
}

} // namespace

void read_plan(FILE *in, plan &p)
{
    if (std::fscanf(in, "%lf %lf\n", &p.H0, &p.H_max) != 2)
        plan_line_failed(in, 1, "is missing or is not two numbers");
    int histograms;
    if (std::fscanf(in, "%d %lf\n", &histograms, &p.factor) != 2)
        plan_line_failed(in, 2, "is missing or is not two numbers");
    if (histograms < 1)
        damaged_plan(2, "plans no histogram");
    if (!std::isfinite(p.factor) || !(p.factor > 1.0))
        damaged_plan(2, "gives no area ratio above 1");
    if (nd_poi_from_factor(p.factor) > largest_Nd_poi)
        damaged_plan(2, "gives an area ratio that needs more than 100001 bins");
    p.N_histogram = histograms - 1;
    if (p.N_histogram >= N_histogram_MAX) {
        std::printf("N_histogram=%d >= N_histogram_MAX=%d\n", p.N_histogram, N_histogram_MAX);
        nrerror("N_histogram must be < N_histogram_MAX\n");
    }
    p.H_histogram.resize(static_cast<std::size_t>(p.N_histogram) + 1);
    for (int i = 0; i <= p.N_histogram; i++) {
        int number;
        if (std::fscanf(in, "%d %lf\n", &number, &p.H_histogram[i]) != 2)
            plan_line_failed(in, i + 3, "is missing or is not two numbers");
        if (!std::isfinite(p.H_histogram[i]))
            damaged_plan(i + 3, "gives no finite field value");
        // Phase one plans no field value below 0, and no envelope is built
        // for one.
        if (p.H_histogram[i] < 0.0)
            damaged_plan(i + 3, "gives a negative field value");
    }
    if (std::fscanf(in, "%d\n", &p.map_size) != 1)
        plan_line_failed(in, p.N_histogram + 4, "is missing or is not a number");
    if (p.map_size < 0 || p.map_size > H_map_capacity)
        damaged_plan(p.N_histogram + 4, "gives no valid map size");
    check_file(in, plan_numbers);
}

namespace {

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

} // namespace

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

void build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a)
{
    if (tight_mode) {
        tight_build_histogram(H_value, Nd_poi, x, f1, a0, a);
        return;
    }
    H = H_value;
    if (H == 0.0) {
        // g1 is 1 everywhere: equal bins of height 1.001.
        for (int j = 0; j <= Nd_poi; j++)
            x[j] = (2.0 * j) / Nd_poi - 1.0;
        *a0 = 2.0 / Nd_poi;
        *a = 1.001 * *a0;
    } else {
        Xlimit = 1.0 + 0.01 / Nd_poi;
        x[0] = -1.0;
        *a0 = qromb_monotone(g1, -1.0, 1.0) / Nd_poi;
        *a = find_a(*a0, x, Nd_poi);
        corrections(x, f1, a, Nd_poi);
    }
}

int main_2()
{
    precision();
    Acc_interval = 0.1;
    Acc_ridders = 1e-8;
    Acc_a = 1e-7;

    plan p;
    FILE *numbers = open_file(plan_numbers, "r");
    read_plan(numbers, p);
    std::fclose(numbers);
    int N_histogram = p.N_histogram;
    int Nd_poi = tight_mode ? tight_nd_poi(p.factor, p.H_max) : nd_poi_from_factor(p.factor);
    int N_H_max = p.map_size + 5;

    // temp1.tmp is opened and tried first, so that one that is missing or
    // cannot be read leaves O1.res as it was.
    FILE *text = open_file(plan_text, "r");
    int first = std::fgetc(text);
    if (first != EOF)
        std::ungetc(first, text);
    check_file(text, plan_text);
    FILE *out = open_file(result_file, "w");
    std::fprintf(out, "-> O(1) with H0=%f -> H_max=%f and loss=%f%%\n", p.H0, p.H_max, (p.factor - 1.0) * 200.0);
    std::fputs("------------------------------------------------------\n", out);
    std::fputs("----> 1. copy these lines (do not remove!) -----------------\n", out);
    std::fputs("--> a. in C: at the beginning of the main program \n", out);
    std::fprintf(out, "#define Nd_poi                   %d    // nb of points of each histogram\n", Nd_poi);
    std::fprintf(out, "#define N_histogram              %d    // nb of histograms\n", N_histogram);
    std::fprintf(out, "#define N_H_max                 %d    // real H -> (int) -> value of H of histogram \n", N_H_max);
    std::fputs("-\n", out);
    std::fputs("--> b. in FORTRAN: replace everywhere  \n", out);
    std::fprintf(out, "PARAMETER(Nd_poi=%d,N_hist=%d,N_O_m=%d)\n", Nd_poi, N_histogram, N_H_max);
    std::fputs("-\n", out);
    copy_plan_text(text, out);
    std::fprintf(out, "%d\n", N_histogram);
    check_file(out, result_file);

    int threads = thread_count();
    if (threads > N_histogram + 1)
        threads = N_histogram + 1;
    if (threads == 1)
        write_histograms_serially(p, Nd_poi, out);
    else
        write_histograms_in_parallel(p, Nd_poi, out, threads);
    close_file(out, result_file);

    std::printf("%s\n", "\n     ---------------------------------------------------");
    std::printf("%s\n", "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY");
    std::printf("%s\n", "You must COPY THE FIRST LINES of O1.res in your program");
    std::printf("%s\n", "You can remove the files temp1.tmp and temp2.tmp");
    std::printf("%s\n", "     ---------------------------------------------------\n");
    return 0;
}
