// The window of finished records that wait for the writer of a parallel
// run: eight a worker while they are small, bounded in bytes whatever the
// bin count, never empty.
#include "result/result.h"

#include <gtest/gtest.h>

TEST(RecordWindow, BoundedInBytesWhateverTheBinCount)
{
    // A record takes at least 23 bytes an edge (22 characters and the line
    // end), and the slots hold room for 33.
    for (int Nd_poi : {1, 7, 104, 1666, 20000, 100001}) {
        for (int threads : {1, 2, 8, 64, 1024}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(Nd_poi) + " bins");
            int window = record_window(threads, Nd_poi);
            EXPECT_GE(window, 1);
            EXPECT_LE(window, 8 * threads);
            EXPECT_LE(static_cast<double>(window) * 33.0 * (Nd_poi + 1.0), 64e6);
            // Held back only by the bytes: one more would (nearly) pass them.
            if (window < 8 * threads) {
                EXPECT_GT((window + 1.0) * 33.0 * (Nd_poi + 1.0), 0.99 * 64e6);
            }
        }
    }
    // The plans of the same-bytes tests keep eight records a worker.
    EXPECT_EQ(record_window(4, 104), 32);
    EXPECT_EQ(record_window(64, 1666), 512);
    // The largest bin count: about 19 records of 3.3 MB.
    EXPECT_EQ(record_window(64, 100001), 19);
}
