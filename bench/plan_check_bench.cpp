// The cost of phase two's check that the planning files are the plan: the
// comparison of both files, as read, with the bytes the plan wrote, timed
// on the files of a finished run.
//
//   plan_check_bench DIR [repetitions]
//
// DIR holds temp1.tmp and temp2.tmp; prints the median of the repetitions
// in microseconds, and the bytes compared.
#include "plan_files/plan_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string bytes_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: plan_check_bench DIR [repetitions]\n");
        return 2;
    }
    std::string dir = argv[1];
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 101;
    std::string text = bytes_of(dir + "/temp1.tmp");
    std::string numbers = bytes_of(dir + "/temp2.tmp");
    // The plan's copy and the copy read back are separate strings, as in a
    // run.
    std::string written_text = text;
    std::string written_numbers = numbers;
    std::vector<double> times;
    for (int r = 0; r < repetitions; r++) {
        auto start = std::chrono::steady_clock::now();
        check_unchanged(plan_numbers_file, numbers, written_numbers);
        check_unchanged(plan_text_file, text, written_text);
        auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("plan check: median %.1f us over %d repetitions (%.1f to %.1f), %zu bytes compared\n",
                times[times.size() / 2], repetitions, times.front(), times.back(), text.size() + numbers.size());
    return 0;
}
