// The writers and readers of the planning files temp2.tmp and temp1.tmp.
#include "plan_files/plan_files.h"
#include "format/result_lines.h"
#include "ground/bin_count.h"
#include "ground/capacities.h"
#include "ground/run_state.h"
#include "numeric/numeric.h"

#include <cmath>
#include <string>

namespace {

double upper_bound(int j)
{
    return H_max > Hn[j] ? Hn[j] : H_max;
}

[[noreturn]] void damaged_plan(int line, const char *what)
{
    std::string message = std::string("!!! the file ") + plan_numbers_file + " is damaged: line " +
                          std::to_string(line) + " " + what;
    nrerror(message.c_str());
}

// A line of temp2.tmp that could not be taken: a failed read names its
// reason, anything else is a damaged line.
[[noreturn]] void plan_line_failed(FILE *in, int line, const char *what)
{
    check_file(in, plan_numbers_file);
    damaged_plan(line, what);
}

} // namespace

FILE *begin_plan_numbers(const double *H_histogram, int count)
{
    FILE *numbers = open_file(plan_numbers_file, "w");
    std::fprintf(numbers, "%f %f\n", H0, H_max);
    std::fprintf(numbers, "%d %f\n", count + 1, factor);
    for (int k = 0; k <= count; k++)
        std::fprintf(numbers, "%d %f\n", k, H_histogram[k]);
    check_file(numbers, plan_numbers_file);
    return numbers;
}

FILE *begin_plan_text(const int cst[100], bool fortran_double)
{
    FILE *text = open_file(plan_text_file, "w");
    // Every range up to N_DH starts below H_max (the range table ends with
    // the first bound at or above it).
    std::vector<o1format::lookup_line> lines;
    for (int j = 1; j <= N_DH; j++)
        if (H_max > Hn[j - 1])
            lines.push_back(o1format::lookup_line{upper_bound(j), cst[j], D_Hn[j]});
    o1format::fortran_reals reals =
        fortran_double ? o1format::fortran_reals::double_precision : o1format::fortran_reals::default_real;
    std::fputs(o1format::lookup_code(lines, H_max, reals).c_str(), text);
    check_file(text, plan_text_file);
    return text;
}

void end_planning_files(FILE *text, FILE *numbers, const std::vector<map_entry> &H_map)
{
    int size = static_cast<int>(H_map.size());
    std::fprintf(text, "%d\n", size);
    for (const map_entry &e : H_map)
        std::fprintf(text, "%d %d\n", e.index, e.histogram);
    std::fprintf(numbers, "%d\n", size);
    close_file(text, plan_text_file);
    close_file(numbers, plan_numbers_file);
}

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
    check_file(in, plan_numbers_file);
}

void read_plan_numbers(plan &p)
{
    FILE *numbers = open_file(plan_numbers_file, "r");
    read_plan(numbers, p);
    std::fclose(numbers);
}

FILE *open_plan_text()
{
    FILE *text = open_file(plan_text_file, "r");
    int first = std::fgetc(text);
    if (first != EOF)
        std::ungetc(first, text);
    check_file(text, plan_text_file);
    return text;
}

void copy_plan_text(FILE *in, FILE *out)
{
    int c;
    while ((c = std::fgetc(in)) != EOF)
        std::fputc(c, out);
    check_file(in, plan_text_file);
    std::fclose(in);
}
