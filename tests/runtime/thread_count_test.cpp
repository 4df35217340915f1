// OMP_NUM_THREADS limits the threads; a setting that is no whole number of
// 1 or more leaves the default, every core the process may use.
#include "runtime/threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>

TEST(ThreadCount, FollowsOmpNumThreads)
{
    unsetenv("OMP_NUM_THREADS");
    cpu_set_t cpus;
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    int cores = CPU_COUNT(&cpus);
    EXPECT_EQ(thread_count(), cores);

    struct setting {
        const char *value;
        int threads;
    } cases[] = {
        {"1", 1}, {"3", 3}, {"4,2", 4}, {"64", 64}, {"0", cores}, {"-2", cores}, {"", cores}, {"two", cores},
        {"3x", cores},
    };
    for (const setting &c : cases) {
        setenv("OMP_NUM_THREADS", c.value, 1);
        EXPECT_EQ(thread_count(), c.threads) << "OMP_NUM_THREADS=\"" << c.value << "\"";
    }
    unsetenv("OMP_NUM_THREADS");
}
