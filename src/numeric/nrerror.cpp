// The fatal error exit: the one way the program stops on a condition it
// cannot continue from.
#include "numeric/numeric.h"

#include <cstdlib>

void nrerror(const char *message)
{
    fatal_turn();
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
    // exit() flushes the console and any file still open.
    std::exit(1);
}
