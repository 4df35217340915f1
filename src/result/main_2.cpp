// Phase two: reads the plan from temp2.tmp, writes the head of O1.res,
// copies temp1.tmp into it, and appends one record per histogram.
#include "result/result.h"
#include "envelope/envelope.h"
#include "envelope/tight_envelope.h"
#include "planning/tight_plan.h"
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "numeric/numeric.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *const plan_numbers = "temp2.tmp";
const char *const plan_text = "temp1.tmp";

[[noreturn]] void damaged(const char *file, int line, const std::string &what)
{
    std::string message = std::string("!!! the file ") + file + " is damaged: line " + std::to_string(line) + " " + what;
    nrerror(message.c_str());
}

[[noreturn]] void damaged_plan(int line, const std::string &what)
{
    damaged(plan_numbers, line, what);
}

// The words of one line, split at blanks and tabs.
std::vector<std::string> words_of(const std::string &line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t begin = line.find_first_not_of(" \t\r\v\f", at);
        if (begin == std::string::npos)
            break;
        std::size_t end = line.find_first_of(" \t\r\v\f", begin);
        if (end == std::string::npos)
            end = line.size();
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

// How a word reads as a whole number of the int range.
enum class whole { number, not_whole, out_of_range };

whole whole_from_text(const std::string &word, int *value)
{
    if (word.empty())
        return whole::not_whole;
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size())
        return whole::not_whole;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return whole::out_of_range;
    *value = static_cast<int>(v);
    return whole::number;
}

// The whole text of a planning file, split into lines; `ends` tells for
// each line whether its line end follows it.  A failed read ends the run
// naming the file.
struct plan_lines {
    std::vector<std::string> lines;
    std::vector<bool> ends;
};

plan_lines read_lines(FILE *in, const char *name, std::string *bytes)
{
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    check_file(in, name);
    plan_lines result;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        bool has_end = end != std::string::npos;
        if (!has_end)
            end = text.size();
        result.lines.push_back(text.substr(at, end - at));
        result.ends.push_back(has_end);
        at = has_end ? end + 1 : end;
    }
    if (bytes != nullptr)
        *bytes = std::move(text);
    return result;
}

// Line `number` (from 1) read as `count` words: the first `wholes` of them
// whole numbers into ints[], the others reals into reals[].  Returns false
// when the line is missing or does not hold them; a whole number beyond the
// int range is a damaged line of its own.
bool numbers_on_line(const plan_lines &file, const char *name, int number, int count, int wholes, int ints[],
                     double reals[])
{
    if (number > static_cast<int>(file.lines.size()))
        return false;
    std::vector<std::string> words = words_of(file.lines[static_cast<std::size_t>(number - 1)]);
    if (static_cast<int>(words.size()) != count)
        return false;
    bool out_of_range = false;
    for (int w = 0; w < count; w++) {
        const std::string &word = words[static_cast<std::size_t>(w)];
        if (w < wholes) {
            whole read = whole_from_text(word, &ints[w]);
            if (read == whole::not_whole)
                return false;
            out_of_range = out_of_range || read == whole::out_of_range;
        } else if (!real_from_text(word, &reals[w - wholes])) {
            return false;
        }
    }
    if (out_of_range)
        damaged(name, number, "holds a whole number out of range");
    return true;
}

// Checks temp1.tmp, read whole as `file`, against the plan: the lookup
// text up to its end-of-copy line, then the map size that temp2.tmp gives,
// then one pair of whole numbers per lookup index 0, 1, 2, ..., each naming a
// planned histogram, and nothing after the last pair.
void check_plan_text(const plan_lines &file, const plan &p)
{
    int lines = static_cast<int>(file.lines.size());
    int line = 1;
    while (line <= lines && file.lines[static_cast<std::size_t>(line - 1)] != plan_text_end)
        line++;
    if (line > lines)
        damaged(plan_text, line, "is missing: the file ends before its end-of-copy line");
    line++;
    int size = 0;
    if (!numbers_on_line(file, plan_text, line, 1, 1, &size, nullptr))
        damaged(plan_text, line, "is missing or is not a whole number");
    if (size != p.map_size)
        damaged(plan_text, line,
                "gives the map size " + std::to_string(size) + ", " + plan_numbers + " gives " +
                    std::to_string(p.map_size));
    for (int k = 0; k < size; k++) {
        line++;
        int pair[2];
        if (!numbers_on_line(file, plan_text, line, 2, 2, pair, nullptr))
            damaged(plan_text, line, "is missing or is not two whole numbers");
        if (pair[0] != k)
            damaged(plan_text, line, "gives the index " + std::to_string(pair[0]) + " where " + std::to_string(k) +
                                         " belongs");
        if (pair[1] < 0 || pair[1] > p.N_histogram)
            damaged(plan_text, line, "names the histogram " + std::to_string(pair[1]) + ", the plan has 0 to " +
                                         std::to_string(p.N_histogram));
    }
    for (int l = 1; l <= line && l <= lines; l++)
        if (!file.ends[static_cast<std::size_t>(l - 1)])
            damaged(plan_text, l, "has no line end");
    if (line < lines)
        damaged(plan_text, line + 1, "follows the last pair of the map");
}

} // namespace

void read_plan(FILE *in, plan &p)
{
    plan_lines file = read_lines(in, plan_numbers, nullptr);
    int ints[2];
    double reals[2];
    if (!numbers_on_line(file, plan_numbers, 1, 2, 0, ints, reals))
        damaged_plan(1, "is missing or is not two numbers");
    p.H0 = reals[0];
    p.H_max = reals[1];
    if (!numbers_on_line(file, plan_numbers, 2, 2, 1, ints, reals))
        damaged_plan(2, "is missing or is not two numbers");
    int histograms = ints[0];
    p.factor = reals[0];
    if (histograms < 1)
        damaged_plan(2, "plans no histogram");
    if (!std::isfinite(p.factor) || !(p.factor > 1.0))
        damaged_plan(2, "gives no area ratio above 1");
    // The bin count by the rule of the plan's kind.  The tight count is
    // never below the ordinary one, which is judged first, so that no
    // envelope of millions of bins is built to find it.
    p.Nd_poi = nd_poi_from_factor(p.factor);
    if (tight_mode && p.Nd_poi <= largest_Nd_poi)
        p.Nd_poi = tight_nd_poi(p.factor, p.H_max);
    if (p.Nd_poi > largest_Nd_poi)
        damaged_plan(2, "gives an area ratio that needs more than 100001 bins");
    p.N_histogram = histograms - 1;
    if (p.N_histogram >= N_histogram_MAX) {
        std::printf("N_histogram=%d >= N_histogram_MAX=%d\n", p.N_histogram, N_histogram_MAX);
        nrerror("N_histogram must be < N_histogram_MAX\n");
    }
    p.H_histogram.resize(static_cast<std::size_t>(p.N_histogram) + 1);
    for (int i = 0; i <= p.N_histogram; i++) {
        if (!numbers_on_line(file, plan_numbers, i + 3, 2, 1, ints, &p.H_histogram[static_cast<std::size_t>(i)]))
            damaged_plan(i + 3, "is missing or is not two numbers");
        if (!std::isfinite(p.H_histogram[i]))
            damaged_plan(i + 3, "gives no finite field value");
        // Phase one plans no field value below 0, and no envelope is built
        // for one.
        if (p.H_histogram[i] < 0.0)
            damaged_plan(i + 3, "gives a negative field value");
    }
    int size_line = p.N_histogram + 4;
    if (!numbers_on_line(file, plan_numbers, size_line, 1, 1, &p.map_size, nullptr))
        damaged_plan(size_line, "is missing or is not a number");
    if (p.map_size < 0 || p.map_size > H_map_capacity)
        damaged_plan(size_line, "gives no valid map size");
    if (size_line < static_cast<int>(file.lines.size()))
        damaged_plan(size_line + 1, "follows the map size");
}

void build_histogram(double H_value, int Nd_poi, double x[], double f1[], double *a0, double *a)
{
    if (tight_mode) {
        tight_build_histogram(H_value, Nd_poi, x, f1, a0, a);
        return;
    }
    H = H_value;
    if (H == 0.0) {
        // g1 is 1 everywhere: equal bins of height 1.001.
        for (int j = 0; j <= Nd_poi; j++)
            x[j] = (2.0 * j) / Nd_poi - 1.0;
        *a0 = 2.0 / Nd_poi;
        *a = 1.001 * *a0;
    } else {
        Xlimit = 1.0 + 0.01 / Nd_poi;
        x[0] = -1.0;
        *a0 = qromb_monotone(g1, -1.0, 1.0) / Nd_poi;
        *a = find_a(*a0, x, Nd_poi);
        corrections(x, f1, a, Nd_poi);
    }
}

int main_2()
{
    precision();
    Acc_interval = 0.1;
    Acc_ridders = 1e-8;
    Acc_a = 1e-7;

    plan p;
    FILE *numbers = open_file(plan_numbers, "r");
    read_plan(numbers, p);
    std::fclose(numbers);
    int N_histogram = p.N_histogram;
    int Nd_poi = p.Nd_poi;
    int N_H_max = p.map_size + 5;

    // temp1.tmp is read and checked whole first, so that one that is
    // missing, cannot be read or is damaged leaves O1.res as it was.
    FILE *text = open_file(plan_text, "r");
    std::string text_bytes;
    plan_lines text_lines = read_lines(text, plan_text, &text_bytes);
    std::fclose(text);
    check_plan_text(text_lines, p);
    FILE *out = open_file(result_file, "w");
    std::fprintf(out, "-> O(1) with H0=%f -> H_max=%f and loss=%f%%\n", p.H0, p.H_max, (p.factor - 1.0) * 200.0);
    std::fputs("------------------------------------------------------\n", out);
    std::fputs("----> 1. copy these lines (do not remove!) -----------------\n", out);
    std::fputs("--> a. in C: at the beginning of the main program \n", out);
    std::fprintf(out, "#define Nd_poi                   %d    // nb of points of each histogram\n", Nd_poi);
    std::fprintf(out, "#define N_histogram              %d    // nb of histograms\n", N_histogram);
    std::fprintf(out, "#define N_H_max                 %d    // real H -> (int) -> value of H of histogram \n", N_H_max);
    std::fputs("-\n", out);
    std::fputs("--> b. in FORTRAN: replace everywhere  \n", out);
    std::fprintf(out, "PARAMETER(Nd_poi=%d,N_hist=%d,N_O_m=%d)\n", Nd_poi, N_histogram, N_H_max);
    std::fputs("-\n", out);
    std::fwrite(text_bytes.data(), 1, text_bytes.size(), out);
    std::fprintf(out, "%d\n", N_histogram);
    check_file(out, result_file);

    int threads = thread_count();
    if (threads > N_histogram + 1)
        threads = N_histogram + 1;
    if (threads == 1)
        write_histograms_serially(p, Nd_poi, out);
    else
        write_histograms_in_parallel(p, Nd_poi, out, threads);
    close_file(out, result_file);

    std::printf("%s\n", "\n     ---------------------------------------------------");
    std::printf("%s\n", "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY");
    std::printf("%s\n", "You must COPY THE FIRST LINES of O1.res in your program");
    std::printf("%s\n", "You can remove the files temp1.tmp and temp2.tmp");
    std::printf("%s\n", "     ---------------------------------------------------\n");
    return 0;
}
