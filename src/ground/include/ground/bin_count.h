// The bin-count rule of the dialog's loss: the plain kind's count, and
// where the tight kind's count starts from.
#pragma once

// The number of bins of every histogram for the area ratio `ratio` of
// neighbouring histograms (factor in its third stage).
int nd_poi_from_factor(double ratio);
