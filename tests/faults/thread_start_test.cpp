// A run goes on with the threads that can start: none at all (the
// calling thread builds every histogram) or fewer than asked, with the same
// bytes as a run on one thread.  The limit on the threads is that of
// `ulimit -u`, which binds a user other than root: the run is made as the
// user nobody.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uid_t nobody = 65534;

// The processes and threads that the real user `uid` has now.
long tasks_of(uid_t uid)
{
    long count = 0;
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return -1;
    while (dirent *e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string task_dir = std::string("/proc/") + e->d_name + "/task";
        std::ifstream status(std::string("/proc/") + e->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Uid:", 0) == 0) {
                if (std::stoul(line.substr(4)) == uid) {
                    std::error_code failure;
                    for (auto it = std::filesystem::directory_iterator(task_dir, failure);
                         !failure && it != std::filesystem::directory_iterator(); it.increment(failure))
                        count++;
                }
                break;
            }
    }
    closedir(proc);
    return count;
}

// Runs `args` in `dir` as nobody, on eight threads, with room for `room`
// threads besides the main one; the exit status.
int run_as_nobody(const std::string &dir, const std::string &args, long room)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open((dir + "/.io/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open((dir + "/.io/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(120);
        long now = tasks_of(nobody);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(now + room);
        if (now < 1 || setrlimit(RLIMIT_NPROC, &limit) != 0)
            _exit(121);
        dup2(out, 1);
        dup2(err, 2);
        setenv("OMP_NUM_THREADS", "8", 1);
        // The leak check of a sanitized build needs a thread of its own at
        // the end, which the limit leaves no room for.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::string command = "exec '" O1TABLES_EXE "' " + args;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(122);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

TEST(ThreadsThatStart, FewerThanAskedGiveTheBytesOfOneThread)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a limit on the threads binds root only through another user";
    // Plain: the threads of phase two; --tight with enough bins for the
    // planning's team of walkers too.
    for (const std::string args : {"--h0 0 --hmax 200 --loss 10", "--tight --h0 0 --hmax 200 --loss 3"}) {
        SCOPED_TRACE(args);
        setenv("OMP_NUM_THREADS", "1", 1);
        std::string alone_dir = make_scratch();
        program_run alone = run_program_in(alone_dir, "", args, 120);
        unsetenv("OMP_NUM_THREADS");
        ASSERT_EQ(alone.status, 0) << alone.err;
        for (long workers : {0L, 2L}) {
            SCOPED_TRACE(std::to_string(workers) + " workers can start");
            std::string dir = make_scratch();
            std::filesystem::create_directory(dir + "/.io");
            std::filesystem::permissions(dir, std::filesystem::perms::all);
            std::filesystem::permissions(dir + "/.io", std::filesystem::perms::all);
            EXPECT_EQ(run_as_nobody(dir, args, workers), 0) << read_file(dir + "/.io/err");
            EXPECT_EQ(read_file(dir + "/.io/err"), "");
            EXPECT_EQ(read_file(dir + "/.io/out"), alone.out);
            EXPECT_EQ(read_file(dir + "/O1.res"), read_file(alone_dir + "/O1.res"));
            remove_scratch(dir);
        }
        remove_scratch(alone_dir);
    }
}
