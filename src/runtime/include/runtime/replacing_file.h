// A file that takes the place of another only once it is whole.
#pragma once

#include <string>
#include <string_view>

// The bytes for the file `name` go to `name`.writing, created exclusively
// beside it.  commit() puts them on the disk and renames the file over
// `name`, so that a reader of `name` finds the earlier file or the whole new
// one, never a part of it.  Given up before that (a fatal error, any other
// exception, SIGINT or SIGTERM), what was written becomes `name`.partial and
// `name` is left as it was.  One at a time: the signal handlers serve the
// one that is open.
class replacing_file {
public:
    // A directory in the place of `name` is fatal at once ("cannot create
    // the file").
    explicit replacing_file(const std::string &name);
    // Gives up when neither commit() nor give_up() has ended the file.
    ~replacing_file();
    replacing_file(const replacing_file &) = delete;
    replacing_file &operator=(const replacing_file &) = delete;

    // Appends the bytes; a failed write is fatal ("cannot write or read the
    // file `name`") and cuts the file back to the bytes of the writes
    // before, so that it ends with the last whole piece written.
    void write(std::string_view bytes);

    // Flushes the file to the disk, closes it and renames it over `name`;
    // a `name`.partial of an earlier run goes.  A failure is fatal, and the
    // file is then given up.
    void commit();

    // Ends the file without replacing `name`: what was written becomes
    // `name`.partial.  Returns the line that tells the user so (empty once
    // the file is committed or given up).
    std::string give_up();

    // Removes what a run that was killed outright (SIGKILL, a power cut)
    // left of a file being written in the place of `name`; for a run that
    // holds the lock of the working directory.
    static void remove_leftover(const std::string &name);

private:
    std::string name_;
    std::string writing_;
    std::string partial_;
    int fd_;
    // `name`.writing exists and has been neither renamed nor given up.
    bool pending_ = false;
    // The bytes of the writes that succeeded.
    long long whole_ = 0;
    // The bytes whose writing to the disk has been started.
    long long written_back_ = 0;
};
