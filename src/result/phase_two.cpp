// Phase two: reads the plan from temp2.tmp, writes the head of O1.res,
// copies temp1.tmp into it, and appends one record per histogram.
#include "result/result.h"
#include "format/result_lines.h"
#include "ground/run_state.h"
#include "ground/table_kind.h"
#include "plan_files/plan_files.h"
#include "runtime/fatal_error.h"
#include "runtime/replacing_file.h"
#include "runtime/threads.h"

#include <cstdio>
#include <string>

int main_2(const table_kind &kind, const planning_texts *made, std::span<const envelope_record> envelopes)
{
    precision();
    Acc_interval = 0.1;
    Acc_ridders = 1e-8;
    Acc_a = 1e-7;

    plan p = read_plan_numbers(kind);
    int N_histogram = p.N_histogram;
    int Nd_poi = p.Nd_poi;
    int N_H_max = p.map_size + 5;

    // temp1.tmp is read and checked whole first, so that one that is
    // missing, cannot be read, is damaged or is not the plan leaves O1.res
    // as it was.
    std::string text = read_plan_text(p, made != nullptr ? &made->text : nullptr);
    if (made != nullptr) {
        check_unchanged(plan_numbers_file, p.bytes, made->numbers);
        check_unchanged(plan_text_file, text, made->text);
    }
    // The records are those of the plan only when the files were compared.
    std::span<const envelope_record> known = made != nullptr ? envelopes : std::span<const envelope_record>();

    replacing_file out(result_file);
    try {
        std::string head =
            o1format::result_head(p.H0, p.H_max, (p.factor - 1.0) * 200.0, Nd_poi, N_histogram, N_H_max) + text;
        o1format::append_formatted(head, o1format::last_histogram_line, N_histogram);
        head.push_back('\n');
        out.write(head);

        record_sink sink = [&out](const std::string &record) { out.write(record); };
        int threads = thread_count();
        if (threads > N_histogram + 1)
            threads = N_histogram + 1;
        if (threads == 1)
            write_histograms_serially(kind, p, Nd_poi, sink, known);
        else
            write_histograms_in_parallel(kind, p, Nd_poi, sink, threads, known);
        out.commit();
    } catch (fatal_error &e) {
        std::string kept = out.give_up();
        if (!kept.empty())
            e.add_note(kept);
        throw;
    }

    std::printf("%s\n", "\n     ---------------------------------------------------");
    std::printf("%s\n", "You must COPY THE FILE \"O1.res\" IN YOUR WORKING DIRECTORY");
    std::printf("%s\n", "You must COPY THE FIRST LINES of O1.res in your program");
    std::printf("%s\n", "You can remove the files temp1.tmp and temp2.tmp");
    std::printf("%s\n", "     ---------------------------------------------------\n");
    return 0;
}
