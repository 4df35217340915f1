// The density of the tables, g1(x) = exp((x - 1) * H).
#pragma once

// The density at the calling thread's field value H.
double g1(double x);

// Its integral over [-1, 1] in closed form is o1format::density_integral,
// which the readers of O1.res share.
