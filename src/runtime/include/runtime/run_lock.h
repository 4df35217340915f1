// One run at a time in a working directory.
#pragma once

// An exclusive lock on the working directory, held for the owner's
// lifetime, so that two runs never write the same files.  A directory
// that another run holds is fatal at once, before any file is touched.
// The lock is on the directory itself: it leaves no file behind.
class directory_lock {
public:
    directory_lock();
    ~directory_lock();
    directory_lock(const directory_lock &) = delete;
    directory_lock &operator=(const directory_lock &) = delete;

private:
    int fd_;
};
