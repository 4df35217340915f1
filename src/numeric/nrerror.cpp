// The fatal error exit: the one way the program stops on a condition it
// cannot continue from.
#include "numeric/numeric.h"

#include <cstdlib>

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

void nrerror(const char *message)
{
    fatal_turn();
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
    // exit() flushes the console and any file still open.
    std::exit(1);
}
