// Running o1tables as a user would, in a scratch directory of its own.
#pragma once

#include <string>
#include <sys/types.h>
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

// The long options that a --help text lists, in its order: the first
// "--name" of each line that starts with blanks and a dash.
std::vector<std::string> listed_options(const std::string &help);

// The names of the files in a directory, in order, but the tests' own .io.
std::vector<std::string> names_in(const std::string &dir);

// A run of the program in `dir` (with the extra words `args` on its command
// line, and OMP_NUM_THREADS set to `threads` when given) whose standard
// input is a pipe that the test keeps open, so that the run waits at its
// questions for as long as the test wants; its console goes to the files out
// and err in `io`.
struct waiting_run {
    pid_t pid = -1;
    int input = -1;
    std::string io;

    waiting_run(const std::string &dir, const std::string &io_dir, const std::string &args = "",
                const char *threads = nullptr);
    // Waits until the console has printed `text`; false after 60 s.
    bool wait_for(const std::string &text) const;
    void answer(const std::string &text) const;
    // Closes the input and waits for the end of the run: its exit status,
    // -1 when a signal ended it.
    int finish();
    // Sends the signal and waits for the end of the run: the signal that
    // ended it, 0 when it exited.
    int stop(int signal);
    ~waiting_run();
    waiting_run(const waiting_run &) = delete;
    waiting_run &operator=(const waiting_run &) = delete;
};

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
