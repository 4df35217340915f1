// The plain bin-count rule.
#pragma once

// The number of bins of every histogram for the area ratio `ratio` of
// neighbouring histograms (factor in its third stage).
int nd_poi_from_factor(double ratio);
