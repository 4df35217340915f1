// The file written beside the one it replaces, and what becomes of it when
// the run cannot complete it.
#include "runtime/replacing_file.h"
#include "runtime/checked_file.h"
#include "runtime/fatal_error.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const writing_suffix = ".writing";
const char *const partial_suffix = ".partial";

// The disk is asked to start writing what is written every so many bytes,
// so that the flush of commit() waits only for the last of them and not
// for the whole table at once.
const long long writeback_step = 256LL << 10;

// Starts the disk's writing of the bytes [from, to) without waiting for it;
// where the system cannot, commit()'s flush writes them all.
void start_writeback(int fd, long long from, long long to)
{
#ifdef __linux__
    if (sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE) != 0) {
    }
#else
    (void)fd;
    (void)from;
    (void)to;
#endif
}

// Cuts the file back to `size` bytes; where that fails too, the file keeps
// the piece that was cut short.
void cut_back(int fd, long long size)
{
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    }
}

std::string kept_note(const std::string &partial, const std::string &name)
{
    return "what was written is kept in " + partial + "; " + name + " is left as it was";
}

// ---- SIGINT and SIGTERM while a file is open ------------------------------
//
// The handler may run on any thread at any moment, so it does only what is
// async-signal-safe: it cuts the file back to its whole writes, renames it
// by the names prepared beforehand, writes the prepared line, and lets the
// signal end the process as it would have.

const int stopping_signals[] = {SIGINT, SIGTERM};

struct open_file_for_signals {
    char writing[4096];
    char partial[4096];
    char note[8192];
    std::size_t note_length;
    int fd;
    std::atomic<long long> whole;
    volatile std::sig_atomic_t armed;
    struct sigaction before[2];
    bool installed[2];
};

open_file_for_signals signal_target;

extern "C" void stop_on_signal(int sig)
{
    int saved = errno;
    if (signal_target.armed) {
        signal_target.armed = 0;
        cut_back(signal_target.fd, signal_target.whole.load());
        if (rename(signal_target.writing, signal_target.partial) == 0) {
            ssize_t written = ::write(2, signal_target.note, signal_target.note_length);
            (void)written;
        }
    }
    errno = saved;
    // SA_RESETHAND has put back the default action: the signal ends the run.
    raise(sig);
}

bool copy_name(char *to, std::size_t room, const std::string &from)
{
    if (from.size() + 1 > room)
        return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

void arm_signals(const std::string &writing, const std::string &partial, const std::string &name, int fd)
{
    std::string note = "!!! stopped by a signal: " + kept_note(partial, name) + "\n";
    if (!copy_name(signal_target.writing, sizeof signal_target.writing, writing) ||
        !copy_name(signal_target.partial, sizeof signal_target.partial, partial) ||
        !copy_name(signal_target.note, sizeof signal_target.note, note))
        return;
    signal_target.note_length = note.size();
    signal_target.fd = fd;
    signal_target.whole.store(0);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    signal_target.armed = 1;
    for (int k = 0; k < 2; k++) {
        signal_target.installed[k] = false;
        struct sigaction now;
        if (sigaction(stopping_signals[k], nullptr, &signal_target.before[k]) != 0)
            continue;
        // A signal that the run was started to ignore stays ignored.
        if (signal_target.before[k].sa_handler == SIG_IGN)
            continue;
        std::memset(&now, 0, sizeof now);
        now.sa_handler = stop_on_signal;
        sigemptyset(&now.sa_mask);
        now.sa_flags = SA_RESETHAND;
        signal_target.installed[k] = sigaction(stopping_signals[k], &now, nullptr) == 0;
    }
}

void disarm_signals()
{
    signal_target.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (int k = 0; k < 2; k++)
        if (signal_target.installed[k]) {
            sigaction(stopping_signals[k], &signal_target.before[k], nullptr);
            signal_target.installed[k] = false;
        }
}

} // namespace

replacing_file::replacing_file(const std::string &name)
    : name_(name), writing_(name + writing_suffix), partial_(name + partial_suffix)
{
    struct stat there;
    if (lstat(name_.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
        throw file_error("create", name_, EISDIR);
    fd_ = open(writing_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw file_error("create", writing_, errno);
    pending_ = true;
    arm_signals(writing_, partial_, name_, fd_);
}

replacing_file::~replacing_file()
{
    if (pending_)
        give_up();
}

void replacing_file::write(std::string_view bytes)
{
    const char *at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int err = n < 0 ? errno : ENOSPC;
            // A piece cut short is no use to a reader of the partial file.
            cut_back(fd_, whole_);
            throw file_error("write or read", name_, err);
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    whole_ += static_cast<long long>(bytes.size());
    signal_target.whole.store(whole_);
    if (whole_ - written_back_ >= writeback_step) {
        start_writeback(fd_, written_back_, whole_);
        written_back_ = whole_;
    }
}

void replacing_file::commit()
{
    if (fdatasync(fd_) != 0)
        throw file_error("write", name_, errno);
    disarm_signals();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw file_error("write", name_, errno);
    if (rename(writing_.c_str(), name_.c_str()) != 0)
        throw file_error("create", name_, errno);
    pending_ = false;
    unlink(partial_.c_str());
}

std::string replacing_file::give_up()
{
    disarm_signals();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!pending_)
        return "";
    pending_ = false;
    if (rename(writing_.c_str(), partial_.c_str()) != 0) {
        std::string note = "!!! what was written could not be kept in " + partial_ + ": " + std::strerror(errno);
        unlink(writing_.c_str());
        return note;
    }
    return "!!! " + kept_note(partial_, name_);
}

void replacing_file::remove_leftover(const std::string &name)
{
    std::string writing = name + writing_suffix;
    if (unlink(writing.c_str()) != 0 && errno != ENOENT)
        nrerror("!!! cannot remove the file " + writing + " that an earlier run left: " +
                          std::strerror(errno));
}
