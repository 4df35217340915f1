// The tight kind of table (--kind=tight, or --tight): range steps,
// histogram field values and an H-index map chosen so that a sampler using
// the tables accepts with probability at least 1/(1 + loss/100) at every
// field value of the plan, and envelopes laid from x = 1 whose every bin is
// exactly as high as g1 at its right edge.
#pragma once

#include "ground/table_kind.h"

#include <optional>
#include <vector>

class walk_team;

// ---- the envelope (tight_envelope.cpp) ------------------------------------

// The envelope at the field value h: fills x[0..Nd_poi] (x[0] = -1,
// x[Nd_poi] = 1) and returns the common bin area.  Every height
// area/(x[i+1] - x[i]) is at least g1(x[i+1]).  Uses only locals, so several
// threads may build envelopes at once.  Ends the run when the bins cannot be
// told apart in double precision.  With a team (tight/area_walks.h, one
// envelope at a time) its threads walk with the calling one; the envelope is
// the same.
double tight_envelope(double h, int Nd_poi, double x[], walk_team *team = nullptr);

// The areas of a tight envelope: the one whose walk laid its edges, and the
// common bin area written for it, a little above.
struct tight_areas {
    double walked;
    double area;
};

// What the envelopes before tell of an envelope's walked area: about
// `ratio` times the least area (the integral over Nd_poi), give or take
// `spread` times it.  The search walks the areas around it first; any
// guess, or none, gives the same envelope.
struct area_guess {
    double ratio;
    double spread;
};

// tight_envelope with the area walked too, and the search led by `guess`
// when there is one.
tight_areas tight_envelope_areas(double h, int Nd_poi, double x[], walk_team *team = nullptr,
                                 const area_guess *guess = nullptr);

// The edges of the envelope at h whose area search ended on `walked`, in one
// walk of that area: the same x[0..Nd_poi] and returned area as
// tight_envelope's, or nothing when the walk falls short of -1 (the area is
// not that of an envelope at h).  Fatal as tight_envelope for bins too
// narrow.
std::optional<double> tight_edges_at(double h, int Nd_poi, double walked, double x[]);

// The excess (area of the envelope / integral - 1, a fraction) of the tight
// envelope of Nd_poi bins at the field value h.
double tight_excess(double h, int Nd_poi);

// The fatal error of bins too narrow for double precision near x = 1 at the
// field value h.
[[noreturn]] void too_narrow_bins(double h);

// The tight envelope of one histogram (table_kind::envelope): sets the
// calling thread's H, and fills x and f1.
histogram_areas tight_build_histogram(double H_value, int Nd_poi, double x[], double f1[]);

// The same histogram from the record of its envelope that the plan kept
// (table_kind::envelope_from_record): one walk of the record's area.
histogram_areas tight_histogram_from_record(const envelope_record &record, double x[], double f1[]);

// ---- the plan (tight_plan.cpp) --------------------------------------------

// The number of bins of every tight histogram (table_kind::bin_count), from
// the area ratio and H_max rounded to six decimals, as phase two reads them
// back: the plain count, raised where the envelope alone would take more
// than three quarters of the loss (in the logarithm of 1 + loss) at
// H = max(1e6, H_max).  A plain count beyond the most bins is returned as it
// is.
int tight_bin_count(double ratio, double h_max);

// The steps of the tight plan (table_kind::range_steps) for the loss
// `losses` in percent, on the bounds that the dialog laid out for
// h0 < h_max.  Every step is a six-decimal number.
range_table tight_range_steps(double h0, double h_max, double losses, const range_table &bounds);

// The tight plan (table_kind::plan): the histogram field values in
// H_histogram[0..count], the offsets, the lookup code and the map, written
// to temp2.tmp and temp1.tmp in the same formats as the plain plan, and the
// record of every envelope built for them.
plan_made tight_planning(const plan_values &v, double *H_histogram, int capacity);

// The end of the lookup indices that a histogram serves from index m on,
// for an envelope whose area times its bin count is area_times_bins: the
// last next in m + 1 .. last such that the acceptance 1 / (1 + loss), with a
// small relative margin, is kept up to lowest[next], the lowest field value
// of index next (lowest[last] the end of the field values served).  Fatal
// when it is not kept up to lowest[m + 1].
int tight_served_end(const double lowest[], int m, int last, double loss, double area_times_bins);

// The tight size estimate (table_kind::size_estimate): prints the bin count,
// which the tight plan does not hold at 600, and returns the size of O1.res
// that phase two will write: the head, temp1.tmp as written and one record
// per histogram, of which only the digits of each loss (taken as those of
// the asked loss) and the signs of the edges are estimated.
double tight_size_estimate(const plan_values &v, const double *H_histogram, const plan_made &made, int Nd_poi);
