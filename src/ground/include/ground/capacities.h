// Every capacity of the builder: the largest plan that the planning files
// and O1.res may carry.
#pragma once

// Room for histogram numbers 0 .. 100000 while planning.
const int H_histogram_capacity = 100001;
// The most entries of the H-index map.
const int H_map_capacity = 100000;
// The highest number of histograms that phase two builds.
const int N_histogram_MAX = 100000;
// The most bins that phase two builds a histogram with (the plain plan asks
// at most 1666).
const int largest_Nd_poi = 100001;
