// One pass of the planning phase: dialog, the kind's plan, size estimate
// and the confirm question.
#include "planning/planning.h"
#include "ground/capacities.h"
#include "ground/run_state.h"
#include "numeric/numeric.h"

namespace {

// The size estimate counts at most this many bins a histogram.
const int estimate_Nd_poi_limit = 600;
// Bytes a bin in O1.res, for the size estimate.
const double estimate_bytes_per_bin = 28.0;

} // namespace

int planning_pass(const table_kind &kind)
{
    in_out(kind);
    factor = 1.0 + 0.5 * factor; // stage 3: the area ratio
    if (!(factor > 1.0))
        nrerror("The factor must be > 1. ");

    std::vector<double> H_histogram(H_histogram_capacity);
    std::vector<map_entry> H_map;
    int count = kind.plan(H_histogram.data(), H_histogram_capacity, H_map);

    int Nd_poi = kind.bin_count(factor, H_max);
    if (Nd_poi > estimate_Nd_poi_limit) {
        Nd_poi = estimate_Nd_poi_limit;
        std::printf("sorry, the number of pts for each histogram must be less than 600 => nd=600 =>losses min=1%% \n");
    }
    std::printf("%s\n", "     -----------------------------------\n");
    std::printf("The size of the file \"O1.res\" will be of %4.3f Mo\n",
                static_cast<double>(count) * estimate_bytes_per_bin * static_cast<double>(Nd_poi) / 1000000.0);
    std::printf("%s\n", "if the size of the file is too important, increase the losses or decrease H_max\n");

    for (;;) {
        std::printf("Do you want to continue (0=No, 1=yes)? (1) ->  ");
        std::fflush(stdout);
        int answer;
        if (read_int(stdin, &answer, "the question"))
            return answer;
        std::printf("!!! not a whole number, give it again\n");
    }
}
