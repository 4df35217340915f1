/*
 * Answers the dialog, the final 1 starting phase two, and expects status 0.
 */
#include "support/run_program.h"
#include <gtest/gtest.h>
TEST(Smoke, Runs) {
    std::string dir = make_scratch();
    program_run r = run_program_in(dir, "0\n2\n100\n1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    remove_scratch(dir);
}
