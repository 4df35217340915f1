// Replays every seed and every kept input of the fuzz targets (fuzz/corpus
// and fuzz/regressions): each must end in order, a fatal condition caught as
// the target catches it, and never abort or trip a sanitizer.  Each input is
// replayed in a child process, which a fault ends.
#include "fuzz/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct kept_input {
    std::string target;
    std::string path;
    std::string name;
};

void PrintTo(const kept_input &k, std::ostream *os)
{
    *os << k.path;
}

std::vector<kept_input> kept_inputs()
{
    std::vector<kept_input> inputs;
    for (const char *target : {"dialog", "plan", "result"}) {
        for (const char *kind : {"corpus", "regressions"}) {
            fs::path dir = fs::path(O1_FUZZ_DIR) / kind / target;
            if (!fs::is_directory(dir))
                continue;
            std::vector<fs::path> files;
            for (const fs::directory_entry &e : fs::directory_iterator(dir))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const fs::path &f : files) {
                std::string name = std::string(target) + "_" + kind + "_" + f.filename().string();
                for (char &c : name)
                    if (!std::isalnum(static_cast<unsigned char>(c)))
                        c = '_';
                inputs.push_back(kept_input{target, f.string(), name});
            }
        }
    }
    return inputs;
}

std::vector<unsigned char> bytes_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ended_in_order(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void replay(const kept_input &k)
{
    std::vector<unsigned char> bytes = bytes_of(k.path);
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    if (k.target == "dialog")
        fuzz_dialog(bytes.data(), bytes.size());
    else if (k.target == "plan")
        fuzz_plan_reader(bytes.data(), bytes.size());
    else
        fuzz_result_loader(bytes.data(), bytes.size());
    std::exit(0);
}

class FuzzInput : public ::testing::TestWithParam<kept_input> {};

TEST_P(FuzzInput, EndsInOrder)
{
    const kept_input &k = GetParam();
    EXPECT_EXIT(replay(k), ended_in_order, "") << k.path;
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzInput, ::testing::ValuesIn(kept_inputs()),
                         [](const ::testing::TestParamInfo<kept_input> &info) { return info.param.name; });

// A wrong path would replay nothing and pass: every target has seeds, and
// the dialog and the plan reader have seeds for every kind of table.
TEST(FuzzInputs, EveryTargetHasSeeds)
{
    int dialog = 0;
    int plan_inputs = 0;
    int result = 0;
    for (const kept_input &k : kept_inputs())
        (k.target == "dialog" ? dialog : k.target == "plan" ? plan_inputs : result)++;
    EXPECT_GE(dialog, 3);
    EXPECT_GE(plan_inputs, 2);
    EXPECT_GE(result, 2);
    for (const table_kind *kind : every_kind())
        for (const char *target : {"dialog", "plan"}) {
            int seeds = 0;
            for (const kept_input &k : kept_inputs()) {
                std::vector<unsigned char> bytes = bytes_of(k.path);
                if (k.target == target && kind_and_rest(bytes.data(), bytes.size()).kind == kind)
                    seeds++;
            }
            EXPECT_GE(seeds, 1) << target << " " << kind->name;
        }
}

} // namespace
