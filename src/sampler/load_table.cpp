// The loaders: a result file, text in memory or a stream, read, checked and
// built into a table, or refused with the fault on the lowest line.
#include "loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace o1tables {

namespace {

// "name:line: message (and N more faults)", built by appending (the
// operator+ chain trips a false -Wrestrict of GCC 12 in optimised builds).
std::string fault_text(const std::string &name, const table_fault &fault, int more_faults)
{
    std::string text = name;
    if (fault.line > 0) {
        text += ':';
        text += std::to_string(fault.line);
    }
    text += ": ";
    text += fault.message;
    if (more_faults > 0) {
        text += " (and ";
        text += std::to_string(more_faults);
        text += more_faults == 1 ? " more fault)" : " more faults)";
    }
    return text;
}

} // namespace

table_error::table_error(const std::string &name, const table_fault &fault, int more_faults)
    : std::runtime_error(fault_text(name, fault, more_faults)), line_(fault.line)
{
}

namespace {

// The table, or nullptr with the faults in line order (at most max_faults
// of them; the number of the others in *dropped).
std::shared_ptr<const table> check_all(loader::line_reader &in, const std::string &name,
                                       std::vector<table_fault> &faults, int max_faults, int *dropped)
{
    faults.clear();
    loader::fault_list f{&faults, std::max(1, max_faults)};
    std::shared_ptr<const table> made;
    try {
        auto L = std::make_unique<loader::layout>();
        L->t.name = name;
        try {
            loader::read_file(in, *L, f);
            loader::check_across_lines(*L, f);
            if (L->d->cells.size() > std::numeric_limits<std::uint32_t>::max())
                f.add(0, "the table has more bins than the sampler can hold");
        } catch (const loader::layout_broken &) {
        }
        if (f.count() == 0) {
            loader::build_cells(*L);
            table_maker::set_draw_part(L->t, std::move(L->d));
            made = std::make_shared<const table>(std::move(L->t));
        }
    } catch (const std::bad_alloc &) {
        faults.clear();
        f.dropped = 0;
        f.add(in.number() + 1, "not enough memory to hold the table read so far");
    }
    *dropped = f.dropped;
    std::stable_sort(faults.begin(), faults.end(),
                     [](const table_fault &a, const table_fault &b) { return a.line < b.line; });
    return faults.empty() ? made : nullptr;
}

std::shared_ptr<const table> first_fault_or_table(loader::line_reader &in, const std::string &name)
{
    std::vector<table_fault> faults;
    int dropped = 0;
    std::shared_ptr<const table> t = check_all(in, name, faults, 1000, &dropped);
    if (!t)
        throw table_error(name, faults.front(), static_cast<int>(faults.size()) - 1 + dropped);
    return t;
}

[[noreturn]] void cannot_read(const std::string &path, const char *what, int err)
{
    throw table_error(
        path, table_fault{0, std::string(what) + ": " + (err != 0 ? std::strerror(err) : "unknown error")}, 0);
}

// The faults as check_table gives them: with one more that counts those
// not shown.
std::shared_ptr<const table> faults_shown(loader::line_reader &in, const std::string &name,
                                          std::vector<table_fault> &faults, int max_faults)
{
    int dropped = 0;
    std::shared_ptr<const table> t = check_all(in, name, faults, max_faults, &dropped);
    if (dropped > 0)
        faults.push_back(
            table_fault{0, std::to_string(dropped) + (dropped == 1 ? " more fault" : " more faults") + " not shown"});
    return t;
}

// What a file that is not a regular one is, for the message.
const char *kind_of_file(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

loader::line_reader::source stream_source(std::istream &is)
{
    return [&is](char *to, std::size_t size) -> long {
        try {
            is.read(to, static_cast<std::streamsize>(size));
        } catch (const std::ios_base::failure &) {
            return -1;
        }
        if (is.bad())
            return -1;
        return static_cast<long>(is.gcount());
    };
}

} // namespace

std::shared_ptr<const table> check_table(std::string_view text, const std::string &name,
                                         std::vector<table_fault> &faults, int max_faults)
{
    loader::line_reader in(text);
    return faults_shown(in, name, faults, max_faults);
}

std::shared_ptr<const table> check_table(std::istream &is, const std::string &name, std::vector<table_fault> &faults,
                                         int max_faults)
{
    loader::line_reader in(stream_source(is), 0);
    return faults_shown(in, name, faults, max_faults);
}

std::shared_ptr<const table> read_table(std::string_view text, const std::string &name)
{
    loader::line_reader in(text);
    return first_fault_or_table(in, name);
}

std::shared_ptr<const table> read_table(std::istream &is, const std::string &name)
{
    loader::line_reader in(stream_source(is), 0);
    return first_fault_or_table(in, name);
}

std::shared_ptr<const table> load_table(const std::string &path)
{
    // Opened without waiting: a FIFO's open would block until a writer
    // came, and a terminal's read until a line was typed.  Only a regular
    // file is read, and the size of what was opened is taken, not of what
    // the path may name by then.
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        cannot_read(path, "cannot open the file", errno);
    struct stat about {};
    if (::fstat(fd, &about) != 0) {
        const int err = errno;
        ::close(fd);
        cannot_read(path, "cannot open the file", err);
    }
    if (!S_ISREG(about.st_mode)) {
        ::close(fd);
        if (S_ISDIR(about.st_mode))
            cannot_read(path, "cannot read the file", EISDIR);
        throw table_error(path,
                          table_fault{0, std::string("cannot read the file: it is ") + kind_of_file(about.st_mode) +
                                             ", not a regular file"},
                          0);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE *file = flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr : ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int err = errno;
        ::close(fd);
        cannot_read(path, "cannot open the file", err);
    }
    struct file_closer {
        std::FILE *f;
        ~file_closer() { std::fclose(f); }
    } closer{file};
    const std::size_t size = about.st_size > 0 ? static_cast<std::size_t>(about.st_size) : 0;
    int read_errno = 0;
    loader::line_reader in(
        [file, &read_errno](char *to, std::size_t want) -> long {
            std::size_t got = std::fread(to, 1, want, file);
            if (got == 0 && std::ferror(file)) {
                read_errno = errno;
                return -1;
            }
            return static_cast<long>(got);
        },
        size);
    try {
        return first_fault_or_table(in, path);
    } catch (const table_error &e) {
        if (e.line() == 0 && read_errno != 0)
            cannot_read(path, "cannot read the file", read_errno);
        throw;
    }
}

} // namespace o1tables
