// One pass of the planning phase: dialog, grid, map and planning files,
// size estimate and the confirm question.
#include "planning/planning.h"
#include "planning/run_parameters.h"
#include "planning/tight_plan.h"
#include "numeric/numeric.h"

#include <cmath>
#include <cstdio>

namespace {

// The head of O1.res before the copy of temp1.tmp, and the line after it:
// about 530 bytes whatever the plan.
const double head_bytes = 530.0;
// An edge "%20.16e" and its line end: 23 bytes, one more with a minus sign.
const double edge_bytes = 23.0;
// The record line but for its numbers and the field value: four blanks, the
// area (22 bytes) and the line end.
const double record_line_bytes = 27.0;

int digits_of(double v, const char *format)
{
    char text[64];
    int n = std::snprintf(text, sizeof text, format, v);
    return n > 0 ? n : 0;
}

// The bytes of O1.res of the tight plan just written: the head, temp1.tmp
// as written and one record per histogram.  Only the digits of each loss and
// the signs of the edges are estimated: the loss as the asked one, and the
// edges below 0 as their share of the density's area, 1 / (1 + exp(H)).
double tight_result_bytes(const double *H_histogram, int count, int Nd_poi)
{
    double bytes = head_bytes + static_cast<double>(plan_text_size());
    double loss_digits = digits_of(200.0 * (factor - 1.0), "%f");
    double nd_digits = digits_of(Nd_poi, "%.0f");
    for (int k = 0; k <= count; k++) {
        bytes += digits_of(k, "%.0f") + digits_of(H_histogram[k], "%f") + nd_digits + loss_digits + record_line_bytes;
        double below_zero = 1.0 + Nd_poi / (1.0 + std::exp(H_histogram[k]));
        bytes += (Nd_poi + 1.0) * edge_bytes + below_zero;
    }
    return bytes;
}

} // namespace

int planning_pass(const given_answers *given)
{
    in_out(given);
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

    double megabytes;
    if (tight_mode) {
        // The tight plan is not held at 600 bins: the console tells the
        // count and the size that phase two will really give.
        int Nd_poi = tight_nd_poi(six_decimals(factor), six_decimals(H_max));
        std::printf("the number of pts for each histogram is %d\n", Nd_poi);
        megabytes = tight_result_bytes(H_histogram.data(), count, Nd_poi) / 1000000.0;
    } else {
        int Nd_poi = nd_poi_from_factor(factor);
        if (Nd_poi > 600) {
            Nd_poi = 600;
            std::printf("sorry, the number of pts for each histogram must be less than 600 => nd=600 =>losses min=1%% \n");
        }
        megabytes = static_cast<double>(count) * 28.0 * static_cast<double>(Nd_poi) / 1000000.0;
    }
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
