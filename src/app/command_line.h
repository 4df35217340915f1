// The command line of o1tables: the options, --help and --version.
#pragma once

#include "kinds/kinds.h"
#include "options/options.h"
#include "planning/planning.h"

#include <string>

struct command_line {
    // What main does with it: run, or answer --help or --version, or refuse
    // the line (answer_command_line prints the answer and gives the status).
    using outcome = o1options::reading::outcome;
    outcome what = outcome::proceed;
    std::string fault; // the line that says what is wrong, for outcome::fault

    // The kind of table, by --kind or --tight (plain without them).
    const table_kind *kind = &plain_kind;
    // --h0, --hmax and --loss, given together.
    bool answers_given = false;
    given_answers answers;
    // The working directory; empty for the current one.
    std::string dir;
};

// Reads the options.  --help and --version are answered where they stand,
// before any fault later on the line.  A fault is an unknown option, a
// missing value, an option given twice, a word that is not an option, a
// value that is not a number, a name that is no kind of table, both --kind
// and --tight, the three answers not all given, or an answer that the
// dialog would refuse: all found before any file or directory is touched.
command_line read_command_line(int argc, char **argv);

// Prints the answer of a command line that does not proceed (the help or
// the version on standard output, a fault and the usage on the error
// stream) and gives the exit status: 0, or 1 when the output cannot be
// written, or 2 for a fault.
int answer_command_line(const command_line &options);
