// The fatal error exit of the fuzz build: the message is dropped and the
// input given up by throwing, so that the target can try the next one.
#include "fuzz/harness.h"

void nrerror(const char *)
{
    throw fuzz_fatal{};
}
