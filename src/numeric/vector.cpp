// Tables of doubles addressed by an arbitrary index range l..u.
#include "numeric/numeric.h"
#include "runtime/fatal_error.h"

#include <cstdint>
#include <cstdlib>

// The block holds u - l + 2 doubles: one spare in front of element l, then
// the elements l..u.  The table is handed out as an address such that
// element l is the block's second double; the arithmetic is done on
// integers, since the address may lie outside the block for l > 1.
double *vector(int l, int u)
{
    double *block = static_cast<double *>(std::malloc(static_cast<std::size_t>(u - l + 2) * sizeof(double)));
    if (block == nullptr)
        nrerror("allocation failure in vector()");
    return reinterpret_cast<double *>(reinterpret_cast<std::uintptr_t>(block + 1) -
                                      static_cast<std::uintptr_t>(static_cast<std::intptr_t>(l) * sizeof(double)));
}

void free_vector(double *v, int l, int u)
{
    (void)u;
    std::free(reinterpret_cast<double *>(reinterpret_cast<std::uintptr_t>(v) +
                                         static_cast<std::uintptr_t>(static_cast<std::intptr_t>(l) * sizeof(double))) -
              1);
}
