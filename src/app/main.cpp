// The entry point: the kind of table from the option, planning passes until
// the user confirms, then phase two.
#include "ground/run_state.h"
#include "kinds/kinds.h"
#include "numeric/numeric.h"
#include "planning/planning.h"
#include "result/result.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const table_kind *kind = &plain_kind;
    if (argc == 2 && std::strcmp(argv[1], "--tight") == 0)
        kind = &tight_kind;
    else if (argc != 1)
        nrerror("usage: o1tables [--tight]");
    precision();
    while (planning_pass(*kind) != 1) {
    }
    std::printf("%s\n", "     -----------------------------------\n");
    main_2(*kind);
    // A console that could not take the output is no success either.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        nrerror("!!! cannot write to the standard output");
    return 0;
}
