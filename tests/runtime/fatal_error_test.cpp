// The run's machinery: the report of a fatal error, checked files, and the
// file that replaces another only once it is whole (what it leaves after a
// commit, a failure, a failed write and a signal).
#include "runtime/checked_file.h"
#include "runtime/fatal_error.h"
#include "runtime/replacing_file.h"
#include "support/fatal.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each case is checked twice, once as the string from fatal_report and once as the bytes
// report_fatal puts on a stream. The order is fixed: the diagnostic as it stands, then the
// message, each note on a line of its own, and the closing line last.
TEST(FatalReport, DiagnosticMessageNotesAndTheClosingLine)
{
    struct report_case {
        std::string message;
        std::string diagnostic;
        std::vector<std::string> notes;
        std::string expected;
    };
    // The two messages with a percent sign must come out unchanged, which would break if a message
    // were ever used as a printf format.
    const report_case cases[] = {
        {"Error in routine polint", "", {}, "Error in routine polint\n...now exiting to system...\n"},
        {"", "", {}, "\n...now exiting to system...\n"},
        // A message that ends in a line end gives an empty line before the
        // closing one.
        {"N_histogram must be < N_histogram_MAX\n", "", {},
         "N_histogram must be < N_histogram_MAX\n\n...now exiting to system...\n"},
        {"100% sure", "", {}, "100% sure\n...now exiting to system...\n"},
        {"f1 must be > max of the function g1", "!!! for f1[0]=0.263421 <max=0.904837 on [-1.000000,0.900000]\n", {},
         "!!! for f1[0]=0.263421 <max=0.904837 on [-1.000000,0.900000]\n"
         "f1 must be > max of the function g1\n...now exiting to system...\n"},
        {"change the % of losses", "", {"advice", "kept"},
         "change the % of losses\nadvice\nkept\n...now exiting to system...\n"},
    };
    for (const report_case &c : cases) {
        fatal_error e(c.message, c.diagnostic);
        for (const std::string &note : c.notes)
            e.add_note(note);
        EXPECT_EQ(fatal_report(e), c.expected) << c.message;
        EXPECT_EQ(std::string(e.what()), c.message);
        // The stream gets the same bytes.
        FILE *stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        report_fatal(e, stream);
        // The stream is both written and read, and C requires a repositioning call between the
        // two; this one also takes the reading back to the first byte.
        std::rewind(stream);
        // The buffer is 8 bytes longer than the expected text, so surplus output is read too and
        // makes the comparison fail instead of being cut off. The resize then keeps only what
        // fread delivered.
        std::string written(c.expected.size() + 8, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), stream));
        std::fclose(stream);
        EXPECT_EQ(written, c.expected) << c.message;
    }
}

TEST(CheckedFile, EveryFailureNamesTheFile)
{
    in_scratch scratch;
    fs::create_directory("a directory");
    EXPECT_EQ(fatal_message_of([] { checked_file f("missing", "r"); }),
              "!!! cannot open for reading the file missing: No such file or directory");
    EXPECT_EQ(fatal_message_of([] { checked_file f("no such directory/temp2.tmp", "w"); }),
              "!!! cannot create the file no such directory/temp2.tmp: No such file or directory");
    EXPECT_EQ(fatal_message_of([] { checked_file f("a directory", "w"); }),
              "!!! cannot create the file a directory: Is a directory");
    // A write that the buffer holds fails when the file is closed; one that
    // overflows it, when the file is checked.
    EXPECT_EQ(fatal_message_of([] {
                  // On Linux every write to /dev/full fails with ENOSPC. These 7 bytes stay in the
                  // stdio buffer, so check() still passes and close() is what throws, with a
                  // wording of its own: "write" rather than "write or read".
                  checked_file f("/dev/full", "w");
                  std::fputs("a line\n", f.get());
                  f.check();
                  f.close();
              }),
              "!!! cannot write the file /dev/full: No space left on device");
    EXPECT_EQ(fatal_message_of([] {
                  checked_file f("/dev/full", "w");
                  // At 1048576 bytes the block is far larger than the stdio buffer, so fwrite
                  // reaches the device and check() already finds the error.
                  std::string block(1 << 20, 'x');
                  std::fwrite(block.data(), 1, block.size(), f.get());
                  f.check();
              }),
              "!!! cannot write or read the file /dev/full: No space left on device");
    EXPECT_EQ(fatal_message_of([] {
                  // Opening a directory for reading succeeds on Linux; only the first read fails,
                  // with EISDIR. That is why the error comes from check() and not from the
                  // constructor.
                  checked_file f("a directory", "r");
                  char c;
                  (void)!std::fread(&c, 1, 1, f.get());
                  f.check();
              }),
              "!!! cannot write or read the file a directory: Is a directory");
}

TEST(ReplacingFile, ReplacesTheFileOnlyWhenCommitted)
{
    in_scratch scratch;
    write_file("O1.res", "earlier\n");
    // This older partial file has to be gone after the commit, as the list of names at the end of
    // the test shows.
    write_file("O1.res.partial", "of a run that failed\n");
    {
        replacing_file f("O1.res");
        f.write("head\n");
        f.write("record\n");
        // A reader meanwhile finds the earlier file whole.
        EXPECT_EQ(read_file("O1.res"), "earlier\n");
        // The file is read back while f is still open, so each write must have reached it by the
        // time write() returns and not wait in a buffer for the commit.
        EXPECT_EQ(read_file("O1.res.writing"), "head\nrecord\n");
        f.commit();
        // After a commit there is nothing left to give up: the note is empty, and neither this
        // call nor the destructor at the closing brace may touch the committed file.
        EXPECT_EQ(f.give_up(), "");
    }
    EXPECT_EQ(read_file("O1.res"), "head\nrecord\n");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"O1.res"});
}

TEST(ReplacingFile, AFileOfManyMegabytesIsKeptWhole)
{
    // Past the points where the disk is asked to start writing, in pieces
    // that straddle them: committed it is O1.res, given up O1.res.partial.
    std::string expected;
    // Piece i is 1000 + i % 4099 copies of one letter, so a lost, doubled or misplaced piece
    // changes the text. The sizes grow by one from 1000; the 9437184 bytes are passed at piece
    // 3459, of 4458 bytes, for a total of 9439611.
    for (int i = 0; expected.size() < (9u << 20); i++)
        expected += std::string(static_cast<std::size_t>(1000 + i % 4099), static_cast<char>('a' + i % 26));
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "give_up");
        in_scratch scratch;
        {
            replacing_file f("O1.res");
            // The pieces are cut by the same formula that built the text, so each write is a run
            // of a single letter.
            for (std::size_t at = 0, i = 0; at < expected.size(); i++) {
                std::size_t piece = std::min<std::size_t>(1000 + i % 4099, expected.size() - at);
                f.write(std::string_view(expected).substr(at, piece));
                at += piece;
            }
            // Without the commit nothing else is called on f; its destructor at the closing brace
            // has to turn the file into the partial one.
            if (commit)
                f.commit();
        }
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of nine
        // megabytes.
        EXPECT_TRUE(read_file(commit ? "O1.res" : "O1.res.partial") == expected);
        EXPECT_EQ(names_in("."), std::vector<std::string>{commit ? "O1.res" : "O1.res.partial"});
    }
}

TEST(ReplacingFile, GivenUpItBecomesThePartialFile)
{
    // Given up by the caller, or by the way out of an exception.
    for (bool by_exception : {false, true}) {
        SCOPED_TRACE(by_exception ? "exception" : "give_up");
        in_scratch scratch;
        write_file("O1.res", "earlier\n");
        std::string note;
        try {
            replacing_file f("O1.res");
            f.write("head\n");
            // The throw leaves the scope of f without a call to give_up, so the destructor does
            // the work and the note stays empty. On the other path the destructor runs after
            // give_up and must leave the result alone.
            if (by_exception)
                throw std::runtime_error("stop");
            note = f.give_up();
        } catch (const std::runtime_error &) {
        }
        if (!by_exception) {
            EXPECT_EQ(note, "!!! what was written is kept in O1.res.partial; O1.res is left as it was");
        }
        EXPECT_EQ(read_file("O1.res"), "earlier\n");
        EXPECT_EQ(read_file("O1.res.partial"), "head\n");
        EXPECT_EQ(names_in("."), (std::vector<std::string>{"O1.res", "O1.res.partial"}));
    }
}

// The first two pieces make 800 bytes and the third would make 1200, so at most 224 bytes of it
// fit below the limit of 1024. The partial file must hold exactly 800: a piece that went in only
// in part is not kept.
TEST(ReplacingFile, AFailedWriteKeepsTheWholeWritesBeforeIt)
{
    in_scratch scratch;
    // 2 blocks of 512 bytes: the third piece passes the limit.
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 1024;
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // EFBIG instead, which gives the "File too large" in the message.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message = fatal_message_of([] {
        replacing_file f("O1.res");
        f.write(std::string(400, 'a'));
        f.write(std::string(400, 'b'));
        try {
            f.write(std::string(400, 'c'));
        } catch (const fatal_error &) {
            EXPECT_EQ(f.give_up(), "!!! what was written is kept in O1.res.partial; O1.res is left as it was");
            // Thrown on so that fatal_message_of sees the error of the write itself; give_up has
            // already run by then and must not alter it.
            throw;
        }
    });
    // The limit holds for every file this process writes, the test's own output included if that
    // goes to a file, so it is lifted before the results are checked.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(message, "!!! cannot write or read the file O1.res: File too large");
    EXPECT_EQ(read_file("O1.res.partial"), std::string(400, 'a') + std::string(400, 'b'));
    EXPECT_EQ(read_file("O1.res"), "<missing>");
}

TEST(ReplacingFile, ADirectoryInItsPlaceIsFatalAtOnce)
{
    in_scratch scratch;
    fs::create_directory("O1.res");
    EXPECT_EQ(fatal_message_of([] { replacing_file f("O1.res"); }), "!!! cannot create the file O1.res: Is a directory");
    // The refusal comes from the constructor, and it must leave no O1.res.writing behind.
    EXPECT_EQ(names_in("."), std::vector<std::string>{"O1.res"});
}

TEST(ReplacingFile, ALeftoverOfAKilledRunGoes)
{
    in_scratch scratch;
    write_file("O1.res", "earlier\n");
    write_file("O1.res.writing", "cut short by SIGKILL");
    write_file("O1.res.partial", "kept for inspection\n");
    // The leftover blocks the exclusive creation until it is removed.
    EXPECT_EQ(fatal_message_of([] { replacing_file f("O1.res"); }),
              "!!! cannot create the file O1.res.writing: File exists");
    replacing_file::remove_leftover("O1.res");
    // The second call finds nothing to remove and must pass quietly. Neither call may touch O1.res
    // or the partial file.
    replacing_file::remove_leftover("O1.res");
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"O1.res", "O1.res.partial"}));
    EXPECT_EQ(read_file("O1.res"), "earlier\n");
}

// ---- signals ---------------------------------------------------------------

struct child_end {
    int signal = 0; // the signal that ended it, or 0
    // Stays -1 when a signal ended the child, so it cannot be mistaken for an exit status.
    int status = -1;
    std::string err;
};

// Runs `body` in a child process in the current directory, its error
// stream into a file.
template <class Body> child_end in_child(Body body)
{
    // fork copies unwritten stdio buffers; emptying them first keeps the child from putting the
    // same output out a second time.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        FILE *err = std::freopen(".err", "w", stderr);
        if (err == nullptr)
            _exit(98);
        body();
        // _exit skips the exit handlers and static destructors inherited from the test program. An
        // expectation that fails inside `body` is lost with the child, so a body reports through
        // its status, its signal, its error stream and the files it leaves.
        _exit(0);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    child_end end;
    if (WIFSIGNALED(raw))
        end.signal = WTERMSIG(raw);
    if (WIFEXITED(raw))
        end.status = WEXITSTATUS(raw);
    end.err = read_file(".err");
    // Removed so that the tests' lists of the directory hold only the files of replacing_file.
    fs::remove(".err");
    return end;
}

TEST(ReplacingFile, SigintAndSigtermKeepWhatWasWritten)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        in_scratch scratch;
        write_file("O1.res", "earlier\n");
        child_end end = in_child([sig] {
            replacing_file f("O1.res");
            f.write("head\n");
            f.write("record 0\n");
            raise(sig);
            _exit(99); // the signal did not end the run
        });
        // The child must still die of the signal itself, after the file is renamed and the note
        // written, so that whoever started the run sees the true cause.
        EXPECT_EQ(end.signal, sig);
        EXPECT_EQ(end.err,
                  "!!! stopped by a signal: what was written is kept in O1.res.partial; O1.res is left as it was\n");
        EXPECT_EQ(read_file("O1.res"), "earlier\n");
        EXPECT_EQ(read_file("O1.res.partial"), "head\nrecord 0\n");
        EXPECT_EQ(names_in("."), (std::vector<std::string>{"O1.res", "O1.res.partial"}));
    }
}

TEST(ReplacingFile, SignalsAfterTheFileOrIgnoredBeforeItAreLeftAlone)
{
    in_scratch scratch;
    // Once the file is committed, SIGTERM ends the run as it always did.
    child_end after = in_child([] {
        {
            // The inner block ends the life of f before the signal is raised, so both the commit
            // and the destructor are behind it. The empty error stream shows that no note is
            // written then.
            replacing_file f("O1.res");
            f.write("whole\n");
            f.commit();
        }
        raise(SIGTERM);
        _exit(99);
    });
    EXPECT_EQ(after.signal, SIGTERM);
    EXPECT_EQ(after.err, "");
    EXPECT_EQ(read_file("O1.res"), "whole\n");
    // A run started with SIGINT ignored (nohup, a background job) keeps it
    // ignored.
    child_end ignored = in_child([] {
        // Must come before f is constructed, since the test is about the setting that
        // replacing_file finds.
        std::signal(SIGINT, SIG_IGN);
        replacing_file f("O1.res");
        f.write("again\n");
        raise(SIGINT);
        f.commit();
        // Reached only if raise(SIGINT) returned and the commit threw nothing; 7 differs from the
        // 0, 98 and 99 used elsewhere, so the status proves that the body ran to its end.
        _exit(7);
    });
    EXPECT_EQ(ignored.status, 7);
    EXPECT_EQ(read_file("O1.res"), "again\n");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"O1.res"});
}

} // namespace
