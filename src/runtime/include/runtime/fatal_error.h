// The error value of a condition the run cannot go on from.  It is thrown
// where the condition is found and travels back to main, which reports it
// and ends the run with status 1; a worker thread stores it for the writer
// to throw in its turn.  Whoever it passes on the way may add a note.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

class fatal_error : public std::exception {
public:
    // `message` is the program's own line (without its line end);
    // `diagnostic`, text written before it, each of its lines ended.
    explicit fatal_error(std::string message, std::string diagnostic = "");

    const char *what() const noexcept override;
    const std::string &message() const { return message_; }
    const std::string &diagnostic() const { return diagnostic_; }
    const std::vector<std::string> &notes() const { return notes_; }

    // A line written after the message: what to do, where the output went.
    void add_note(std::string line);

private:
    std::string message_;
    std::string diagnostic_;
    std::vector<std::string> notes_;
};

// The fatal exit: raises the condition the run cannot go on from, with the
// message the program prints for it; it never returns, and main reports it
// and ends the run with status 1.
[[noreturn]] void nrerror(const std::string &message);

// What the error stream receives for `e`: the diagnostic, the message and
// a line end, each note with its line end, and "...now exiting to
// system...\n".
std::string fatal_report(const fatal_error &e);

// Writes fatal_report(e) to `err`.
void report_fatal(const fatal_error &e, FILE *err);
