// Seconds to load one result file with the sampler library, and the peak
// resident memory of the process that loaded it.
//
//   load_bench O1.res
//
// Prints one line, "seconds S peak_rss_mb M histograms N"; one load per
// process, so that the peak is that of this load (bench/load_bench.sh runs
// it in rounds against another build of the library).
#include "o1tables/sampler.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_bench O1.res\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<const o1tables::table> table;
    try {
        table = o1tables::load_table(argv[1]);
    } catch (const o1tables::table_error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One draw, so that the table is used.
    o1tables::o1_distribution d(table);
    std::mt19937_64 gen(1);
    volatile double x = d(gen);
    (void)x;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds %.4f peak_rss_mb %.1f\n", seconds, static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
