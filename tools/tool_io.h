// What o1check and o1plot share: reading a result file whole, and its
// faults, one line each.
#pragma once

#include "o1tables/inspect.h"

#include <string>
#include <vector>

// The whole content of the file; a file that cannot be read is fatal.
std::string read_whole_file(const char *name);

// Reads and checks the file; the faults go to `faults`, the table (or
// nullptr when there is a fault) is returned.
std::shared_ptr<const o1tables::table> check_file_faults(const char *name, std::vector<o1tables::table_fault> &faults);

// "name:line: message", or "name: message" for the whole file.
std::string fault_line(const std::string &name, const o1tables::table_fault &fault);

// A real from a command-line word; anything else is fatal, naming `what`.
double real_argument(const char *word, const char *what);

// Flushes standard output; a failed write (a full disk, a closed pipe) is
// fatal.
void finish_output();
