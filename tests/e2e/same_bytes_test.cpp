// Whole runs give the same bytes on the console and in every file whatever
// the number of threads, and the same bytes as the program gave before it
// had threads: the digests below were taken from that single-threaded
// build, with the FORTRAN reals of the lookup code written in double
// precision since, and the advice and the kept file of a fatal run named on
// the error stream.  Plans that end with a fatal error in phase two are
// among them: their records are in O1.res.partial, and no O1.res is left.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// FNV-1a, 64 bits, and the length: enough to tell any two outputs apart.
struct digest {
    std::uint64_t hash;
    std::size_t length;
    bool operator==(const digest &) const = default;
};

digest digest_of(const std::string &bytes)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3u;
    }
    return {h, bytes.size()};
}

std::ostream &operator<<(std::ostream &os, const digest &d)
{
    return os << std::hex << "0x" << d.hash << std::dec << " (" << d.length << " bytes)";
}

struct plan_case {
    const char *name;
    const char *input;
    int status;
    // `result` is O1.res after a complete run, O1.res.partial after a
    // failed one.
    digest out, err, result, temp1, temp2;
    // Standard output and the error stream into one file: where the fatal
    // message falls among the console lines.
    digest merged;
};

void PrintTo(const plan_case &p, std::ostream *os)
{
    *os << p.name;
}

const digest no_error_output{0xcbf29ce484222325u, 0};

const plan_case plans[] = {
    {"0_200_10", "0\n200\n10\n1\n", 0, {0xd668851b288fe1e8u, 9352}, no_error_output, {0x132a92e1d8d63810u, 330113},
     {0x4e210cb8480e72a1u, 20391}, {0xc4523fc66f6fd687u, 1632}, {0xd668851b288fe1e8u, 9352}},
    {"0_60_4", "0\n60\n4\n1\n", 0, {0xc82df4b22e6edd3fu, 16897}, no_error_output, {0xdecf9e3086b59ff0u, 1618868},
     {0x13b64cd2b2717e60u, 32762}, {0xf83abab183573865u, 3205}, {0xc82df4b22e6edd3fu, 16897}},
    // Ends at histogram 139 with "change the % of losses".
    {"0_2000_10", "0\n2000\n10\n1\n", 1, {0x68cccc85078bb81au, 10245}, {0x9190d540d70c7180u, 278},
     {0x60c518585701fc19u, 366404}, {0x7d344dacb58f48d5u, 22129}, {0x23b1e1ab8f96ff31u, 2353},
     {0xdc32df8d1d3bba4bu, 10523}},
    // Ends at histogram 48; the console has passed one 4096-byte buffer.
    {"3_700_20", "3\n700\n20\n1\n", 1, {0xcddc679757f8546du, 4164}, {0xb91a9de80132d4e2u, 278},
     {0x9782b932da2fefe6u, 55482}, {0xb03d68625e349du, 9496}, {0x5d57507244d24c89u, 803},
     {0x9952dc329d22e356u, 4442}},
    // Ends at histogram 274.
    {"0_1000_5", "0\n1000\n5\n1\n", 1, {0x63bb1548a4b64831u, 18812}, {0x893e59b0dc9ab4a5u, 278},
     {0x190c2abe3c2dc86cu, 1439758}, {0x1788658fcefe2b81u, 47298}, {0xef8ee7b03c0ebe75u, 4169},
     {0xc6a0e4a05a6aae9u, 19090}},
};

// OMP_NUM_THREADS for the runs to come; 0 leaves it unset: every core.
void use_threads(int threads)
{
    if (threads == 0)
        unsetenv("OMP_NUM_THREADS");
    else
        setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
}

std::string merged_run(const std::string &dir, const std::string &input)
{
    write_file(dir + "/in", input);
    std::string command = "cd '" + dir + "' && timeout 300 '" O1TABLES_EXE "' < in > merged 2>&1";
    int status = std::system(command.c_str());
    (void)status;
    return read_file(dir + "/merged");
}

struct run_files {
    program_run run;
    // O1.res after a complete run, O1.res.partial after a failed one; the
    // other one of the two must be missing.
    std::string result, other, temp1, temp2;
};

run_files whole_run(const plan_case &p)
{
    std::string dir = make_scratch();
    run_files r;
    r.run = run_program_in(dir, p.input, "", 300);
    r.result = read_file(dir + (p.status == 0 ? "/O1.res" : "/O1.res.partial"));
    r.other = read_file(dir + (p.status == 0 ? "/O1.res.partial" : "/O1.res"));
    r.temp1 = read_file(dir + "/temp1.tmp");
    r.temp2 = read_file(dir + "/temp2.tmp");
    remove_scratch(dir);
    return r;
}

class SameBytes : public ::testing::TestWithParam<plan_case> {};

TEST_P(SameBytes, WithOneTwoThreeAndAllThreads)
{
    const plan_case &p = GetParam();
    run_files one;
    for (int threads : {1, 2, 3, 0}) {
        SCOPED_TRACE(threads == 0 ? std::string("all threads") : std::to_string(threads) + " threads");
        use_threads(threads);
        run_files r = whole_run(p);
        EXPECT_EQ(r.run.status, p.status);
        EXPECT_EQ(digest_of(r.run.out), p.out);
        EXPECT_EQ(digest_of(r.run.err), p.err) << r.run.err;
        EXPECT_EQ(digest_of(r.result), p.result);
        EXPECT_EQ(r.other, "<missing>");
        EXPECT_EQ(digest_of(r.temp1), p.temp1);
        EXPECT_EQ(digest_of(r.temp2), p.temp2);
        if (threads == 1) {
            one = r;
        } else {
            // The same bytes as the single thread, shown where they differ.
            EXPECT_EQ(r.run.out, one.run.out);
            EXPECT_EQ(r.run.err, one.run.err);
            EXPECT_TRUE(r.result == one.result) << "O1.res differs from the single-thread run";
        }
    }
    unsetenv("OMP_NUM_THREADS");
}

TEST_P(SameBytes, MergedConsoleAndErrorStream)
{
    const plan_case &p = GetParam();
    for (int threads : {1, 2, 0}) {
        SCOPED_TRACE(threads == 0 ? std::string("all threads") : std::to_string(threads) + " threads");
        use_threads(threads);
        std::string dir = make_scratch();
        EXPECT_EQ(digest_of(merged_run(dir, p.input)), p.merged);
        remove_scratch(dir);
    }
    unsetenv("OMP_NUM_THREADS");
}

INSTANTIATE_TEST_SUITE_P(Plans, SameBytes, ::testing::ValuesIn(plans),
                         [](const ::testing::TestParamInfo<plan_case> &info) { return std::string(info.param.name); });

// A fatal error in phase two: the console ends with the last histogram
// before the failing one, the error stream holds the message, the advice
// and the name of the file that keeps the records.
TEST(SameBytesFatal, EndsLikeTheSerialRun)
{
    for (int threads : {1, 0}) {
        use_threads(threads);
        run_files r = whole_run(plans[2]);
        EXPECT_EQ(r.run.err, "change the % of losses\n"
                             "!!! plain tables cannot keep this loss up to this H_max (at H=425.000000 their bins no "
                             "longer fit): give a larger loss or a smaller H_max, or use --tight\n"
                             "!!! what was written is kept in O1.res.partial; O1.res is left as it was\n"
                             "...now exiting to system...\n");
        std::size_t last = r.run.out.rfind("Histogram=");
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(r.run.out.substr(last), "Histogram=138, H=405.000000, number of pts=104, loss=10.110000%\n");
        // The record of histogram 138 is the last one: its record line and
        // 105 edges close the file.
        std::size_t record = r.result.rfind("\n138 405.000000 104 10.110000 ");
        ASSERT_NE(record, std::string::npos);
        std::string tail = r.result.substr(record + 1);
        EXPECT_EQ(split_lines(tail).size(), 106u);
        EXPECT_EQ(tail.back(), '\n');
    }
    unsetenv("OMP_NUM_THREADS");
}

} // namespace
