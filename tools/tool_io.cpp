// Reading a result file for the tools, with the checked file operations.
#include "tool_io.h"

#include "numeric/numeric.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

std::string read_whole_file(const char *name)
{
    FILE *in = open_file(name, "rb");
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        text.append(buf, n);
    check_file(in, name);
    std::fclose(in);
    return text;
}

std::shared_ptr<const o1tables::table> check_file_faults(const char *name, std::vector<o1tables::table_fault> &faults)
{
    return o1tables::check_table(read_whole_file(name), name, faults);
}

std::string fault_line(const std::string &name, const o1tables::table_fault &fault)
{
    if (fault.line > 0)
        return name + ":" + std::to_string(fault.line) + ": " + fault.message;
    return name + ": " + fault.message;
}

double real_argument(const char *word, const char *what)
{
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(word, &end);
    if (end == word || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        std::string message = std::string("!!! ") + what + " must be a number, not \"" + word + "\"";
        nrerror(message.c_str());
    }
    return v;
}

void finish_output()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        nrerror("!!! cannot write to standard output");
}
