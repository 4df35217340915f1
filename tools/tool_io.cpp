// The tools' command line and error path, and reading a result file for
// them as a stream through the library's checks.
#include "tool_io.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <new>
#include <streambuf>
#include <sys/stat.h>

#ifndef O1TABLES_VERSION
#error "O1TABLES_VERSION must be defined (the package version, from the build)"
#endif

o1options::program tool_program(std::string_view name, std::string_view synopsis, std::string_view help)
{
    return {name, synopsis, help, O1TABLES_VERSION};
}

int run_tool(const o1options::program &tool, int (*body)(const o1options::program &, int, char **), int argc,
             char **argv)
{
    std::string failure;
    try {
        return body(tool, argc, argv);
    } catch (const usage_fault &fault) {
        return o1options::refuse(tool, fault.what);
    } catch (const tool_failure &f) {
        failure = f.what();
    } catch (const std::bad_alloc &) {
        failure = "not enough memory";
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", std::string(tool.name).c_str(), failure.c_str());
    return 1;
}

double real_operand(const std::string &word, const char *what)
{
    double v = 0.0;
    if (!o1options::real_from_word(word, v))
        throw usage_fault{std::string(what) + " must be a number, not \"" + word + "\""};
    if (!std::isfinite(v))
        throw usage_fault{std::string(what) + " must be a finite number, not \"" + word + "\""};
    return v;
}

namespace {

// The bytes of a file as a stream for the library's checks: a block at a
// time, so that what is held stays one block whatever the file holds (the
// loader's own reading takes a line at most beyond that).  A failed read
// ends the stream; the caller asks the file.
class file_stream_buffer : public std::streambuf {
public:
    explicit file_stream_buffer(FILE *in) : in_(in), block_(1 << 16) {}

protected:
    int_type underflow() override
    {
        std::size_t n = std::fread(block_.data(), 1, block_.size(), in_);
        if (n == 0)
            return traits_type::eof();
        setg(block_.data(), block_.data(), block_.data() + n);
        return traits_type::to_int_type(block_[0]);
    }

private:
    FILE *in_;
    std::vector<char> block_;
};

// A file opened for reading, closed on every path.
struct input_file {
    FILE *fp;
    explicit input_file(const char *name) : fp(std::fopen(name, "rb"))
    {
        if (fp == nullptr)
            throw tool_failure(std::string("cannot open ") + name + ": " + std::strerror(errno));
    }
    ~input_file() { std::fclose(fp); }
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;
};

} // namespace

std::shared_ptr<const o1tables::table> check_file_faults(const char *name, std::vector<o1tables::table_fault> &faults)
{
    input_file in(name);
    struct stat status;
    if (fstat(fileno(in.fp), &status) == 0 && S_ISDIR(status.st_mode))
        throw tool_failure(std::string(name) + " is a directory, not a result file");
    file_stream_buffer buffer(in.fp);
    std::istream stream(&buffer);
    std::shared_ptr<const o1tables::table> t = o1tables::check_table(stream, name, faults);
    // A file that could not be read is a failure with its reason, not a
    // fault of what was read before.
    if (std::ferror(in.fp))
        throw tool_failure(std::string("cannot read ") + name + ": " + std::strerror(errno));
    return t;
}

std::string fault_line(const std::string &name, const o1tables::table_fault &fault)
{
    if (fault.line > 0)
        return name + ":" + std::to_string(fault.line) + ": " + fault.message;
    return name + ": " + fault.message;
}

void finish_output()
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw tool_failure(std::string("cannot write to the standard output") +
                           (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
}
