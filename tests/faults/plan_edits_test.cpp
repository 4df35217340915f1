// Planning files changed while a run waits at its confirmation: whatever
// the change, the run ends with status 1 and a message that names the file
// and what changed (or, for a change that breaks the file's layout, the
// line that is damaged), before O1.res is touched.  No change gives status
// 0 with a table that its readers refuse.
#include "faults/dialog_texts.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

const std::string earlier = "an O1.res of an earlier run\n";

// The plan 0 to 10 at 10 %: temp2.tmp holds 63 histograms (lines 3 to 65)
// and the map size 250; temp1.tmp holds 13 lines of lookup code, the map
// size on line 14 and the pair of index k on line 15 + k.
const std::string answers = "0\n10\n10\n";

// Replaces the first `from` in `text` by `to`; the case fails when `from`
// is not there.
std::string replaced(const std::string &text, const std::string &from, const std::string &to)
{
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + to + text.substr(at + from.size());
}

struct run_end {
    int status;
    std::string err;
    std::string out;
    std::string result;
    std::string partial;
};

// Runs the plan, lets `edit` change the planning files while the run waits
// at its confirmation, then confirms.
run_end edited_run(const std::function<void(const std::string &dir)> &edit)
{
    std::string dir = make_scratch();
    std::string io = make_scratch();
    write_file(dir + "/O1.res", earlier);
    run_end end;
    {
        waiting_run run(dir, io);
        run.answer(answers);
        EXPECT_TRUE(run.wait_for(ask_go_on));
        edit(dir);
        run.answer("1\n");
        end.status = run.finish();
    }
    end.err = read_file(io + "/err");
    end.out = read_file(io + "/out");
    end.result = read_file(dir + "/O1.res");
    end.partial = read_file(dir + "/O1.res.partial");
    remove_scratch(dir);
    remove_scratch(io);
    return end;
}

struct edit_case {
    const char *name;
    const char *file;
    std::function<std::string(const std::string &)> edit;
    std::string message;
};

void PrintTo(const edit_case &c, std::ostream *os)
{
    *os << c.name;
}

std::string changed(const char *file, const std::string &what)
{
    return fatal(std::string("!!! the file ") + file + " was changed after the plan was made: line " + what);
}

const edit_case edit_cases[] = {
    // A histogram above the field values that its index serves: the loader
    // refuses such a table.
    {"map_names_a_higher_histogram", "temp1.tmp", [](const std::string &t) { return replaced(t, "\n25 17\n", "\n25 57\n"); },
     changed("temp1.tmp", "40 reads \"25 57\" where the plan wrote \"25 17\"")},
    // A histogram below: a table the loader takes, but not the plan.
    {"map_names_a_lower_histogram", "temp1.tmp", [](const std::string &t) { return replaced(t, "\n25 17\n", "\n25 3\n"); },
     changed("temp1.tmp", "40 reads \"25 3\" where the plan wrote \"25 17\"")},
    {"map_pair_with_a_blank_after_it", "temp1.tmp",
     [](const std::string &t) { return replaced(t, "\n25 17\n", "\n25 17 \n"); },
     changed("temp1.tmp", "40 reads \"25 17 \" where the plan wrote \"25 17\"")},
    {"c_step", "temp1.tmp", [](const std::string &t) { return replaced(t, "(int)(h/0.040000)", "(int)(h/0.050000)"); },
     changed("temp1.tmp", "3 reads \"if(h<10.000000 ) j=0+(int)(h/0.050000);\" where the plan wrote "
                          "\"if(h<10.000000 ) j=0+(int)(h/0.040000);\"")},
    {"fortran_literal_back_to_real", "temp1.tmp",
     [](const std::string &t) { return replaced(t, "IF(h.LT.10.000000D0 )", "IF(h.LT.10.000000 )"); },
     changed("temp1.tmp", "7 reads \"IF(h.LT.10.000000 ) THEN \" where the plan wrote \"IF(h.LT.10.000000D0 ) THEN \"")},
    {"refusal_bound", "temp1.tmp", [](const std::string &t) { return replaced(t, "H must be < 10.000000\\n", "H must be < 11.000000\\n"); },
     changed("temp1.tmp", "4 reads \"else {printf(\"H must be < 11.000000\\n\"); exit(-1);}\" where the plan wrote "
                          "\"else {printf(\"H must be < 10.000000\\n\"); exit(-1);}\"")},
    {"line_ends_of_another_system", "temp1.tmp", [](const std::string &t) { return replaced(t, "\n25 17\n", "\n25 17\r\n"); },
     changed("temp1.tmp", "40 reads \"25 17\\r\" where the plan wrote \"25 17\"")},
    // Damaged, as phase two's reader has always found.
    {"map_pair_cut_short", "temp1.tmp", [](const std::string &t) { return replaced(t, "\n25 17\n", "\n25\n"); },
     fatal("!!! the file temp1.tmp is damaged: line 40 is missing or is not two whole numbers")},
    {"line_after_the_map", "temp1.tmp", [](const std::string &t) { return t + "250 61\n"; },
     fatal("!!! the file temp1.tmp is damaged: line 265 follows the last pair of the map")},
    {"histogram_raised", "temp2.tmp", [](const std::string &t) { return replaced(t, "\n1 0.040000\n", "\n1 0.050000\n"); },
     changed("temp2.tmp", "4 reads \"1 0.050000\" where the plan wrote \"1 0.040000\"")},
    {"histogram_lowered", "temp2.tmp", [](const std::string &t) { return replaced(t, "\n62 10.280000\n", "\n62 9.900000\n"); },
     changed("temp2.tmp", "65 reads \"62 9.900000\" where the plan wrote \"62 10.280000\"")},
    {"histogram_lines_swapped", "temp2.tmp",
     [](const std::string &t) { return replaced(t, "\n1 0.040000\n2 0.080000\n", "\n2 0.080000\n1 0.040000\n"); },
     changed("temp2.tmp", "4 reads \"2 0.080000\" where the plan wrote \"1 0.040000\"")},
    {"area_ratio", "temp2.tmp", [](const std::string &t) { return replaced(t, "63 1.050000\n", "63 1.060000\n"); },
     changed("temp2.tmp", "2 reads \"63 1.060000\" where the plan wrote \"63 1.050000\"")},
    {"H_max", "temp2.tmp", [](const std::string &t) { return replaced(t, "0.000000 10.000000\n", "0.000000 20.000000\n"); },
     changed("temp2.tmp", "1 reads \"0.000000 20.000000\" where the plan wrote \"0.000000 10.000000\"")},
    // The last histogram dropped, with the count to match.
    {"last_histogram_dropped", "temp2.tmp",
     [](const std::string &t) { return replaced(replaced(t, "63 1.050000\n", "62 1.050000\n"), "62 10.280000\n", ""); },
     changed("temp2.tmp", "2 reads \"62 1.050000\" where the plan wrote \"63 1.050000\"")},
    {"plan_numbers_cut_short", "temp2.tmp", [](const std::string &t) { return replaced(t, "\n250\n", "\n"); },
     fatal("!!! the file temp2.tmp is damaged: line 66 is missing or is not a number")},
};

class PlanEdit : public ::testing::TestWithParam<edit_case> {};

TEST_P(PlanEdit, EndsWithStatus1AndLeavesTheEarlierTable)
{
    const edit_case &c = GetParam();
    run_end end = edited_run([&c](const std::string &dir) {
        std::string path = dir + "/" + c.file;
        write_file(path, c.edit(read_file(path)));
    });
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.err, c.message);
    EXPECT_EQ(end.out.find("Histogram="), std::string::npos);
    EXPECT_EQ(end.result, earlier);
    EXPECT_EQ(end.partial, "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Edits, PlanEdit, ::testing::ValuesIn(edit_cases),
                         [](const ::testing::TestParamInfo<edit_case> &info) { return std::string(info.param.name); });

// Any one digit of either file changed: never status 0.  The same file
// written back unchanged is the control: the run completes.
TEST(PlanEdits, EveryChangedDigitEndsWithStatus1)
{
    std::mt19937 random(20261219);
    for (int k = 0; k < 24; k++) {
        const char *file = k % 2 == 0 ? "temp1.tmp" : "temp2.tmp";
        std::string what;
        run_end end = edited_run([&](const std::string &dir) {
            std::string path = dir + "/" + file;
            std::string text = read_file(path);
            std::vector<std::size_t> digits;
            for (std::size_t i = 0; i < text.size(); i++)
                if (text[i] >= '0' && text[i] <= '9')
                    digits.push_back(i);
            std::size_t at = digits[random() % digits.size()];
            char was = text[at];
            text[at] = static_cast<char>('0' + (was - '0' + 1 + random() % 9) % 10);
            what = std::string(file) + " at byte " + std::to_string(at) + ": " + was + " -> " + text[at];
            write_file(path, text);
        });
        EXPECT_EQ(end.status, 1) << what << "\n" << end.err;
        EXPECT_EQ(end.result, earlier) << what;
    }
    run_end control = edited_run([](const std::string &dir) {
        write_file(dir + "/temp1.tmp", read_file(dir + "/temp1.tmp"));
        write_file(dir + "/temp2.tmp", read_file(dir + "/temp2.tmp"));
    });
    EXPECT_EQ(control.status, 0) << control.err;
    EXPECT_NE(control.result, earlier);
}

} // namespace
