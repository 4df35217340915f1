// The lock of the working directory.
#include "runtime/run_lock.h"
#include "runtime/fatal_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

// Holds an exclusive flock on the current directory for the object's lifetime, failing at once
// instead of waiting when another holder has it.
directory_lock::directory_lock()
{
    // Without O_CLOEXEC, a program started by exec would inherit the descriptor and could keep the
    // lock after the destructor.
    fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        nrerror(std::string("!!! cannot open the working directory: ") + std::strerror(errno));
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return;
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(fd_);
    if (err == EWOULDBLOCK)
        nrerror(
            "!!! another run is working in this directory: wait for it to end, or run in another directory");
    nrerror(std::string("!!! cannot lock the working directory: ") + std::strerror(err));
}

directory_lock::~directory_lock()
{
    // Closing the descriptor releases the lock.
    ::close(fd_);
}
