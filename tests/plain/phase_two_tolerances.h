// The set-up of the envelope tests: the tolerances that phase two sets
// before it builds any envelope, the flat density and the true end of the
// interval.
#pragma once

#include "ground/run_state.h"

#include <gtest/gtest.h>

class PhaseTwoTolerances : public testing::Test {
protected:
    void SetUp() override
    {
        Acc_interval = 0.1;
        Acc_ridders = 1e-8;
        Acc_a = 1e-7;
        H = 0.0;
        Xlimit = 1.0;
    }
};
