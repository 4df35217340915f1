// One pass of the planning phase: dialog, the kind's plan, size estimate
// and the confirm question.
#include "planning/planning.h"
#include "format/capacities.h"
#include "ground/run_state.h"
#include "numeric/numeric.h"

int planning_pass(const table_kind &kind, const given_answers *given)
{
    in_out(kind, given);
    factor = 1.0 + 0.5 * factor; // stage 3: the area ratio
    if (!(factor > 1.0))
        nrerror("The factor must be > 1. ");

    std::vector<double> H_histogram(H_histogram_capacity);
    std::vector<map_entry> H_map;
    int count = kind.plan(H_histogram.data(), H_histogram_capacity, H_map);

    double megabytes = kind.size_estimate(H_histogram.data(), count, static_cast<int>(H_map.size()));
    std::printf("%s\n", "     -----------------------------------\n");
    std::printf("The size of the file \"O1.res\" will be of %4.3f Mo\n", megabytes);
    std::printf("%s\n", "if the size of the file is too important, increase the losses or decrease H_max\n");

    // Answers given on the command line need no confirmation.
    if (given != nullptr)
        return 1;
    for (;;) {
        std::printf("Do you want to continue (0=No, 1=yes)? (1) ->  ");
        std::fflush(stdout);
        int answer;
        if (read_int(stdin, &answer, "the question"))
            return answer;
        std::printf("!!! not a whole number, give it again\n");
    }
}
