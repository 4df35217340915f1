// A counting stand-in for the exponential of the C library, linked into the
// envelope tests only: g1 evaluates the density through it, so the tests can
// tell how often, and at which argument, the density was evaluated.  It
// forwards every call to the library's own function.
#include <dlfcn.h>

long exp_calls = 0;            // every call
double exp_watched_argument = 0.0;
long exp_watched_calls = 0;    // calls with exactly exp_watched_argument

namespace {

using exp_fn = double (*)(double);

exp_fn library_exp()
{
    static exp_fn real = reinterpret_cast<exp_fn>(dlsym(RTLD_NEXT, "exp"));
    return real;
}

} // namespace

extern "C" double exp(double x) noexcept
{
    ++exp_calls;
    if (x == exp_watched_argument)
        ++exp_watched_calls;
    return library_exp()(x);
}
