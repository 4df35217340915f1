// Checked file operations: a file that cannot be opened, read or written
// ends the run through nrerror with a message that names it.
#include "numeric/numeric.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

[[noreturn]] void file_error(const char *what, const char *name, int err)
{
    std::string message = std::string("!!! cannot ") + what + " the file " + name;
    if (err != 0) {
        message += ": ";
        message += std::strerror(err);
    }
    nrerror(message.c_str());
}

} // namespace

FILE *open_file(const char *name, const char *mode)
{
    errno = 0;
    FILE *fp = std::fopen(name, mode);
    if (fp == nullptr)
        file_error(mode[0] == 'r' ? "open for reading" : "create", name, errno);
    return fp;
}

void check_file(FILE *fp, const char *name)
{
    if (!std::ferror(fp))
        return;
    // errno may have been changed by other calls since the failure; for a
    // file being written, flushing again gives the reason afresh.
    int err = errno;
    errno = 0;
    if (std::fflush(fp) != 0 && errno != 0)
        err = errno;
    file_error("write or read", name, err);
}

void close_file(FILE *fp, const char *name)
{
    errno = 0;
    bool failed = std::ferror(fp) != 0;
    failed = (std::fflush(fp) != 0) || failed;
    int err = errno;
    if (std::fclose(fp) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (failed)
        file_error("write", name, err);
}

void lock_working_directory()
{
    // The descriptor stays open to the end of the process, which releases
    // the lock with it; the lock is on the directory itself, so it leaves
    // no file behind.
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        std::string message = std::string("!!! cannot open the working directory: ") + std::strerror(errno);
        nrerror(message.c_str());
    }
    if (flock(dir, LOCK_EX | LOCK_NB) == 0)
        return;
    if (errno == EWOULDBLOCK)
        nrerror("!!! another run is working in this directory: wait for it to end, or run in another directory");
    std::string message = std::string("!!! cannot lock the working directory: ") + std::strerror(errno);
    nrerror(message.c_str());
}
