// The density of the tables, g1(x) = exp((x - 1) * H), and its integral.
#pragma once

// The density at the calling thread's field value H.
double g1(double x);

// The integral of g1 over [-1, 1] at the field value h >= 0, in closed form:
// (1 - exp(-2h)) / h, and 2 for h = 0.
double g1_integral(double h);
