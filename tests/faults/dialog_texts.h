// The console texts of the dialog, byte for byte, and the whole pass for
// the small plan that the fault tests use.
#pragma once

#include <string>

// The texts of the dialog, byte for byte.
inline const std::string banner = "\n   -----------------------------------------------------------\n"
                                  "   | O(1)  random number: P= exp(H.x-H).dx                   |\n"
                                  "   -----------------------------------------------------------\n"
                                  "                                  x -> [-1,1[ \n\n";
inline const std::string ask_H0 = "give Hinitial (H0);    example: 0.(normal)           -> H0=";
inline const std::string ask_H_max = "give Hmaximum (H_max); example: 100.                 -> H_max=";
inline const std::string ask_loss = "give the % of losses to accept (>=1%); example: 10 for 10%  -> %losses=";
inline const std::string ask_go_on = "Do you want to continue (0=No, 1=yes)? (1) ->  ";

// The refusals.
inline const std::string not_a_number = "!!! not a number, give it again\n";
inline const std::string not_whole = "!!! not a whole number, give it again\n";
inline const std::string bad_H0 = "!!! H0 must be a finite number with 0 <= H0 < 100\n";
inline const std::string bad_H_max = "!!! H_max must be a finite number with H0 < H_max <= 1e100\n";
inline const std::string loss_below_1 = "!!! The loss must be >= 1 %\n";
inline const std::string loss_not_finite = "!!! The loss must be a finite number\n";
inline const std::string loss_above_300 = "!!! The loss must be <= 300 %\n";
// Values that print alike to six decimals.
inline const std::string H0_prints_as_100 =
    "!!! H0 prints as 100.000000 with six decimals: it must print below 100.000000\n";
inline std::string H_max_prints_as(const std::string &printed, const std::string &floor)
{
    return "!!! H_max prints as " + printed + " with six decimals: it must print above " + floor + "\n";
}
// Values whose six-decimal print lies on the wrong side of them.
inline std::string H0_prints_above(const std::string &printed, const std::string &give)
{
    return "!!! H0 prints as " + printed + " with six decimals, above the H0 asked: give " + give + " or less\n";
}
inline std::string H_max_prints_below(const std::string &printed, const std::string &give)
{
    return "!!! H_max prints as " + printed + " with six decimals, below the H_max asked: give " + give +
           " or more\n";
}

// The plan H0 = 0, H_max = 2, loss 100 %: one range with the step
// 0.004 * 100; five histograms (0, 0.4, 0.8, 1.6, 2.4), so count = 4, and
// 7 bins (3/(1.5 - 1.02) + 1 = 7.25), so the estimate 4 * 28 * 7 / 1e6
// prints as 0.001.
inline const std::string plan_rows = "\tif(0.000000<H<2.000000 ) j=cst+(int)(H/0.400000);\n";
inline const std::string after_dialog = "\nFor the moment H real is mapped to :\n" + plan_rows +
                                        "\nThe calculs will be done for H between\n"
                                        "\tH0=0.000000 -> H_max=2.000000 with losses=100.000000%\n"
                                        "The parametrization for H real is: \n" +
                                        plan_rows + "\n\nthis can take a while ...\n";
inline const std::string estimate = "     -----------------------------------\n\n"
                                    "The size of the file \"O1.res\" will be of 0.001 Mo\n"
                                    "if the size of the file is too important, increase the losses or decrease H_max\n\n";
inline const std::string plan_pass = after_dialog + estimate + ask_go_on;

// The fixed error output of a fatal end.
inline std::string fatal(const std::string &message)
{
    return message + "\n...now exiting to system...\n";
}
inline std::string input_ended(const std::string &what)
{
    return fatal("!!! the input has ended: no answer for " + what);
}

