// One pass of the planning phase: dialog, the kind's plan, size estimate
// and the confirm question.
#include "planning/planning.h"
#include "format/capacities.h"
#include "ground/run_state.h"
#include "runtime/fatal_error.h"

#include <utility>

planning_outcome planning_pass(const table_kind &kind, const given_answers *given)
{
    in_out(kind, given);
    factor = 1.0 + 0.5 * factor; // stage 3: the area ratio
    if (!(factor > 1.0))
        nrerror("The factor must be > 1. ");

    plan_values v = run_plan_values();
    std::vector<double> H_histogram(o1format::H_histogram_capacity);
    plan_made made = kind.plan(v, H_histogram.data(), o1format::H_histogram_capacity);

    int Nd_poi = kind.bin_count(v.ratio, v.H_max);
    double megabytes = kind.size_estimate(v, H_histogram.data(), made, Nd_poi);
    std::printf("%s\n", "     -----------------------------------\n");
    std::printf("The size of the file \"O1.res\" will be of %4.3f Mo\n", megabytes);
    std::printf("%s\n", "if the size of the file is too important, increase the losses or decrease H_max\n");

    // Answers given on the command line need no confirmation.
    if (given != nullptr)
        return planning_outcome{1, made.files, std::move(made.envelopes)};
    for (;;) {
        std::printf("Do you want to continue (0=No, 1=yes)? (1) ->  ");
        std::fflush(stdout);
        int answer;
        if (read_int(stdin, &answer, "the question"))
            return planning_outcome{answer, made.files, std::move(made.envelopes)};
        std::printf("!!! not a whole number, give it again\n");
    }
}
