// What the tools share: their command line, their error path, reading a
// result file and its faults, one line each.
#pragma once

#include "o1tables/table_view.h"
#include "options/options.h"

#include <stdexcept>
#include <string>
#include <vector>

// A tool as its --help, --version and messages name it; the version is the
// package's.
o1options::program tool_program(std::string_view name, std::string_view synopsis, std::string_view help);

// A wrong command line found in a value: "name: what", the usage, status 2.
struct usage_fault {
    std::string what;
};

// A failure that ends a tool: "name: what" on the error stream, status 1.
struct tool_failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a tool's body and gives its exit status: the body's own, 2 for a
// usage_fault, 1 for a tool_failure or memory that runs out (a huge or
// endless file read whole), each with its message.
int run_tool(const o1options::program &tool, int (*body)(const o1options::program &, int, char **), int argc,
             char **argv);

// A real from a command-line word (the one rule of o1options), finite;
// anything else is a usage_fault that names `what`.
double real_operand(const std::string &word, const char *what);

// Reads and checks the file as a stream (memory grows with what the file
// holds, and the reading stops at a fault after which nothing can be read:
// /dev/zero ends at its first line); the faults go to `faults`, the table
// (or nullptr when there is a fault) is returned.  A file that cannot be
// opened or read, or a directory, is a tool_failure.
std::shared_ptr<const o1tables::table> check_file_faults(const char *name, std::vector<o1tables::table_fault> &faults);

// "name:line: message", or "name: message" for the whole file.
std::string fault_line(const std::string &name, const o1tables::table_fault &fault);

// Flushes standard output; a failed write (a full disk, a closed pipe) is a
// tool_failure.
void finish_output();

// Ends the tool on a condition it cannot go on from: the message, a line
// end and "...now exiting to system..." on the error stream, status 1.
[[noreturn]] void tool_fatal(const std::string &message);
