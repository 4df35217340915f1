// A run that does not complete never touches O1.res: a fatal error, a
// failed write, SIGINT or SIGTERM in phase two leave the earlier O1.res byte
// for byte and what was written in O1.res.partial, whose last record is
// whole; a run killed outright leaves a file that the next run removes.
#include "faults/dialog_texts.h"
#include "support/run_program.h"

#include "o1tables/sampler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string data_dir = O1_TEST_DATA;
const std::string earlier = "an O1.res of an earlier run\n";
const std::string kept = "!!! what was written is kept in O1.res.partial; O1.res is left as it was\n";
const std::string closing_line = "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY";

// What the loader says of a partial file: it ends after the whole record of
// the histogram before `next`.
std::string truncation_of(const std::string &path)
{
    try {
        o1tables::load_table(path);
    } catch (const o1tables::table_error &e) {
        return e.what();
    }
    return "<loaded>";
}

std::string ends_before(int next)
{
    return "before the record of histogram " + std::to_string(next) + ": it is truncated";
}

bool ends_with(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct fatal_plan {
    const char *args;
    // The first histogram that cannot be built.
    int failing;
    std::string err;
};

std::string advice_at(const char *h)
{
    return std::string("!!! plain tables cannot keep this loss up to this H_max (at H=") + h +
           " their bins no longer fit): give a larger loss or a smaller H_max, or use --tight\n";
}

} // namespace

TEST(KeptTable, AFatalErrorInPhaseTwoLeavesTheEarlierTable)
{
    const fatal_plan plans[] = {
        {"--h0 0 --hmax 1000 --loss 50", 30, "change the % of losses\n" + advice_at("400.000000") + kept},
        {"--h0 0 --hmax 300 --loss 14", 85, "change the % of losses\n" + advice_at("154.000000") + kept},
        {"--h0 12.34 --hmax 180 --loss 25", 22, "change the % of losses\n" + advice_at("162.500000") + kept},
    };
    for (const fatal_plan &p : plans) {
        for (const char *threads : {"1", "4"}) {
            for (bool with_earlier : {true, false}) {
                SCOPED_TRACE(std::string(p.args) + ", " + threads + " threads" + (with_earlier ? ", earlier table" : ""));
                setenv("OMP_NUM_THREADS", threads, 1);
                std::string dir = make_scratch();
                if (with_earlier)
                    write_file(dir + "/O1.res", earlier);
                program_run run = run_program_in(dir, "", p.args, 120);
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, p.err + "...now exiting to system...\n");
                EXPECT_EQ(run.out.find(closing_line), std::string::npos);
                EXPECT_EQ(read_file(dir + "/O1.res"), with_earlier ? earlier : "<missing>");
                EXPECT_TRUE(ends_with(truncation_of(dir + "/O1.res.partial"), ends_before(p.failing)))
                    << truncation_of(dir + "/O1.res.partial");
                remove_scratch(dir);
            }
        }
    }
    unsetenv("OMP_NUM_THREADS");
}

// A limit on the size of files (ulimit -f counts blocks of 1024 bytes): the
// planning files fit, O1.res does not.  The write that fails is cut back,
// so the partial file ends with a whole record.
TEST(KeptTable, AWriteThatFailsLeavesTheEarlierTable)
{
    const struct {
        const char *input;
        const char *blocks;
        const char *threads;
    } rows[] = {{"0 2 10 1\n", "10", "1"}, {"0 2 10 1\n", "10", "4"}, {"0 200 10 1\n", "100", "4"}};
    for (const auto &c : rows) {
        SCOPED_TRACE(std::string(c.input) + c.blocks + " blocks, " + c.threads + " threads");
        std::string dir = make_scratch();
        write_file(dir + "/O1.res", earlier);
        fs::create_directory(dir + "/.io");
        write_file(dir + "/.io/in", c.input);
        std::string command = std::string("cd '") + dir + "' && bash -c 'ulimit -f " + c.blocks +
                              "; OMP_NUM_THREADS=" + c.threads + " \"" O1TABLES_EXE
                              "\" < .io/in > .io/out 2> .io/err; echo $? > .io/status'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(read_file(dir + "/.io/status"), "1\n");
        EXPECT_EQ(read_file(dir + "/.io/err"),
                  "!!! cannot write or read the file O1.res: File too large\n" + kept + "...now exiting to system...\n");
        EXPECT_EQ(read_file(dir + "/.io/out").find(closing_line), std::string::npos);
        EXPECT_EQ(read_file(dir + "/O1.res"), earlier);
        std::string partial = read_file(dir + "/O1.res.partial");
        EXPECT_LE(partial.size(), std::stoul(c.blocks) * 1024);
        EXPECT_NE(truncation_of(dir + "/O1.res.partial").find(": it is truncated"), std::string::npos)
            << truncation_of(dir + "/O1.res.partial");
        remove_scratch(dir);
    }
}

namespace {

// Waits until phase two has written `histograms` records.
bool wait_for_records(const waiting_run &run, int histograms)
{
    return run.wait_for("Histogram=" + std::to_string(histograms) + ",");
}

// A run in `dir` on two threads, its console in `dir`/.io.
std::string io_of(const std::string &dir)
{
    fs::create_directory(dir + "/.io");
    return dir + "/.io";
}

// 1181 histograms of 1666 bins: a phase two that lasts.
const char *const long_plan = "--h0 0 --hmax 150 --loss 1";

} // namespace

TEST(KeptTable, SigintAndSigtermInPhaseTwoLeaveTheEarlierTable)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        std::string dir = make_scratch();
        write_file(dir + "/O1.res", earlier);
        waiting_run run(dir, io_of(dir), long_plan, "2");
        ASSERT_TRUE(wait_for_records(run, 50));
        EXPECT_EQ(run.stop(sig), sig);
        EXPECT_EQ(read_file(dir + "/.io/err"), "!!! stopped by a signal: " + kept.substr(4));
        EXPECT_EQ(read_file(dir + "/O1.res"), earlier);
        EXPECT_NE(truncation_of(dir + "/O1.res.partial").find(": it is truncated"), std::string::npos)
            << truncation_of(dir + "/O1.res.partial");
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"O1.res", "O1.res.partial", "temp1.tmp", "temp2.tmp"}));
        remove_scratch(dir);
    }
}

// SIGKILL leaves the file being written; the next run removes it (and, once
// it completes, the partial file of an earlier failure): only the three
// files of a run are left.
TEST(KeptTable, TheNextRunRemovesWhatAKilledRunLeft)
{
    std::string dir = make_scratch();
    write_file(dir + "/O1.res", earlier);
    write_file(dir + "/O1.res.partial", "of a run that failed\n");
    {
        waiting_run run(dir, io_of(dir), long_plan, "2");
        ASSERT_TRUE(wait_for_records(run, 50));
        EXPECT_EQ(run.stop(SIGKILL), SIGKILL);
    }
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"O1.res", "O1.res.partial", "O1.res.writing", "temp1.tmp", "temp2.tmp"}));
    EXPECT_EQ(read_file(dir + "/O1.res"), earlier);

    // A run that stops at its first question removes the leftover too.
    program_run asked = run_program_in(dir, "", "", 60);
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"O1.res", "O1.res.partial", "temp1.tmp", "temp2.tmp"}));

    program_run next = run_program_in(dir, "0\n2\n100\n1\n", "", 60);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"O1.res", "temp1.tmp", "temp2.tmp"}));
    EXPECT_EQ(read_file(dir + "/O1.res"), read_file(data_dir + "/plan_0_2_100/O1.res"));
    remove_scratch(dir);
}

// A reader who opens O1.res while a run writes it finds the earlier table
// whole, and then the new one whole.
TEST(KeptTable, AReaderSeesAWholeTableAtAnyMoment)
{
    std::string dir = make_scratch();
    write_file(dir + "/O1.res", read_file(data_dir + "/plan_0_2_100/O1.res"));
    const std::string before = read_file(dir + "/O1.res");
    waiting_run run(dir, io_of(dir), "--h0 0 --hmax 60 --loss 4", "2");
    int reads = 0;
    int faults = 0;
    std::string last;
    for (;;) {
        int raw = 0;
        bool ended = waitpid(run.pid, &raw, WNOHANG) == run.pid;
        std::string now = read_file(dir + "/O1.res");
        reads++;
        if (now != before && truncation_of(dir + "/O1.res") != "<loaded>" && faults++ < 3)
            ADD_FAILURE() << "read " << reads << ": " << truncation_of(dir + "/O1.res");
        if (ended) {
            run.pid = -1;
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
            last = now;
            break;
        }
    }
    EXPECT_NE(last, before);
    EXPECT_EQ(truncation_of(dir + "/O1.res"), "<loaded>");
    EXPECT_GT(reads, 1);
    remove_scratch(dir);
}

// A link in the place of O1.res is replaced by the table, as a file is;
// what it points to is left as it was.
TEST(KeptTable, ALinkInThePlaceOfTheResultIsReplaced)
{
    std::string dir = make_scratch();
    write_file(dir + "/elsewhere", earlier);
    for (const char *target : {"elsewhere", "no such directory/O1.res", "/dev/full"}) {
        SCOPED_TRACE(target);
        fs::remove(dir + "/O1.res");
        fs::create_symlink(target, dir + "/O1.res");
        program_run run = run_program_in(dir, "0\n2\n100\n1\n", "", 60);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(fs::is_symlink(dir + "/O1.res"));
        EXPECT_EQ(read_file(dir + "/O1.res"), read_file(data_dir + "/plan_0_2_100/O1.res"));
        EXPECT_EQ(read_file(dir + "/elsewhere"), earlier);
    }
    remove_scratch(dir);
}

// The fatal errors whose cause is known say what to do, after the
// program's own line: plain tables cannot keep the loss (or their integrals
// fail) up to H_max.
TEST(FatalAdvice, PlainPlansThatCannotReachHmaxSayWhatToDo)
{
    const struct {
        const char *args;
        std::string err;
    } plans[] = {
        {"--h0 0 --hmax 1000 --loss 50", "change the % of losses\n" + advice_at("400.000000") + kept},
        {"--h0 0 --hmax 1000 --loss 1", "change the % of losses\n" + advice_at("191.500000") + kept},
        {"--h0 0 --hmax 300 --loss 14", "change the % of losses\n" + advice_at("154.000000") + kept},
        {"--h0 12.34 --hmax 180 --loss 25", "change the % of losses\n" + advice_at("162.500000") + kept},
        // In the plan, before any O1.res is begun.
        {"--h0 0 --hmax 1e7 --loss 10", "Too many steps in routine qromb\n"
                                        "!!! plain tables cannot reach this H_max (their integrals fail near "
                                        "H=1791045.969905): give a smaller H_max or a larger loss, or use --tight\n"},
    };
    for (const auto &p : plans) {
        SCOPED_TRACE(p.args);
        std::string dir = make_scratch();
        program_run run = run_program_in(dir, "", p.args, 300);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, p.err + "...now exiting to system...\n");
        remove_scratch(dir);
    }
}
