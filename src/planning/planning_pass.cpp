// One pass of the planning phase: dialog, grid, map and planning files,
// size estimate and the confirm question.
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "planning/tight_plan.h"
#include "numeric/numeric.h"

int planning_pass()
{
    in_out();
    factor = 1.0 + 0.5 * factor;
    if (!(factor > 1.0))
        nrerror("The factor must be > 1. ");

    std::vector<double> H_histogram(H_histogram_capacity);
    std::vector<map_entry> H_map;
    int count;
    if (tight_mode) {
        count = tight_planning(H_histogram.data(), H_histogram_capacity, H_map);
    } else {
        count = histogram_grid(H_histogram.data(), H_histogram_capacity);
        quantise_grid(H_histogram.data(), count);
        H_map.reserve(4096);
        write_planning_files(H_histogram.data(), count, H_map);
    }

    int Nd_poi = tight_mode ? tight_nd_poi(six_decimals(factor), six_decimals(H_max)) : nd_poi_from_factor(factor);
    if (Nd_poi > 600) {
        Nd_poi = 600;
        std::printf("sorry, the number of pts for each histogram must be less than 600 => nd=600 =>losses min=1%% \n");
    }
    std::printf("%s\n", "     -----------------------------------\n");
    std::printf("The size of the file \"O1.res\" will be of %4.3f Mo\n",
                static_cast<double>(count) * 28.0 * static_cast<double>(Nd_poi) / 1000000.0);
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
