// The pieces of the --tight area search, timed on the cores the process may
// run on (pin it with taskset): one walk, several walks in one loop, the
// team's start and hand-off, and whole envelopes with teams of 1, 2, 4 ...
// threads up to the cores given.  Each figure is the median of 15 rounds.
//
//   tight_walk_bench [H [Nd_poi]]   (1e6 and 1666 by default)
//
// A wrong argument ends the run with status 2.
#include "tight/area_walks.h"
#include "tight/tight.h"
#include "format/density_integral.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <vector>

namespace {

const int rounds = 15;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds per call of f, the median of `rounds` rounds of `calls`.
template <class F> double us_per_call(int calls, F f)
{
    std::vector<double> t;
    for (int r = 0; r < rounds; r++) {
        auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < calls; c++)
            f(c);
        auto stop = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::micro>(stop - start).count() / calls);
    }
    return median(t);
}

bool parse(const char *text, double *v)
{
    char *end = nullptr;
    *v = std::strtod(text, &end);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char **argv)
{
    double h = 1e6;
    double bins = 1666;
    if (argc > 3 || (argc > 1 && !parse(argv[1], &h)) || (argc > 2 && !parse(argv[2], &bins)) || !(h >= 0.0) ||
        !(bins >= 1 && bins <= 100000)) {
        std::fprintf(stderr, "usage: tight_walk_bench [H [Nd_poi]]\n");
        return 2;
    }
    int n = static_cast<int>(bins);
    cpu_set_t cpus;
    int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    std::printf("H=%g, Nd_poi=%d, %d cores; medians of %d rounds\n", h, n, cores, rounds);

    std::vector<double> x(static_cast<std::size_t>(n) + 1);
    double a = tight_envelope(h, n, x.data());
    // Areas around the envelope's, a new one at each call, as in a search.
    auto area = [&](int c) { return a * (1.0 + (c % 400 - 200) * 1e-9); };

    std::vector<std::vector<double>> edges(lanes_per_thread, std::vector<double>(static_cast<std::size_t>(n) + 1));
    double one = 0.0;
    for (int lanes = 1; lanes <= lanes_per_thread; lanes++) {
        area_walk w[lanes_per_thread];
        double t = us_per_call(200, [&](int c) {
            for (int l = 0; l < lanes; l++)
                w[l] = area_walk{area(c + 97 * l), edges[static_cast<std::size_t>(l)].data(), 0, false, 0.0};
            walk_areas(h, n, w, lanes);
        });
        if (lanes == 1) {
            one = t;
            std::printf("one walk: %.2f us, %.1f ns a bin\n", t, 1000.0 * t / n);
        } else {
            std::printf("%d walks in one loop: %.2f us, %.2f walks' time\n", lanes, t, t / one);
        }
    }

    for (int members = 2; members <= cores && members <= 16; members *= 2) {
        double start = us_per_call(20, [&](int) { walk_team team(members); });
        walk_team team(members);
        // One piece for each thread, the calling thread's waiting until every
        // helper has taken its own: the hand-off to all of them and back.
        struct meeting {
            std::atomic<int> started{0};
            int members;
        } m;
        m.members = members;
        double hand = us_per_call(2000, [&](int) {
            m.started = 0;
            team.run(
                [](void *context, int, bool caller) {
                    auto *m = static_cast<meeting *>(context);
                    m->started++;
                    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                    while (caller && m->started < m->members && std::chrono::steady_clock::now() < give_up) {
                    }
                },
                &m, members);
        });
        std::printf("team of %d: start and join %.1f us, a piece to each thread and back %.2f us\n", members, start,
                    hand);
    }

    double alone = 0.0;
    for (int members = 1; members <= cores && members <= 16; members *= 2) {
        walk_team team(members);
        double t = us_per_call(5, [&](int c) { tight_envelope(h * (1.0 + c * 1e-6), n, x.data(), &team); });
        if (members == 1)
            alone = t;
        std::printf("envelope with a team of %d: %.0f us, %.2f walks' time, %.2f of one thread's\n", members, t,
                    t / one, t / alone);
    }
    return 0;
}
