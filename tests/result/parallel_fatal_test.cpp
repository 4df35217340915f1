// A histogram that cannot be built, or a record that cannot be written, in
// a parallel phase two: the records before it go out in order, the error
// comes back to the caller as on one thread, and no worker is still
// building when it does.
#include "ground/table_kind.h"
#include "plan_files/plan_files.h"
#include "result/result.h"
#include "runtime/fatal_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> building{0};
// The histogram, by its field value, that cannot be built.
double failing_H = -1.0;

// An envelope that takes a while: equal bins, the loss 0; at failing_H a
// fatal error with a diagnostic.
histogram_areas slow_envelope(double H_value, int Nd_poi, double x[], double f1[])
{
    building.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    building.fetch_sub(1);
    if (H_value == failing_H)
        throw fatal_error("f1 must be > max of the function g1", "!!! for f1[0]=...\n");
    for (int j = 0; j <= Nd_poi; j++)
        x[j] = (2.0 * j) / Nd_poi - 1.0;
    for (int j = 0; j < Nd_poi; j++)
        f1[j] = 1.0;
    return histogram_areas{2.0 / Nd_poi, 2.0 / Nd_poi};
}

// The console goes nowhere while a test runs.
class ThreadsFatal : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::fflush(stdout);
        console = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
        building = 0;
        failing_H = -1.0;
    }
    void TearDown() override
    {
        std::fflush(stdout);
        dup2(console, 1);
        close(console);
    }
    int console = -1;
};

plan plan_of(int histograms)
{
    plan p{};
    p.N_histogram = histograms - 1;
    p.Nd_poi = 10;
    for (int i = 0; i < histograms; i++)
        p.H_histogram.push_back(i);
    return p;
}

// The number of each record the sink got.
std::vector<int> numbers_of(const std::vector<std::string> &records)
{
    std::vector<int> numbers;
    for (const std::string &r : records)
        numbers.push_back(std::stoi(r));
    return numbers;
}

std::vector<int> zero_to(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; i++)
        v.push_back(i);
    return v;
}

} // namespace

TEST_F(ThreadsFatal, AHistogramThatCannotBeBuiltEndsTheRunAfterTheOnesBeforeIt)
{
    table_kind kind{};
    kind.envelope = slow_envelope;
    plan p = plan_of(64);
    for (double fails : {0.0, 1.0, 23.0, 63.0}) {
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE("histogram " + std::to_string(fails) + ", " + std::to_string(threads) + " threads");
            failing_H = fails;
            std::vector<std::string> records;
            record_sink sink = [&records](const std::string &r) { records.push_back(r); };
            std::string message;
            std::string diagnostic;
            try {
                if (threads == 1)
                    write_histograms_serially(kind, p, p.Nd_poi, sink);
                else
                    write_histograms_in_parallel(kind, p, p.Nd_poi, sink, threads);
            } catch (const fatal_error &e) {
                message = e.message();
                diagnostic = e.diagnostic();
            }
            EXPECT_EQ(message, "f1 must be > max of the function g1");
            EXPECT_EQ(diagnostic, "!!! for f1[0]=...\n");
            EXPECT_EQ(numbers_of(records), zero_to(static_cast<int>(fails)));
            EXPECT_EQ(building.load(), 0);
        }
    }
}

TEST_F(ThreadsFatal, ARecordThatCannotBeWrittenStopsTheWorkers)
{
    table_kind kind{};
    kind.envelope = slow_envelope;
    plan p = plan_of(64);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::string> records;
        record_sink sink = [&records](const std::string &r) {
            if (records.size() == 5)
                throw fatal_error("!!! cannot write or read the file O1.res: No space left on device");
            records.push_back(r);
        };
        std::string message;
        try {
            write_histograms_in_parallel(kind, p, p.Nd_poi, sink, threads);
        } catch (const fatal_error &e) {
            message = e.message();
        }
        EXPECT_EQ(message, "!!! cannot write or read the file O1.res: No space left on device");
        EXPECT_EQ(numbers_of(records), zero_to(5));
        EXPECT_EQ(building.load(), 0);
    }
}
