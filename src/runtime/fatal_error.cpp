// The fatal error value and its report.
#include "runtime/fatal_error.h"

#include <utility>

// Keeps diagnostic, message and notes apart until fatal_report joins them, so a note added while
// the error travels still lands after the message.
fatal_error::fatal_error(std::string message, std::string diagnostic)
    : message_(std::move(message)), diagnostic_(std::move(diagnostic))
{
}

const char *fatal_error::what() const noexcept
{
    // Valid only while this error lives; the diagnostic and notes are not in it.
    return message_.c_str();
}

void fatal_error::add_note(std::string line)
{
    notes_.push_back(std::move(line));
}

void nrerror(const std::string &message)
{
    throw fatal_error(message);
}

std::string fatal_report(const fatal_error &e)
{
    std::string text = e.diagnostic() + e.message() + "\n";
    for (const std::string &note : e.notes())
        text += note + "\n";
    text += "...now exiting to system...\n";
    return text;
}

void report_fatal(const fatal_error &e, FILE *err)
{
    std::string text = fatal_report(e);
    // Written by length, not as a format, so a % in a message prints unchanged.
    std::fwrite(text.data(), 1, text.size(), err);
    std::fflush(err);
}
