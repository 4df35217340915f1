// The walks of the tight area search, several at a time, and the team of
// threads that the planning lends them.  A walk is a chain of exp and
// division that no step can start before the one before it ends; walks of
// different areas are independent, so several in one loop overlap their
// chains, and several threads walk more at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <sched.h>
#include <thread>
#include <vector>

// One walk: the bins of area `a` laid from x[Nd_poi] = 1 leftwards, each as
// wide as a / g1 at its right edge.
struct area_walk {
    double a;
    // Nd_poi + 1 doubles, where the walk writes x[stop .. Nd_poi] (and may
    // write below stop too); null for a walk that writes no edges.
    double *x;
    // The index of the edge that reached -1; 0 when the last bin did, or
    // when none did.
    int stop;
    // Whether the left edges reached -1 within Nd_poi bins.
    bool reached;
    // The right edge of bin 0 when the walk came to it (it did not reach -1
    // before), NaN otherwise: how far short of or past -1 the walk ended,
    // for an estimate of the area that reaches -1 exactly.
    double last_right;
};

// The most walks that one thread runs in one loop: beyond four the
// processor no longer overlaps them.
inline constexpr int lanes_per_thread = 4;

// Runs the walks w[0 .. n) at the field value h with Nd_poi bins, up to
// lanes_per_thread of them in one loop; each gives the same edges and
// outcome as it would alone.  Either all of them write their edges or none.
void walk_areas(double h, int Nd_poi, area_walk w[], int n);

// Threads that share the pieces of a task with the thread that hands it to
// them, for a caller that hands them one every few microseconds: they wait
// for the next by spinning (a thread woken from sleep takes longer than a
// walk of a few hundred bins), and sleep only after about a millisecond
// without one.  The calling thread runs the first piece that nobody has
// taken yet, the helpers take the others; the pieces that no helper has
// taken by the time the calling thread is done with its own are dropped, so
// that a helper that has lost its core delays nothing.  A helper that finds
// another member of the team on its core moves to another one, since the
// scheduler may leave it there for good.
class walk_team {
public:
    // A team of `members` threads, the calling thread the first of them.
    explicit walk_team(int members);
    ~walk_team();
    walk_team(const walk_team &) = delete;
    walk_team &operator=(const walk_team &) = delete;

    int members() const { return static_cast<int>(helpers_.size()) + 1; }

    // Runs task(context, p, caller) for pieces p of 0 .. pieces - 1 (the
    // first that nobody has taken on the calling thread, with caller true,
    // and those that the helpers take), and returns when all that were taken
    // have returned; the pieces not taken are not run.  The task may not end
    // the run.
    void run(void (*task)(void *context, int piece, bool caller), void *context, int pieces);

private:
    void serve(int member);
    // Runs pieces of round `round` that nobody has taken yet: one on the
    // calling thread, as many as there are on a helper.
    void take(std::uint32_t round, bool caller);
    // Moves a helper off the core where it meets another member.
    void move_apart(int member);

    std::vector<std::thread> helpers_;
    // The cores that the process may run on, and the core where each member
    // was seen last (-1 before).
    cpu_set_t cores_;
    std::unique_ptr<std::atomic<int>[]> seen_on_;
    void (*task_)(void *, int, bool) = nullptr;
    void *context_ = nullptr;
    std::uint32_t round_ = 0;
    // The round (high 32 bits), its number of pieces and the next piece not
    // yet taken (16 bits each): one word, so that taking a piece and
    // learning that the round is over are one step.  Apart from the count of
    // finished pieces, so that finishing does not move the line that the
    // waiting helpers watch.
    alignas(64) std::atomic<std::uint64_t> work_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stopping_{false};
    alignas(64) std::atomic<int> done_{0};
};

// The number of threads for the planning's team that walks Nd_poi bins: the
// thread count of the run, but no more than the cores the process may run
// on (spinning threads that share a core wait for each other), and no more
// than pay for their hand-off with walks of that length.
int walk_team_size(int Nd_poi);
