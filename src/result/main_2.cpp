// Phase two: reads the plan from temp2.tmp, writes the head of O1.res,
// copies temp1.tmp into it, and appends one record per histogram.
#include "result/result.h"
#include "format/result_lines.h"
#include "ground/run_state.h"
#include "ground/table_kind.h"
#include "numeric/numeric.h"
#include "plan_files/plan_files.h"

#include <string>

int main_2(const table_kind &kind)
{
    precision();
    Acc_interval = 0.1;
    Acc_ridders = 1e-8;
    Acc_a = 1e-7;

    plan p;
    read_plan_numbers(kind, p);
    int N_histogram = p.N_histogram;
    int Nd_poi = p.Nd_poi;
    int N_H_max = p.map_size + 5;

    // temp1.tmp is read and checked whole first, so that one that is
    // missing, cannot be read or is damaged leaves O1.res as it was.
    std::string text = read_plan_text(p);
    FILE *out = open_file(result_file, "w");
    std::fputs(o1format::result_head(p.H0, p.H_max, (p.factor - 1.0) * 200.0, Nd_poi, N_histogram, N_H_max).c_str(),
               out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fprintf(out, o1format::last_histogram_line, N_histogram);
    std::fputc('\n', out);
    check_file(out, result_file);

    int threads = thread_count();
    if (threads > N_histogram + 1)
        threads = N_histogram + 1;
    if (threads == 1)
        write_histograms_serially(kind, p, Nd_poi, out);
    else
        write_histograms_in_parallel(kind, p, Nd_poi, out, threads);
    close_file(out, result_file);

    std::printf("%s\n", "\n     ---------------------------------------------------");
    std::printf("%s\n", "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY");
    std::printf("%s\n", "You must COPY THE FIRST LINES of O1.res in your program");
    std::printf("%s\n", "You can remove the files temp1.tmp and temp2.tmp");
    std::printf("%s\n", "     ---------------------------------------------------\n");
    return 0;
}
