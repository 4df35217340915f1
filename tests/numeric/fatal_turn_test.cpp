// The hook of a thread's fatal path runs before any byte of the fatal
// output, once, and only in the thread that set it.
#include "numeric/numeric.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

int hook_calls = 0;

void count_call()
{
    hook_calls++;
}

void say_waited()
{
    std::fprintf(stderr, "waited\n");
}

} // namespace

TEST(ThreadsFatalTurn, HookRunsOnceAndOnlyInItsThread)
{
    hook_calls = 0;
    std::thread other([] {
        set_fatal_turn_hook(count_call);
        fatal_turn();
        fatal_turn();
    });
    other.join();
    EXPECT_EQ(hook_calls, 1);
    // Not set in this thread.
    fatal_turn();
    EXPECT_EQ(hook_calls, 1);
    set_fatal_turn_hook(count_call);
    set_fatal_turn_hook(nullptr);
    fatal_turn();
    EXPECT_EQ(hook_calls, 1);
}

TEST(ThreadsFatalTurn, NrerrorRunsTheHookFirst)
{
    EXPECT_EXIT(
        {
            std::thread worker([] {
                set_fatal_turn_hook(say_waited);
                nrerror("change the % of losses");
            });
            worker.join();
        },
        ::testing::ExitedWithCode(1), "^waited\nchange the % of losses\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
}
