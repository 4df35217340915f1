// The writer of a parallel phase two that cannot write O1.res ends the run
// only once no worker is building any more: no thread runs on into exit().
#include "ground/table_kind.h"
#include "plan_files/plan_files.h"
#include "result/result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> building{0};

// An envelope that takes a while: equal bins, the loss 0.
void slow_envelope(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a)
{
    (void)H_value;
    building.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int j = 0; j <= Nd_poi; j++)
        x[j] = (2.0 * j) / Nd_poi - 1.0;
    for (int j = 0; j < Nd_poi; j++)
        f1[j] = 1.0;
    *a0 = 2.0 / Nd_poi;
    *a = *a0;
    building.fetch_sub(1);
}

void tell_builders_at_exit()
{
    if (building.load() > 0)
        std::fprintf(stderr, "a worker was still building at exit\n");
}

} // namespace

TEST(ThreadsWriterFatal, NoWorkerBuildsWhenTheRunEnds)
{
    EXPECT_EXIT(
        {
            std::atexit(tell_builders_at_exit);
            table_kind kind{};
            kind.envelope = slow_envelope;
            plan p{};
            p.N_histogram = 63;
            p.Nd_poi = 1000;
            p.H_histogram.assign(64, 1.0);
            // A record of 1000 edges overflows the buffer at once.
            FILE *out = std::fopen("/dev/full", "w");
            write_histograms_in_parallel(kind, p, p.Nd_poi, out, 8);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^!!! cannot write or read the file O1\\.res: No space left on device\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
}
