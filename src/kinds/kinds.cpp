// The two kinds of table, each the four steps in which the kinds differ.
#include "kinds/kinds.h"
#include "envelope/plain_histogram.h"
#include "planning/planning.h"
#include "tight/tight.h"

// The largest losses.  Plain: the steps of the ranges above 100 grow with
// the loss (half of it times the decade), so one lookup index serves field
// values up to (1 + loss/200) times its histogram's and the acceptance falls
// with the square of that; at 500 % some plans go below 1/1000 (0 2000 500:
// 0.00076), while every plan of 300 % or less that completes stays above it.
// Tight: the plan keeps the acceptance 1/(1 + loss/100), at 10000 % still
// ten times the least that the loader takes (plans load up to 100000 %, and
// 0 5000 1e6 gives 0.0001).
const double plain_largest_loss = 300.0;
const double tight_largest_loss = 10000.0;

const table_kind plain_kind = {plain_range_steps, plain_planning, plain_bin_count, plain_build_histogram,
                               plain_size_estimate, plain_largest_loss};
const table_kind tight_kind = {tight_range_table, tight_planning, tight_bin_count, tight_build_histogram,
                               tight_size_estimate, tight_largest_loss};
