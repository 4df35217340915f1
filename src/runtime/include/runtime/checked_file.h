// Files whose every failure is a fatal error naming them: opened, checked
// and closed through their owner, and closed by it on every path.
#pragma once

#include <cstdio>
#include <string>

class fatal_error;

// The error of a file operation that failed: "!!! cannot `what` the file
// `name`", with the reason for the error number `err` (none for 0).
fatal_error file_error(const char *what, const std::string &name, int err);

class checked_file {
public:
    // Opens `name` with the fopen `mode`; a file that cannot be opened is
    // fatal ("cannot open for reading" or "cannot create" the file).
    checked_file(const std::string &name, const char *mode);
    // Closes the file if close() has not: on the way out of an error,
    // whose message is already on its way, a failure here adds nothing.
    ~checked_file();
    checked_file(const checked_file &) = delete;
    checked_file &operator=(const checked_file &) = delete;

    FILE *get() const { return fp_; }
    const std::string &name() const { return name_; }

    // Fatal when a write or read on the file has failed so far.
    void check() const;

    // Flushes and closes the file; a failed write (a full disk, say) is
    // fatal.
    void close();

private:
    FILE *fp_;
    std::string name_;
};
