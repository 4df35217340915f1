// Result files made by the program, and tools run in scratch directories.
#include "sampler_support.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <sys/wait.h>

namespace {

// The scratch directories of the kept results, removed at the end.
struct kept_results {
    // The key is the three answers and the arguments joined by blanks. Adding to a std::map moves
    // no element, so references handed out by result_text stay valid as later results join.
    std::map<std::string, std::string> texts;
    std::vector<std::string> dirs;
    ~kept_results()
    {
        for (const std::string &d : dirs)
            remove_scratch(d);
    }
};

kept_results &kept()
{
    // Built on first use and destroyed at normal program exit, which is when the scratch
    // directories go.
    static kept_results k;
    return k;
}

} // namespace

const std::string &result_text(const std::string &H0, const std::string &H_max, const std::string &loss,
                               const std::string &args)
{
    std::string key = H0 + " " + H_max + " " + loss + " " + args;
    auto it = kept().texts.find(key);
    if (it != kept().texts.end())
        return it->second;
    std::string dir = make_scratch();
    // Noted before the run, so the directory is still removed at exit when the run fails and
    // throws.
    kept().dirs.push_back(dir);
    program_run run = run_program_in(dir, H0 + "\n" + H_max + "\n" + loss + "\n1\n", args);
    if (run.status != 0)
        throw std::runtime_error("o1tables failed for " + key + ": " + run.err);
    return kept().texts[key] = read_file(dir + "/O1.res");
}

const std::string &default_text()
{
    return result_text("0", "200", "10");
}
const std::string &raised_text()
{
    return result_text("0.5", "150", "10");
}
const std::string &skipping_text()
{
    return result_text("1.5", "120", "7");
}
const std::string &small_text()
{
    return result_text("0", "2", "100");
}
const std::string &tight_600_text()
{
    return result_text("0", "600", "10", "--tight");
}
const std::string &tight_1e12_text()
{
    return result_text("0", "1e12", "10", "--tight");
}

program_run run_tool_in(const std::string &dir, const char *exe, const std::string &args, const std::string &file_text)
{
    // With an empty text, an O1.res left in dir by an earlier call stays and is what the tool
    // reads.
    if (!file_text.empty())
        write_file(dir + "/O1.res", file_text);
    program_run run;
    run.dir = dir;
    // args stands unquoted so that the shell splits it into words and honours quotes inside it;
    // timeout ends a hanging tool after 120 seconds with status 124.
    std::string command = "cd '" + dir + "' && timeout 120 '" + exe + "' " + args + " > .tool_out 2> .tool_err";
    int raw = std::system(command.c_str());
    // If no shell could be started or it died from a signal, run.status keeps its initial value.
    if (raw != -1 && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    run.out = read_file(dir + "/.tool_out");
    run.err = read_file(dir + "/.tool_err");
    std::filesystem::remove(dir + "/.tool_out");
    std::filesystem::remove(dir + "/.tool_err");
    return run;
}
