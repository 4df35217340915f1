// The estimate of the most recent stage of the trapezoidal rule: stage 1
// overwrites it, every later stage builds on it.  One per thread, so that
// integrals in different threads do not meet.  Only trapzd uses it.
#pragma once

extern thread_local constinit double s;
