// Running o1tables as a user would, in a scratch directory of its own.
#pragma once

#include <string>
#include <vector>

struct program_run {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string dir;  // the scratch directory the run worked in
};

// A fresh, empty scratch directory, removed by remove_scratch.
std::string make_scratch();
void remove_scratch(const std::string &dir);

// Runs the program in `dir` with `input` on its standard input, killed
// after `seconds` if it has not ended; extra words go on the command line.
program_run run_program_in(const std::string &dir, const std::string &input, const std::string &args = "",
                           int seconds = 120);

// The whole content of a file, or "<missing>" if it cannot be read.
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);

// The lines of a text, without their line ends.
std::vector<std::string> split_lines(const std::string &text);

// The names of the files in a directory, in order, but the tests' own .io.
std::vector<std::string> names_in(const std::string &dir);

// For its lifetime, the working directory is a fresh scratch directory;
// afterwards the old one is back and the scratch directory is removed.
struct in_scratch {
    in_scratch();
    ~in_scratch();
    std::string dir;
    std::string previous;
    in_scratch(const in_scratch &) = delete;
    in_scratch &operator=(const in_scratch &) = delete;
};
