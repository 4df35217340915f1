// Whole --tight runs give the same bytes on the console and in every file
// whatever the number of threads that walk the areas of the planning and
// build phase two, and the same bytes as the program gave when its area
// search walked one area after the other: the digests below were taken from
// that build.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// FNV-1a, 64 bits, of a text.
std::uint64_t fnv1a(const std::string &bytes)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3u;
    }
    return h;
}

struct tight_digests {
    const char *name;
    const char *input;
    std::uint64_t out, result, temp1, temp2;
    std::size_t result_size;
};

void PrintTo(const tight_digests &p, std::ostream *os)
{
    *os << p.name;
}

// 384 bins (a team of two threads in the planning) and 151 bins (none).
const tight_digests plans[] = {
    {"0_200_3", "0\n200\n3\n1\n", 0x91885c8b0a7e44ebu, 0xafe2e064e164573au, 0xcc691a2fedf466b5u, 0x28c71a532a31ea33u,
     3133325},
    {"0p5_100_7", "0.5\n100\n7\n1\n", 0x7d698f3ad7e60228u, 0x89cc5d0bf7e0b630u, 0xcc84c87725acdd6fu,
     0x71d57b5d36ab8b87u, 464079},
};

class TightSameBytes : public ::testing::TestWithParam<tight_digests> {};

TEST_P(TightSameBytes, WithOneTwoThreeAndAllThreads)
{
    const tight_digests &p = GetParam();
    for (int threads : {1, 2, 3, 0}) {
        SCOPED_TRACE(threads == 0 ? std::string("all threads") : std::to_string(threads) + " threads");
        if (threads == 0)
            unsetenv("OMP_NUM_THREADS");
        else
            setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        std::string dir = make_scratch();
        program_run run = run_program_in(dir, p.input, "--tight", 300);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(fnv1a(run.out), p.out);
        std::string result = read_file(dir + "/O1.res");
        EXPECT_EQ(result.size(), p.result_size);
        EXPECT_EQ(fnv1a(result), p.result);
        EXPECT_EQ(fnv1a(read_file(dir + "/temp1.tmp")), p.temp1);
        EXPECT_EQ(fnv1a(read_file(dir + "/temp2.tmp")), p.temp2);
        remove_scratch(dir);
    }
    unsetenv("OMP_NUM_THREADS");
}

INSTANTIATE_TEST_SUITE_P(Plans, TightSameBytes, ::testing::ValuesIn(plans),
                         [](const ::testing::TestParamInfo<tight_digests> &info) { return std::string(info.param.name); });

} // namespace
