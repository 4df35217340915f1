// One run per directory: while a run works in a directory, a second run
// there ends at once with status 1, touching no file; the first one then
// completes as if alone.
#include "faults/dialog_texts.h"
#include "o1tables/sampler.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string data_dir = O1_TEST_DATA;

// Every file of a directory (but the test's own .io) with its content.
std::map<std::string, std::string> files_of(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        if (e.path().filename() != ".io")
            files[e.path().filename().string()] = read_file(e.path().string());
    return files;
}

const std::string in_use =
    fatal("!!! another run is working in this directory: wait for it to end, or run in another directory");

} // namespace

TEST(RunLock, SecondRunInTheSameDirectoryEndsAtOnceAndTouchesNoFile)
{
    // The first run waits at its first question (no file written yet), or
    // at the confirmation with its planning files written.
    const struct {
        const char *name;
        std::string first_answers;
        std::string waits_at;
    } rows[] = {
        {"at the first question", "", ask_H0},
        {"at the confirmation", "0\n2\n100\n", ask_go_on},
    };
    for (const auto &c : rows) {
        SCOPED_TRACE(c.name);
        std::string dir = make_scratch();
        std::string io = make_scratch();
        write_file(dir + "/O1.res", "an O1.res of an earlier run\n");
        waiting_run first(dir, io);
        first.answer(c.first_answers);
        ASSERT_TRUE(first.wait_for(c.waits_at)) << read_file(io + "/out");
        std::map<std::string, std::string> before = files_of(dir);

        for (const char *args : {"", "--tight"}) {
            program_run second = run_program_in(dir, "0\n2\n100\n1\n", args, 60);
            EXPECT_EQ(second.status, 1) << args;
            EXPECT_EQ(second.out, "") << args;
            EXPECT_EQ(second.err, in_use) << args;
            EXPECT_EQ(files_of(dir), before) << args;
        }

        // The first run goes on as if it had been alone.
        first.answer(c.first_answers.empty() ? "0\n2\n100\n1\n" : "1\n");
        EXPECT_EQ(first.finish(), 0) << read_file(io + "/err");
        EXPECT_EQ(read_file(io + "/out"), read_file(data_dir + "/plan_0_2_100/console.txt"));
        EXPECT_EQ(read_file(dir + "/O1.res"), read_file(data_dir + "/plan_0_2_100/O1.res"));
        EXPECT_EQ(read_file(dir + "/temp1.tmp"), read_file(data_dir + "/plan_0_2_100/temp1.tmp"));
        EXPECT_EQ(read_file(dir + "/temp2.tmp"), read_file(data_dir + "/plan_0_2_100/temp2.tmp"));
        EXPECT_NO_THROW(o1tables::load_table(dir + "/O1.res"));

        // With the first run ended, the directory is free again.
        program_run third = run_program_in(dir, "0\n2\n100\n1\n", "", 60);
        EXPECT_EQ(third.status, 0) << third.err;
        remove_scratch(dir);
        remove_scratch(io);
    }
}

// The lock is a lock on the directory itself: it leaves no file behind.
TEST(RunLock, ARunLeavesOnlyItsThreeFiles)
{
    std::string dir = make_scratch();
    program_run run = run_program_in(dir, "0\n2\n100\n1\n", "", 60);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> files = files_of(dir);
    std::vector<std::string> names;
    for (const auto &f : files)
        names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"O1.res", "temp1.tmp", "temp2.tmp"}));
    remove_scratch(dir);
}
