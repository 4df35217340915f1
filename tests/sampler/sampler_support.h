// What the sampler's tests share: result files made by the program itself,
// once per test run, and running a tool in a scratch directory.
#pragma once

#include "o1tables/table_view.h"
#include "support/run_program.h"

#include <string>

// The text of O1.res from a run of o1tables with the answers H0, H_max and
// the loss (and the command line `args`); made once per set of answers and
// kept for the whole test run.
const std::string &result_text(const std::string &H0, const std::string &H_max, const std::string &loss,
                               const std::string &args = "");

// The default plan (H0 0, H_max 200, 10 %), a plan with H0 above 0 (0.5 to
// 150, 10 %), a plan whose walk skips a lookup index (1.5 to 120, 7 %) and a
// small one (0 to 2, 100 %: 5 histograms of 7 bins, 76 lines).
const std::string &default_text();
const std::string &raised_text();
const std::string &skipping_text();
const std::string &small_text();
// A --tight plan to H_max = 600 (10 %), whose leftmost bins at large H have
// a lower bound of 0: exp(H(x-1)) is below the smallest double there.
const std::string &tight_600_text();
// A --tight plan to H_max = 1e12 (10 %), as large as the program makes
// them: there one double next to 1 carries 10^-4 of the draws.
const std::string &tight_1e12_text();

// Runs `exe` with `args` in `dir`, which holds `file_text` as O1.res when
// it is not empty.
program_run run_tool_in(const std::string &dir, const char *exe, const std::string &args,
                        const std::string &file_text = "");
