// How many threads the parallel parts of a run use.
#include "runtime/threads.h"

#include <cstdlib>
#include <sched.h>
#include <thread>

int thread_count()
{
    // OMP_NUM_THREADS may hold a list ("4,2"); its first number counts here.
    // A value that is no whole number of 1 or more is ignored, as OpenMP
    // programs ignore it.
    const char *setting = std::getenv("OMP_NUM_THREADS");
    if (setting != nullptr) {
        char *end = nullptr;
        long n = std::strtol(setting, &end, 10);
        if (end != setting && (*end == '\0' || *end == ',') && n >= 1)
            return n > 1024 ? 1024 : static_cast<int>(n);
    }
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        int n = CPU_COUNT(&cpus);
        if (n >= 1)
            return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n >= 1 ? static_cast<int>(n) : 1;
}
