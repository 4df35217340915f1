// The entry point: planning passes until the user confirms, then phase two.
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "result/result.h"
#include "numeric/numeric.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--tight") == 0)
        tight_mode = true;
    else if (argc != 1)
        nrerror("usage: o1tables [--tight]");
    precision();
    H0 = 0.0;
    H_max = 200.0;
    factor = 0.1;
    while (planning_pass() != 1) {
    }
    std::printf("%s\n", "     -----------------------------------\n");
    main_2();
    // A console that could not take the output is no success either.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        nrerror("!!! cannot write to the standard output");
    return 0;
}
