// What o1check and o1plot share: their command line, reading a result file
// and its faults, one line each.
#pragma once

#include "o1tables/table_view.h"

#include <string>
#include <utility>
#include <vector>

// A tool's command line.  `usage` is the one-line synopsis, `help` the text
// of --help after it.
struct tool_usage {
    const char *name;
    const char *usage;
    const char *help;
};

// Answers --help (the synopsis and the help text) and --version (the name
// and the package version) on standard output and ends the tool with status
// 0; false for any other word.
bool answer_standard_option(const tool_usage &tool, const std::string &word);

// A wrong command line: "name: what" and the synopsis on the error stream,
// status 2.
[[noreturn]] void usage_error(const tool_usage &tool, const std::string &what);

// An option a tool takes besides --help, -h and --version: "--name VALUE"
// or "--name=VALUE" when it takes a value.
struct tool_option {
    const char *name;
    bool takes_value;
};

// The command line after the tool's name: the options in order, with their
// values, and the other words (a word that starts with "--", or "-h", is an
// option; "--" ends the options).  --help, -h and --version are answered
// here; an unknown option, a missing value or a value given to an option
// that takes none is a usage error.
struct command_words {
    std::vector<std::pair<std::string, std::string>> options; // name, value
    std::vector<std::string> operands;
};
command_words split_command_line(const tool_usage &tool, const std::vector<tool_option> &known, int argc,
                                 char **argv);

// A real from a command-line word; anything else is a usage error that
// names `what`.
double real_operand(const tool_usage &tool, const std::string &word, const char *what);

// Reads and checks the file as a stream (memory grows with what the file
// holds, and the reading stops at a fault after which nothing can be read:
// /dev/zero ends at its first line); the faults go to `faults`, the table
// (or nullptr when there is a fault) is returned.  A file that cannot be
// opened or read is fatal.
std::shared_ptr<const o1tables::table> check_file_faults(const char *name, std::vector<o1tables::table_fault> &faults);

// "name:line: message", or "name: message" for the whole file.
std::string fault_line(const std::string &name, const o1tables::table_fault &fault);

// Flushes standard output; a failed write (a full disk, a closed pipe) is
// fatal.
void finish_output();

// Ends the tool on a condition it cannot go on from: the message, a line
// end and "...now exiting to system..." on the error stream, status 1.
[[noreturn]] void tool_fatal(const std::string &message);
