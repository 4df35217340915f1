// The turn of a fatal condition: in a worker thread of phase two, its output
// waits until the output of every earlier histogram is written.
#include "numeric/numeric.h"

namespace {

thread_local void (*fatal_turn_hook)() = nullptr;

} // namespace

void set_fatal_turn_hook(void (*hook)())
{
    fatal_turn_hook = hook;
}

void fatal_turn()
{
    void (*hook)() = fatal_turn_hook;
    fatal_turn_hook = nullptr;
    if (hook != nullptr)
        hook();
}
