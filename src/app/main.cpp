// The entry point: the command line, the working directory and its lock,
// the kind of table named by the options, planning passes until the user
// confirms, then phase two.  Every fatal condition comes back here as an
// error value: its report goes to the error stream and the status is 1.
#include "command_line.h"
#include "ground/run_state.h"
#include "kinds/kinds.h"
#include "planning/planning.h"
#include "result/result.h"
#include "runtime/fatal_error.h"
#include "runtime/replacing_file.h"
#include "runtime/run_lock.h"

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
        !std::filesystem::exists(dir, failure))
        nrerror("!!! cannot make the directory " + dir + ": it is a symbolic link to " +
                          std::filesystem::read_symlink(dir, failure).string() + ", which does not exist");
    std::filesystem::create_directories(dir, failure);
    if (failure)
        nrerror("!!! cannot make the directory " + dir + ": " + failure.message());
    if (chdir(dir.c_str()) != 0)
        nrerror("!!! cannot work in the directory " + dir + ": " + std::strerror(errno));
}

int run(const command_line &options)
{
    if (!options.dir.empty())
        enter_directory(options.dir);
    // Before the first file is written, and held to the end of the run.
    directory_lock lock;
    replacing_file::remove_leftover(result_file);
    const table_kind &kind = *options.kind;
    const given_answers *given = options.answers_given ? &options.answers : nullptr;

    precision();
    planning_outcome planned = planning_pass(kind, given);
    while (planned.answer != 1)
        planned = planning_pass(kind, given);
    std::printf("%s\n", "     -----------------------------------\n");
    main_2(kind, &planned.files, planned.envelopes);
    // A console that could not take the output is no success either.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        nrerror("!!! cannot write to the standard output");
    return 0;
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
    try {
        return run(options);
    } catch (const refused_answer &refusal) {
        // The prompts up to the refused answer come first.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", refusal.what());
        return 2;
    } catch (const fatal_error &e) {
        report_fatal(e, stderr);
        return 1;
    }
}
