// The team of threads that walks several areas at once in the planning.
#include "tight/area_walks.h"
#include "runtime/threads.h"

#include <sched.h>
#include <system_error>

namespace {

// A waiting thread first spins this many times, then gives its core to any
// other thread that wants it at every turn (a helper and the thread that it
// waits for may share a core), and a helper sleeps after this many turns
// more.  Turns, not time, so that a wait for a core does not count.
const int spins = 2000;
const int turns = 7000;
// A round's walks follow the guess or the estimate of the area some 20 to
// 30 steps deep at most; beyond this many members the deeper walks seldom
// decide a step, and the members only wait for each other.
const int most_members = 8;
// Below this many bins a helper's walks do not pay for handing them over.
const int bins_per_member = 12;

// One turn of a wait: false once the thread should sleep.
bool wait_turn(int &turn)
{
    if (turn < spins) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        sched_yield();
    }
    return ++turn < spins + turns;
}

std::uint32_t round_of(std::uint64_t work)
{
    return static_cast<std::uint32_t>(work >> 32);
}

} // namespace

walk_team::walk_team(int members) : seen_on_(new std::atomic<int>[static_cast<std::size_t>(members)])
{
    if (sched_getaffinity(0, sizeof cores_, &cores_) != 0)
        CPU_ZERO(&cores_);
    for (int m = 0; m < members; m++)
        seen_on_[static_cast<std::size_t>(m)].store(-1, std::memory_order_relaxed);
    // Where no more threads can start, the team is the ones that did: the
    // calling thread drops the pieces nobody takes, so fewer only walk
    // slower.
    for (int m = 1; m < members; m++) {
        try {
            helpers_.emplace_back(&walk_team::serve, this, m);
        } catch (const std::system_error &) {
            break;
        }
    }
}

walk_team::~walk_team()
{
    stopping_.store(true, std::memory_order_relaxed);
    // A new round with no pieces, which every helper sees.
    work_.store(static_cast<std::uint64_t>(round_ + 1) << 32, std::memory_order_seq_cst);
    work_.notify_all();
    for (std::thread &t : helpers_)
        t.join();
}

void walk_team::run(void (*task)(void *, int, bool), void *context, int pieces)
{
    task_ = task;
    context_ = context;
    seen_on_[0].store(sched_getcpu(), std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    round_++;
    // seq_cst with the sleepers' count: either this thread sees a helper
    // that is about to sleep, or that helper sees the new round.
    std::uint64_t work = static_cast<std::uint64_t>(round_) << 32 | static_cast<std::uint64_t>(pieces) << 16;
    work_.store(work, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0)
        work_.notify_all();
    take(round_, true);
    // Drop the pieces that nobody has taken.
    work = work_.load(std::memory_order_acquire);
    int taken;
    for (;;) {
        taken = static_cast<int>(work & 0xffff);
        if (taken >= pieces) {
            taken = pieces;
            break;
        }
        if (work_.compare_exchange_weak(work, work - static_cast<std::uint64_t>(taken) + static_cast<std::uint64_t>(pieces),
                                        std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    int turn = 0;
    while (done_.load(std::memory_order_acquire) != taken)
        if (!wait_turn(turn))
            turn = spins;
}

void walk_team::take(std::uint32_t round, bool caller)
{
    std::uint64_t work = work_.load(std::memory_order_acquire);
    for (;;) {
        int pieces = static_cast<int>(work >> 16 & 0xffff);
        int next = static_cast<int>(work & 0xffff);
        if (round_of(work) != round || next >= pieces)
            return;
        // The round's task and context were written before its word; they
        // stay until every piece taken has finished, this one included.
        if (work_.compare_exchange_weak(work, work + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            task_(context_, next, caller);
            done_.fetch_add(1, std::memory_order_release);
            // The calling thread runs one piece and leaves the rest to the
            // helpers that are there.
            if (caller)
                return;
            work = work_.load(std::memory_order_acquire);
        }
    }
}

void walk_team::move_apart(int member)
{
    int here = sched_getcpu();
    seen_on_[static_cast<std::size_t>(member)].store(here, std::memory_order_relaxed);
    if (here < 0)
        return;
    cpu_set_t elsewhere = cores_;
    bool met = false;
    for (int m = 0; m < members(); m++) {
        int there = seen_on_[static_cast<std::size_t>(m)].load(std::memory_order_relaxed);
        if (m != member && there >= 0 && there < CPU_SETSIZE) {
            met = met || there == here;
            CPU_CLR(there, &elsewhere);
        }
    }
    CPU_CLR(here, &elsewhere);
    if (!met || CPU_COUNT(&elsewhere) == 0)
        return;
    // Off this core and the others' for a moment, then free again: the
    // scheduler moves the thread at once and leaves it where it is.
    if (sched_setaffinity(0, sizeof elsewhere, &elsewhere) == 0)
        sched_setaffinity(0, sizeof cores_, &cores_);
}

void walk_team::serve(int member)
{
    std::uint32_t seen = 0;
    for (;;) {
        int turn = 0;
        std::uint64_t work;
        while (round_of(work = work_.load(std::memory_order_acquire)) == seen) {
            if (wait_turn(turn))
                continue;
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            work = work_.load(std::memory_order_seq_cst);
            // Any change of the word wakes the sleeper, which looks again.
            if (round_of(work) == seen)
                work_.wait(work, std::memory_order_seq_cst);
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            turn = 0;
        }
        seen = round_of(work);
        if (stopping_.load(std::memory_order_relaxed))
            return;
        move_apart(member);
        take(seen, false);
    }
}

int walk_team_size(int Nd_poi)
{
    int n = thread_count();
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) >= 1 && CPU_COUNT(&cpus) < n)
        n = CPU_COUNT(&cpus);
    if (n > most_members)
        n = most_members;
    if (n > Nd_poi / bins_per_member)
        n = Nd_poi / bins_per_member;
    return n > 1 ? n : 1;
}
