// Phase two of a tight run lays every envelope from the record that the
// planning kept of it, with one walk instead of the area search, and writes
// the bytes it writes when it searches every area again; a histogram whose
// record does not fit (another field value, bin count, or none) is built
// with the search.  The kind's two envelope steps count their calls.
#include "support/run_program.h"
#include "kinds/kinds.h"
#include "planning/planning.h"
#include "result/result.h"
#include "tight/tight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> searched{0};
std::atomic<int> from_records{0};

histogram_areas counted_search(double H_value, int Nd_poi, double x[], double f1[])
{
    searched++;
    return tight_build_histogram(H_value, Nd_poi, x, f1);
}

histogram_areas counted_record(const envelope_record &record, double x[], double f1[])
{
    from_records++;
    return tight_histogram_from_record(record, x, f1);
}

table_kind counting_kind()
{
    table_kind kind = tight_kind;
    kind.envelope = counted_search;
    kind.envelope_from_record = counted_record;
    return kind;
}

// Runs `step` with the console going to the file "console"; returns what it
// printed.
template <class Step>
std::string console_of(Step step)
{
    std::fflush(stdout);
    int console = dup(1);
    EXPECT_NE(std::freopen("console", "w", stdout), nullptr);
    step();
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
    return read_file("console");
}

// The planning pass of H0 = 0, H_max = 200, a loss of 3 % (histograms of
// 384 bins, planned with a team of two threads).
planning_outcome plan_0_200_3()
{
    write_file("answers", "0\n200\n3\n1\n");
    EXPECT_NE(std::freopen("answers", "r", stdin), nullptr);
    planning_outcome planned;
    console_of([&planned] { planned = planning_pass(tight_kind); });
    return planned;
}

// One phase two with the counting kind: its console and O1.res.
struct phase_two_output {
    std::string console;
    std::string result;
};

phase_two_output phase_two(const planning_outcome &planned, const std::vector<envelope_record> &records,
                           bool with_files = true)
{
    table_kind kind = counting_kind();
    searched = 0;
    from_records = 0;
    phase_two_output out;
    out.console = console_of([&] { EXPECT_EQ(main_2(kind, with_files ? &planned.files : nullptr, records), 0); });
    out.result = read_file("O1.res");
    return out;
}

} // namespace

TEST(TightReuse, PhaseTwoTakesThePlanningsEnvelopesAndWritesTheSameBytes)
{
    in_scratch scratch;
    planning_outcome planned = plan_0_200_3();
    ASSERT_EQ(planned.answer, 1);
    int histograms = static_cast<int>(planned.envelopes.size());
    ASSERT_GT(histograms, 3);
    for (const envelope_record &r : planned.envelopes)
        EXPECT_EQ(r.Nd_poi, 384);

    phase_two_output today = phase_two(planned, {});
    EXPECT_EQ(searched, histograms);
    EXPECT_EQ(from_records, 0);

    // Records that do not fit some histograms: those are searched, the
    // others taken, and the bytes stay.
    std::vector<envelope_record> other_value = planned.envelopes;
    other_value[1].H = std::nextafter(other_value[1].H, HUGE_VAL);
    std::vector<envelope_record> other_bins = planned.envelopes;
    other_bins[2].Nd_poi = 385;
    std::vector<envelope_record> too_few(planned.envelopes.begin(), planned.envelopes.end() - 2);
    const struct {
        const char *name;
        const std::vector<envelope_record> &records;
        bool with_files;
        int searched;
    } cases[] = {{"the planning's records", planned.envelopes, true, 0},
                 {"one field value an ulp above", other_value, true, 1},
                 {"one record of another bin count", other_bins, true, 1},
                 {"the last two records missing", too_few, true, 2},
                 {"records but no planning files to compare", planned.envelopes, false, histograms}};
    for (const char *threads : {"1", "2", "3", ""}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", OMP_NUM_THREADS=" + threads);
            if (*threads != '\0')
                setenv("OMP_NUM_THREADS", threads, 1);
            else
                unsetenv("OMP_NUM_THREADS");
            phase_two_output got = phase_two(planned, c.records, c.with_files);
            EXPECT_EQ(searched, c.searched);
            EXPECT_EQ(from_records, histograms - c.searched);
            EXPECT_EQ(got.console, today.console);
            EXPECT_TRUE(got.result == today.result) << "O1.res differs";
        }
    }
    unsetenv("OMP_NUM_THREADS");
}
