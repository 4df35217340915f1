// Running o1tables in a scratch directory and reading what it left there.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::string make_scratch()
{
    // mkdtemp writes the chosen name over the six X's in place, so the same string is the template
    // before the call and the directory's path after it.
    std::string pattern = (std::filesystem::temp_directory_path() / "o1tables-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory");
    return pattern;
}

void remove_scratch(const std::string &dir)
{
    // With an error_code, remove_all does not throw on a failed deletion; ~in_scratch calls this
    // function, and an exception leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The marker tells an absent file from an empty one, and lets wait_for poll a file that the
    // child has not created yet.
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    // A final line end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry &e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != ".io")
            names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so sorting is what makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

program_run run_program_in(const std::string &dir, const std::string &input, const std::string &args, int seconds)
{
    program_run run;
    run.dir = dir;
    const std::string io = dir + "/.io";
    std::filesystem::create_directory(io);
    write_file(io + "/in", input);
    // The redirections belong to the command after cd, so .io is found inside dir. args stays
    // unquoted for the shell to split into words. When the time runs out, timeout itself exits
    // with 124, which becomes the status.
    std::string command = "cd '" + dir + "' && timeout " + std::to_string(seconds) + " '" O1TABLES_EXE "' " + args +
                          " < .io/in > .io/out 2> .io/err";
    int raw = std::system(command.c_str());
    if (raw != -1 && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    run.out = read_file(io + "/out");
    run.err = read_file(io + "/err");
    std::filesystem::remove_all(io);
    return run;
}

waiting_run::waiting_run(const std::string &dir, const std::string &io_dir, const std::string &args,
                         const char *threads)
    : io(io_dir)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("cannot make a pipe");
    // Pending stdio output is flushed before the fork, so the child does not inherit a copy of it.
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
        dup2(ends[0], 0);
        close(ends[0]);
        // If the child kept this write end, its own standard input would never report end of file
        // after finish closes the parent's end.
        close(ends[1]);
        // Both files are opened before chdir, so a relative io names the same place here as in
        // wait_for, which runs in the parent.
        int out = open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        if (threads != nullptr)
            setenv("OMP_NUM_THREADS", threads, 1);
        // exec replaces the shell by the program, so pid is the program's own and the signal from
        // stop reaches it directly.
        std::string command = "exec '" O1TABLES_EXE "' " + args;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ends[0]);
    input = ends[1];
}

bool waiting_run::wait_for(const std::string &text) const
{
    for (int tries = 0; tries < 6000; tries++) {
        // The whole output is searched each time, so a text that was already printed once matches
        // immediately.
        if (read_file(io + "/out").find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void waiting_run::answer(const std::string &text) const
{
    ASSERT_EQ(write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

int waiting_run::finish()
{
    // Closing comes before waiting: a program still reading its input would otherwise never see
    // the end, and waitpid would block.
    close(input);
    input = -1;
    int raw = 0;
    waitpid(pid, &raw, 0);
    pid = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

int waiting_run::stop(int signal)
{
    kill(pid, signal);
    int raw = 0;
    waitpid(pid, &raw, 0);
    pid = -1;
    return WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
}

waiting_run::~waiting_run()
{
    // finish and stop set pid to -1 once the child is reaped; kill with -1 would signal every
    // process the user may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (input >= 0)
        close(input);
}

in_scratch::in_scratch() : dir(make_scratch()), previous(std::filesystem::current_path().string())
{
    std::filesystem::current_path(dir);
}

std::vector<std::string> listed_options(const std::string &help)
{
    std::vector<std::string> names;
    for (const std::string &line : split_lines(help)) {
        std::size_t dash = line.find_first_not_of(' ');
        // dash equals the number of leading blanks, so at least two are required; the npos test
        // covers blank lines before line[dash] is read.
        if (dash < 2 || dash == std::string::npos || line[dash] != '-')
            continue;
        std::size_t at = line.find("--");
        // For "  -h, --help  text", at is 6 and end is 12, which gives "--help".
        std::size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", at + 2);
        names.push_back(line.substr(at, end - at));
    }
    return names;
}

in_scratch::~in_scratch()
{
    // The working directory is left before it is deleted.
    std::filesystem::current_path(previous);
    remove_scratch(dir);
}
