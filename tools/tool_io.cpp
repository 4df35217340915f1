// The tools' command line, and reading a result file for them with the
// checked file operations, as a stream through the library's checks.
#include "tool_io.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>

#ifndef O1TABLES_VERSION
#error "O1TABLES_VERSION must be defined (the package version, from the build)"
#endif

bool answer_standard_option(const tool_usage &tool, const std::string &word)
{
    if (word == "--help" || word == "-h")
        std::printf("usage: %s\n%s", tool.usage, tool.help);
    else if (word == "--version")
        std::printf("%s %s\n", tool.name, O1TABLES_VERSION);
    else
        return false;
    finish_output();
    std::exit(0);
}

void usage_error(const tool_usage &tool, const std::string &what)
{
    std::fprintf(stderr, "%s: %s\nusage: %s\n(%s --help tells more)\n", tool.name, what.c_str(), tool.usage,
                 tool.name);
    std::exit(2);
}

command_words split_command_line(const tool_usage &tool, const std::vector<tool_option> &known, int argc,
                                 char **argv)
{
    command_words w;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (options_end || !(word.rfind("--", 0) == 0 || word == "-h")) {
            w.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        answer_standard_option(tool, word);
        std::size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        const tool_option *option = nullptr;
        for (const tool_option &o : known)
            if (name == o.name)
                option = &o;
        if (option == nullptr && (name == "--help" || name == "--version"))
            usage_error(tool, name + " takes no value");
        if (option == nullptr)
            usage_error(tool, "unknown option " + name);
        std::string value;
        if (equals != std::string::npos) {
            if (!option->takes_value)
                usage_error(tool, name + " takes no value");
            value = word.substr(equals + 1);
        } else if (option->takes_value) {
            if (i + 1 >= argc)
                usage_error(tool, name + " needs a value");
            value = argv[++i];
        }
        w.options.emplace_back(name, value);
    }
    return w;
}

double real_operand(const tool_usage &tool, const std::string &word, const char *what)
{
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(word.c_str(), &end);
    if (word.empty() || end == word.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        usage_error(tool, std::string(what) + " must be a number, not \"" + word + "\"");
    return v;
}

namespace {

// "!!! cannot `what` the file `name`", with the reason for `err`.
std::string file_failure(const char *what, const char *name, int err)
{
    std::string message = std::string("!!! cannot ") + what + " the file " + name;
    if (err != 0)
        message += std::string(": ") + std::strerror(err);
    return message;
}

// The bytes of a file opened through the checked path, as a stream for the
// library's checks: a block at a time, so that what is held stays one block
// whatever the file holds (the loader's own reading takes a line at most
// beyond that).  A failed read ends the stream; the caller asks the file.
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

} // namespace

std::shared_ptr<const o1tables::table> check_file_faults(const char *name, std::vector<o1tables::table_fault> &faults)
{
    errno = 0;
    FILE *in = std::fopen(name, "rb");
    if (in == nullptr)
        tool_fatal(file_failure("open for reading", name, errno));
    file_stream_buffer buffer(in);
    std::istream stream(&buffer);
    std::shared_ptr<const o1tables::table> t = o1tables::check_table(stream, name, faults);
    // A file that could not be read (a directory, an input error) is fatal
    // with its reason, not a fault of what was read before.
    if (std::ferror(in)) {
        int err = errno;
        std::fclose(in);
        tool_fatal(file_failure("write or read", name, err));
    }
    std::fclose(in);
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
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        tool_fatal("!!! cannot write to standard output");
}

void tool_fatal(const std::string &message)
{
    std::fprintf(stderr, "%s\n...now exiting to system...\n", message.c_str());
    std::exit(1);
}
