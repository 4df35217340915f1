// The H-index map: the offsets of the lookup indices of the H ranges, the
// walk that pairs every lookup index with the histogram to use, and the two
// planning files that carry the plan to phase two.
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "numeric/numeric.h"

#include <filesystem>
#include <string>

namespace {

const char *const plan_numbers = "temp2.tmp";
const char *const plan_text = "temp1.tmp";

void append_entry(std::vector<map_entry> &H_map, int index, int histogram)
{
    H_map.push_back(map_entry{index, histogram});
    if (static_cast<int>(H_map.size()) > H_map_capacity)
        nrerror("!!! You must reduce increase D_Hn, the total number of pt must be <100001");
}

// The range j with Hn[j-1] <= h < Hn[j]; a bound belongs to the upper range.
int range_of(double h)
{
    for (int j = 1; j <= N_DH; j++)
        if (Hn[j - 1] <= h && h < Hn[j])
            return j;
    nrerror("!!! the walk of the H-index map left the H ranges");
}

// The last histogram whose value does not exceed h; the search stops at the
// last histogram.
int histogram_at(const double *H_histogram, int count, double h)
{
    int k = 0;
    while (k <= count && !(H_histogram[k] > h))
        k++;
    return k > 0 ? k - 1 : 0;
}

double upper_bound(int j)
{
    return H_max > Hn[j] ? Hn[j] : H_max;
}

} // namespace

void compute_offsets(int cst[100])
{
    for (int j = 1; j <= N_DH; j++) {
        cst[j] = -static_cast<int>((Hn[0] + 1e-8) / D_Hn[1]);
        for (int i = 1; i <= j - 1; i++)
            cst[j] += static_cast<int>((Hn[i] - 1e-9) / D_Hn[i]) - static_cast<int>((Hn[i] + 1e-8) / D_Hn[i + 1]) + 1;
    }
}

void build_h_map(double *H_histogram, int count, const int cst[100], std::vector<map_entry> &H_map)
{
    H_map.clear();
    // The index the walk expects next, and the histogram of the entry before.
    int next_index = 0;
    int previous = -1;
    H = H0 + 1e-7;
    while (H_max > H) {
        int j = range_of(H);
        int index = static_cast<int>((H + 1e-7) / D_Hn[j]) + cst[j];
        int k = histogram_at(H_histogram, count, H);
        if (k > previous) {
            double v = H_histogram[k];
            H_histogram[k] = static_cast<int>((v + 1e-6) / D_Hn[j]) * D_Hn[j];
        }
        // An index that the walk stepped over gets the histogram of the entry
        // before it, whose value lies below all of its field values.
        while (next_index < index)
            append_entry(H_map, next_index++, previous < 0 ? 0 : previous);
        append_entry(H_map, index, k);
        next_index = index + 1;
        previous = k;
        H = H + D_Hn[j];
        if (H > Hn[j])
            H = Hn[j];
    }
    // The index of the field values just below H_max closes the map.
    int last = static_cast<int>((H_max - 1e-9) / D_Hn[N_DH]) + cst[N_DH];
    while (next_index <= last)
        append_entry(H_map, next_index++, previous < 0 ? 0 : previous);
}

FILE *begin_plan_numbers(const double *H_histogram, int count)
{
    FILE *numbers = open_file(plan_numbers, "w");
    std::fprintf(numbers, "%f %f\n", H0, H_max);
    std::fprintf(numbers, "%d %f\n", count + 1, factor);
    for (int k = 0; k <= count; k++)
        std::fprintf(numbers, "%d %f\n", k, H_histogram[k]);
    check_file(numbers, plan_numbers);
    return numbers;
}

FILE *begin_plan_text(const int cst[100])
{
    FILE *text = open_file(plan_text, "w");
    std::fputs("----> 2. copy these lines at the beginning of the subroutine FA_O1 --\n", text);
    std::fputs("--> a. In C \n", text);
    for (int j = 1; j <= N_DH; j++) {
        if (j >= 2 && H_max > Hn[j - 1])
            std::fputs("else ", text);
        if (H_max > Hn[j - 1])
            std::fprintf(text, "if(h<%f ) j=%d+(int)(h/%f);\n", upper_bound(j), cst[j], D_Hn[j]);
    }
    std::fprintf(text, "else {printf(\"H must be < %f\\n\"); exit(-1);}\n", H_max);
    std::fputs("-\n", text);
    std::fputs("--> b. In FORTRAN \n", text);
    for (int j = 1; j <= N_DH; j++) {
        if (j >= 2 && H_max > Hn[j - 1])
            std::fputs("ELSE ", text);
        std::fprintf(text, "IF(h.LT.%f ) THEN \n\t j=%d+int(h/%f)\n", upper_bound(j), cst[j], D_Hn[j]);
    }
    std::fprintf(text, "ELSE \n\tWRITE(6,*) \"H must be < %f\"\n\tSTOP\nENDIF\n", H_max);
    std::fprintf(text, "%s\n", plan_text_end);
    check_file(text, plan_text);
    return text;
}

void end_planning_files(FILE *text, FILE *numbers, const std::vector<map_entry> &H_map)
{
    int size = static_cast<int>(H_map.size());
    std::fprintf(text, "%d\n", size);
    for (const map_entry &e : H_map)
        std::fprintf(text, "%d %d\n", e.index, e.histogram);
    std::fprintf(numbers, "%d\n", size);
    close_file(text, plan_text);
    close_file(numbers, plan_numbers);
}

std::uintmax_t plan_text_size()
{
    std::error_code failure;
    std::uintmax_t size = std::filesystem::file_size(plan_text, failure);
    if (failure) {
        std::string message = std::string("!!! cannot read the size of the file ") + plan_text + ": " + failure.message();
        nrerror(message.c_str());
    }
    return size;
}

int write_planning_files(double *H_histogram, int count, std::vector<map_entry> &H_map)
{
    FILE *numbers = begin_plan_numbers(H_histogram, count);
    int cst[100];
    compute_offsets(cst);
    FILE *text = begin_plan_text(cst);
    build_h_map(H_histogram, count, cst, H_map);
    end_planning_files(text, numbers, H_map);
    return static_cast<int>(H_map.size());
}
