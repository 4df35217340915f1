// How many threads the parallel parts of a run use.
#pragma once

// The first number of the environment variable OMP_NUM_THREADS when it is
// a whole number of 1 or more (at most 1024), otherwise the number of
// cores the process may run on (at least 1).
int thread_count();
