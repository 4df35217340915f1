// The entry point: the command line, the working directory and its lock,
// the kind of table from the option, planning passes until the user
// confirms, then phase two.
#include "command_line.h"
#include "ground/run_state.h"
#include "kinds/kinds.h"
#include "numeric/numeric.h"
#include "planning/planning.h"
#include "result/result.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The directory of --dir, made with its parents when missing, becomes the
// working directory.
void enter_directory(const std::string &dir)
{
    std::error_code failure;
    // A link to a directory that is missing is no directory to make.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(dir, failure)) &&
        !std::filesystem::exists(dir, failure)) {
        std::string message = "!!! cannot make the directory " + dir + ": it is a symbolic link to " +
                              std::filesystem::read_symlink(dir, failure).string() + ", which does not exist";
        nrerror(message.c_str());
    }
    std::filesystem::create_directories(dir, failure);
    if (failure) {
        std::string message = "!!! cannot make the directory " + dir + ": " + failure.message();
        nrerror(message.c_str());
    }
    if (chdir(dir.c_str()) != 0) {
        std::string message = "!!! cannot work in the directory " + dir + ": " + std::strerror(errno);
        nrerror(message.c_str());
    }
}

} // namespace

int main(int argc, char **argv)
{
    command_line options = read_command_line(argc, argv);
    if (options.what != command_line::outcome::proceed)
        return answer_command_line(options);
    // A reader that has closed the console, or a limit on the size of
    // files, makes a write fail like any other, and the checked writes say
    // what could not be written.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (!options.dir.empty())
        enter_directory(options.dir);
    // Before the first file is written, and held to the end of the process.
    lock_working_directory();
    const table_kind &kind = options.tight ? tight_kind : plain_kind;
    const given_answers *given = options.answers_given ? &options.answers : nullptr;

    precision();
    while (planning_pass(kind, given) != 1) {
    }
    std::printf("%s\n", "     -----------------------------------\n");
    main_2(kind);
    // A console that could not take the output is no success either.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        nrerror("!!! cannot write to the standard output");
    return 0;
}
