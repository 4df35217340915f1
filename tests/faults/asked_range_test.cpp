// The table serves all that was asked: an H0 whose six-decimal print lies
// above it, or an H_max whose print lies below it, is refused as an option
// (status 2, before any file is touched) as in the dialog; a value that
// prints at or beyond the asked bound is taken, and the table then serves
// the asked bound itself.
#include "faults/dialog_texts.h"
#include "support/run_program.h"

#include "o1tables/table_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct asked_case {
    const char *name;
    const char *args;
    double H0;
    double H_max;
    // The refused option and the dialog's refusal of its value, or "" for a
    // run that completes.
    const char *option;
    std::string refusal;
};

void PrintTo(const asked_case &c, std::ostream *os)
{
    *os << c.args;
}

const asked_case cases[] = {
    {"H0_printed_above", "--h0 0.3999996 --hmax 10 --loss 10", 0.3999996, 10.0, "--h0 0.3999996", H0_prints_above("0.400000", "0.399999")},
    {"tight_H0_printed_above", "--tight --h0 1.9999999 --hmax 10 --loss 10", 1.9999999, 10.0, "--h0 1.9999999", H0_prints_above("2.000000", "1.999999")},
    {"H_max_printed_below", "--h0 0 --hmax 10.0000004 --loss 10", 0.0, 10.0000004, "--hmax 10.0000004", H_max_prints_below("10.000000", "10.000001")},
    {"tight_H_max_printed_below", "--tight --h0 0 --hmax 10.0000004 --loss 10", 0.0, 10.0000004, "--hmax 10.0000004", H_max_prints_below("10.000000", "10.000001")},
    {"printed_beyond", "--h0 0.3999994 --hmax 10.0000006 --loss 10", 0.3999994, 10.0000006, "", ""},
    {"tight_printed_beyond", "--tight --h0 0.3999994 --hmax 10.0000006 --loss 10", 0.3999994, 10.0000006, "", ""},
};

class AskedRange : public ::testing::TestWithParam<asked_case> {};

TEST_P(AskedRange, IsServedOrRefused)
{
    const asked_case &c = GetParam();
    std::string dir = make_scratch();
    program_run run = run_program_in(dir, "", c.args, 120);
    if (!c.refusal.empty()) {
        EXPECT_EQ(run.status, 2);
        // The dialog's line, as the command line words a refused value,
        // then the usage.
        std::string first = "o1tables: " + std::string(c.option) + ": " + c.refusal.substr(4);
        EXPECT_EQ(run.err.substr(0, first.size()), first);
        EXPECT_EQ(run.err.find("Usage: o1tables ", first.size()), first.size()) << run.err;
        EXPECT_TRUE(names_in(dir).empty());
    } else {
        ASSERT_EQ(run.status, 0) << run.err;
        std::shared_ptr<const o1tables::table> t = o1tables::load_table(dir + "/O1.res");
        for (double h : {c.H0, std::nextafter(c.H_max, 0.0)}) {
            int k = o1tables::histogram_for(*t, h);
            ASSERT_GE(k, 0) << "H=" << h;
            EXPECT_LE(t->H_histogram[static_cast<std::size_t>(k)], h) << "H=" << h;
        }
    }
    remove_scratch(dir);
}

INSTANTIATE_TEST_SUITE_P(Values, AskedRange, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<asked_case> &info) { return std::string(info.param.name); });

} // namespace
