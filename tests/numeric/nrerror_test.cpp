// The fatal error exit: its exact bytes on the error stream, nothing of its
// own on the console, and the exit status 1.
#include "numeric/numeric.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct child_result {
    std::string out;
    std::string err;
    int status = -1; // -1 unless the child exited normally
};

std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs `body` in a child process with its console and error stream captured.
template <typename Body> child_result run_child(Body body)
{
    int out_pipe[2];
    int err_pipe[2];
    child_result result;
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return result;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        body();
        _exit(99); // body returned: nrerror did not end the process
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    // The messages are short: reading one stream to its end before the
    // other cannot fill a pipe.
    result.out = drain(out_pipe[0]);
    result.err = drain(err_pipe[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    return result;
}

} // namespace

TEST(FatalExit, WritesMessageAndClosingLineOnly)
{
    struct message_case {
        const char *message;
        const char *expected_err;
    };
    const message_case cases[] = {
        {"Error in routine polint", "Error in routine polint\n...now exiting to system...\n"},
        {"", "\n...now exiting to system...\n"},
        // A message that ends in a newline gives an empty line before the closing one.
        {"!!! Too many histograms\n", "!!! Too many histograms\n\n...now exiting to system...\n"},
        {"100% sure", "100% sure\n...now exiting to system...\n"},
    };
    for (const message_case &c : cases) {
        child_result r = run_child([&] { nrerror(c.message); });
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.expected_err) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
    }
}

TEST(FatalExit, ConsoleLinesWrittenBeforeStayAsTheyWere)
{
    // The console is a pipe here, so fully buffered: the normal exit flushes it.
    child_result r = run_child([] {
        std::printf("count=10, H_result=0.500000\n");
        std::printf("partial line");
        nrerror("change the % of losses");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "count=10, H_result=0.500000\npartial line");
    EXPECT_EQ(r.err, "change the % of losses\n...now exiting to system...\n");
}
