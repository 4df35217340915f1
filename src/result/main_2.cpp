// Phase two: reads the plan from temp2.tmp, writes the head of O1.res,
// copies temp1.tmp into it, and appends one record per histogram.
#include "result/result.h"
#include "envelope/envelope.h"
#include "envelope/tight_envelope.h"
#include "planning/tight_plan.h"
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "numeric/numeric.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

const char *const plan_numbers = "temp2.tmp";
const char *const plan_text = "temp1.tmp";

[[noreturn]] void damaged_plan(int line, const char *what)
{
    std::string message = std::string("!!! the file ") + plan_numbers + " is damaged: line " + std::to_string(line) +
                          " " + what;
    nrerror(message.c_str());
}

// A line of temp2.tmp that could not be taken: a failed read names its
// reason, anything else is a damaged line.
[[noreturn]] void plan_line_failed(FILE *in, int line, const char *what)
{
    check_file(in, plan_numbers);
    damaged_plan(line, what);
}

// Copies temp1.tmp, already open as `in`, into `out` and closes it.
void copy_plan_text(FILE *in, FILE *out)
{
    int c;
    while ((c = std::fgetc(in)) != EOF)
        std::fputc(c, out);
    check_file(in, plan_text);
    std::fclose(in);
}

} // namespace

void read_plan(FILE *in, plan &p)
{
    if (std::fscanf(in, "%lf %lf\n", &p.H0, &p.H_max) != 2)
        plan_line_failed(in, 1, "is missing or is not two numbers");
    int histograms;
    if (std::fscanf(in, "%d %lf\n", &histograms, &p.factor) != 2)
        plan_line_failed(in, 2, "is missing or is not two numbers");
    if (histograms < 1)
        damaged_plan(2, "plans no histogram");
    if (!std::isfinite(p.factor) || !(p.factor > 1.0))
        damaged_plan(2, "gives no area ratio above 1");
    if (nd_poi_from_factor(p.factor) > largest_Nd_poi)
        damaged_plan(2, "gives an area ratio that needs more than 100001 bins");
    p.N_histogram = histograms - 1;
    if (p.N_histogram >= N_histogram_MAX) {
        std::printf("N_histogram=%d >= N_histogram_MAX=%d\n", p.N_histogram, N_histogram_MAX);
        nrerror("N_histogram must be < N_histogram_MAX\n");
    }
    p.H_histogram.resize(static_cast<std::size_t>(p.N_histogram) + 1);
    for (int i = 0; i <= p.N_histogram; i++) {
        int number;
        if (std::fscanf(in, "%d %lf\n", &number, &p.H_histogram[i]) != 2)
            plan_line_failed(in, i + 3, "is missing or is not two numbers");
        if (!std::isfinite(p.H_histogram[i]))
            damaged_plan(i + 3, "gives no finite field value");
        // Phase one plans no field value below 0, and no envelope is built
        // for one.
        if (p.H_histogram[i] < 0.0)
            damaged_plan(i + 3, "gives a negative field value");
    }
    if (std::fscanf(in, "%d\n", &p.map_size) != 1)
        plan_line_failed(in, p.N_histogram + 4, "is missing or is not a number");
    if (p.map_size < 0 || p.map_size > H_map_capacity)
        damaged_plan(p.N_histogram + 4, "gives no valid map size");
    check_file(in, plan_numbers);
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
    int Nd_poi = tight_mode ? tight_nd_poi(p.factor, p.H_max) : nd_poi_from_factor(p.factor);
    int N_H_max = p.map_size + 5;

    // temp1.tmp is opened and tried first, so that one that is missing or
    // cannot be read leaves O1.res as it was.
    FILE *text = open_file(plan_text, "r");
    int first = std::fgetc(text);
    if (first != EOF)
        std::ungetc(first, text);
    check_file(text, plan_text);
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
    copy_plan_text(text, out);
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
