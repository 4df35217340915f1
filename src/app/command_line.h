// The command line of o1tables: the options, --help and --version.
#pragma once

#include "planning/planning.h"

#include <string>

struct command_line {
    bool tight = false;
    // --h0, --hmax and --loss, given together.
    bool answers_given = false;
    given_answers answers;
    // The working directory; empty for the current one.
    std::string dir;
};

// Reads the options.  --help and --version print their text and end the
// run with status 0 where they stand; a fault (an unknown option, a missing
// value, an option given twice, a value that is not a number, the three
// answers not all given) prints one line naming it and the usage to the
// error stream, and ends the run with status 2 before any file is touched.
command_line read_command_line(int argc, char **argv);
