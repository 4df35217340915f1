// Checked files: a file that cannot be opened, read or written is a fatal
// error with a message that names it.
#include "runtime/checked_file.h"
#include "runtime/fatal_error.h"

#include <cerrno>
#include <cstring>

fatal_error file_error(const char *what, const std::string &name, int err)
{
    std::string message = std::string("!!! cannot ") + what + " the file " + name;
    if (err != 0) {
        message += ": ";
        message += std::strerror(err);
    }
    return fatal_error(message);
}

checked_file::checked_file(const std::string &name, const char *mode) : name_(name)
{
    errno = 0;
    fp_ = std::fopen(name.c_str(), mode);
    if (fp_ == nullptr)
        throw file_error(mode[0] == 'r' ? "open for reading" : "create", name, errno);
}

checked_file::~checked_file()
{
    if (fp_ != nullptr)
        std::fclose(fp_);
}

void checked_file::check() const
{
    if (!std::ferror(fp_))
        return;
    // errno may have been changed by other calls since the failure; for a
    // file being written, flushing again gives the reason afresh.
    int err = errno;
    errno = 0;
    if (std::fflush(fp_) != 0 && errno != 0)
        err = errno;
    throw file_error("write or read", name_, err);
}

void checked_file::close()
{
    FILE *fp = fp_;
    fp_ = nullptr;
    errno = 0;
    bool failed = std::ferror(fp) != 0;
    failed = (std::fflush(fp) != 0) || failed;
    int err = errno;
    if (std::fclose(fp) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (failed)
        throw file_error("write", name_, err);
}
