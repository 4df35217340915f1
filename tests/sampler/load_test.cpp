// Loading result files: what the loader takes from the program's own
// outputs, and the clear error, naming the line, for damaged copies.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

namespace {

using o1tables::table_error;

// A few draws over the table's whole range of H, all in [-1, 1[.
void o1_distribution_draws(const std::shared_ptr<const o1tables::table> &t)
{
    o1tables::o1_distribution d(t);
    std::mt19937_64 gen(1);
    for (int i = 0; i < 50; i++) {
        double H = t->H0 + (t->H_max - t->H0) * i / 50.0;
        double x = d(gen, o1tables::o1_distribution::param_type(H));
        ASSERT_GE(x, -1.0);
        ASSERT_LT(x, 1.0);
    }
}

std::vector<std::string> lines_of(const std::string &text)
{
    return split_lines(text);
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines)
        s += l + "\n";
    return s;
}

TEST(LoadOwnOutputs, EveryPlanLoadsWithoutFault)
{
    for (const std::string *text : {&default_text(), &raised_text(), &skipping_text(), &small_text()}) {
        std::vector<o1tables::table_fault> faults;
        EXPECT_NE(o1tables::check_table(*text, "O1.res", faults), nullptr);
        for (const auto &f : faults)
            ADD_FAILURE() << f.line << ": " << f.message;
    }
}

// The small plan, line by line as the file holds it: 0 to 2 with 100 % loss.
TEST(LoadOwnOutputs, SmallPlanGivesTheNumbersOfItsLines)
{
    auto t = o1tables::read_table(small_text(), "small.res");
    EXPECT_EQ(t->name, "small.res");
    EXPECT_EQ(t->H0, 0.0);
    EXPECT_EQ(t->H_max, 2.0);
    EXPECT_EQ(t->loss_percent, 100.0);
    EXPECT_EQ(t->Nd_poi, 7);
    EXPECT_EQ(t->N_histogram, 4);
    EXPECT_EQ(t->N_H_max, 10);
    ASSERT_EQ(t->ranges.size(), 1u);
    EXPECT_EQ(t->ranges[0].bound, 2.0);
    EXPECT_EQ(t->ranges[0].cst, 0);
    EXPECT_EQ(t->ranges[0].step, 0.4);
    EXPECT_EQ(t->map_size, 5);
    EXPECT_EQ(t->first_index, 0);
    EXPECT_EQ(t->histogram_of, (std::vector<std::int32_t>{0, 1, 2, 2, 3}));
    EXPECT_EQ(t->H_histogram, (std::vector<double>{0.0, 0.4, 0.8, 1.6, 2.4}));
    EXPECT_EQ(t->area[1], 2.0855374848819924e-01);
    EXPECT_EQ(t->loss[3], 23.123);
    // Histogram 1's edges as lines 42 to 49 print them; histogram 4's last.
    std::vector<std::string> lines = lines_of(small_text());
    std::vector<double> edges_1;
    for (int line = 42; line <= 49; line++)
        edges_1.push_back(std::strtod(lines[static_cast<std::size_t>(line - 1)].c_str(), nullptr));
    EXPECT_EQ(o1tables::edges_of(*t, 1), edges_1);
    EXPECT_EQ(edges_1[3], 4.5765061905959477e-02);
    EXPECT_EQ(o1tables::edges_of(*t, 4).back(), 9.9999999999999989e-01);
    EXPECT_THROW(o1tables::edges_of(*t, 5), std::out_of_range);
    EXPECT_THROW(o1tables::bins_of(*t, -1), std::out_of_range);
    // Histogram 4 (2.4) serves no H below 2; histogram 2 serves the indices
    // 2 and 3, H from 0.8 to 1.6.
    EXPECT_EQ(t->served_low[2], 0.8);
    EXPECT_EQ(t->served_high[2], 1.6);
    EXPECT_EQ(t->served_high[4], 0.0);
    // Bin 0 of histogram 1: the left edge, the width, the squeeze against
    // the density at the top of what histogram 1 serves.
    const o1tables::envelope_bin b = o1tables::bins_of(*t, 1)[0];
    EXPECT_EQ(b.left, -1.0);
    EXPECT_EQ(b.width, -6.0421085513403350e-01 + 1.0);
    double height = t->area[1] / b.width;
    EXPECT_NEAR(b.squeeze, std::exp(-2.0 * t->served_high[1]) / height, 1e-11);
    EXPECT_LT(b.squeeze, std::exp(-2.0 * t->served_high[1]) / height);
}

// The path from H to the histogram is that of the copied C lines, with the
// bounds and steps as printed: 1.16 / 0.04 is 28.999999999999996, index 28.
TEST(LoadOwnOutputs, LookupIsThatOfTheGeneratedCode)
{
    auto t = o1tables::read_table(default_text());
    struct {
        double H;
        int index;
    } cases[] = {{0.0, 0},        {0.04, 1},       {1.16, 28},
                 {1.1600001, 29}, {99.99, 2499},   {std::nextafter(100.0, 0.0), 2499},
                 {100.0, 2500},   {104.999, 2500}, {105.0, 2501},
                 {199.999, 2519}, {200.0, -1},     {std::nan(""), -1},
                 {-1e300, -1},    {1e300, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(o1tables::lookup_index(*t, c.H), c.index) << c.H;
    // The map from the file: index 3 and 4 name histogram 3, index 2519 names 123.
    EXPECT_EQ(o1tables::histogram_for(*t, 0.13), 3);
    EXPECT_EQ(o1tables::histogram_for(*t, 0.17), 3);
    EXPECT_EQ(o1tables::histogram_for(*t, 199.0), 123);
    EXPECT_THROW(o1tables::histogram_for(*t, 200.0), std::domain_error);
}

// For every histogram and random H that it serves, and x in each bin: the
// squeeze lies at or below the density, the density at or below the height.
TEST(LoadOwnOutputs, SqueezeAndHeightBracketTheDensityForEveryServedH)
{
    for (const std::string *text : {&default_text(), &raised_text(), &small_text()}) {
        auto t = o1tables::read_table(*text);
        std::mt19937_64 gen(11);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const std::size_t n = static_cast<std::size_t>(t->Nd_poi);
        for (std::size_t k = 0; k < t->H_histogram.size(); k++) {
            if (!(t->served_low[k] < t->served_high[k]))
                continue;
            const std::vector<o1tables::envelope_bin> bins = o1tables::bins_of(*t, static_cast<int>(k));
            for (int trial = 0; trial < 20; trial++) {
                double H = t->served_low[k] + u(gen) * (t->served_high[k] - t->served_low[k]);
                if (trial == 0)
                    H = t->served_low[k];
                if (trial == 1)
                    H = std::nextafter(t->served_high[k], 0.0);
                if (H >= t->H_max)
                    continue;
                ASSERT_EQ(o1tables::histogram_for(*t, H), static_cast<int>(k));
                for (std::size_t i = 0; i < n; i++) {
                    const o1tables::envelope_bin &b = bins[i];
                    double x = b.left + u(gen) * b.width;
                    double g = std::exp((x - 1.0) * H);
                    double height = t->area[k] / b.width;
                    ASSERT_LE(b.squeeze * height, g) << "k=" << k << " i=" << i << " H=" << H;
                    ASSERT_LE(g, height) << "k=" << k << " i=" << i << " H=" << H;
                }
            }
        }
    }
}

// The cells a draw reads keep the squeeze: a proposal x = left + f *
// stretch stays inside its bin for f a little below the lower bound of the
// density on the bin (over the bin's height, at the highest H the histogram
// serves: computed here from the edges and the area), and leaves it for f
// just above it (by 1e-14, within the squeeze's own margin of 1e-12), in
// every bin; where the bound is 0 (exp below the smallest double) every
// proposal leaves its bin.  The rows hold the area and the edges.
TEST(LoadOwnOutputs, DrawCellsKeepTheSqueezeOfEveryBin)
{
    for (const std::string *text : {&default_text(), &small_text(), &tight_600_text()}) {
        auto t = o1tables::read_table(*text);
        const o1tables::detail::draw_table &d = o1tables::detail::draw_part(*t);
        const std::size_t n = static_cast<std::size_t>(t->Nd_poi);
        const std::size_t row = n + 2;
        ASSERT_EQ(d.cells.size(), t->H_histogram.size() * row);
        int zero_squeeze = 0, inside = 0;
        for (std::size_t k = 0; k < t->H_histogram.size(); k++) {
            if (!(t->served_low[k] < t->served_high[k]))
                continue;
            const double H = t->served_high[k];
            const o1tables::detail::draw_cell *c = d.cells.data() + k * row;
            EXPECT_EQ(c[0].left, t->area[k]);
            for (std::size_t i = 0; i < n; i++) {
                const o1tables::detail::draw_cell &cell = c[1 + i];
                double right = c[2 + i].left;
                double height = t->area[k] / (right - cell.left);
                double bound = std::min(std::exp((cell.left - 1.0) * H), std::exp((right - 1.0) * H)) / height;
                // A bound of 0, or one too small to survive the squeeze's margin.
                if (bound < 1e-300) {
                    zero_squeeze++;
                    for (double f : {0.0, 1e-300, 0.5})
                        ASSERT_FALSE(cell.left + f * cell.stretch < right) << "k=" << k << " i=" << i;
                    continue;
                }
                double above = bound * (1.0 + 1e-14);
                if (above < 1.0) {
                    ASSERT_FALSE(cell.left + above * cell.stretch < right) << "k=" << k << " i=" << i;
                }
                double below = std::min(bound, 1.0) * (1.0 - 1e-10);
                ASSERT_LT(cell.left + below * cell.stretch, right) << "k=" << k << " i=" << i;
                inside++;
            }
        }
        EXPECT_GT(inside, 0);
        if (text == &tight_600_text()) {
            EXPECT_GT(zero_squeeze, 0);
        }
    }
}

// A damaged copy of the small file and the fault it must give.
struct damage {
    const char *what;
    std::function<void(std::vector<std::string> &)> change;
    int line;
    const char *message; // a part of the message
};

void PrintTo(const damage &d, std::ostream *os)
{
    *os << d.what;
}

std::vector<damage> damages()
{
    return {
        {"a height below the density (the area of histogram 2 halved, the loss to match)",
         [](auto &l) { l[49] = "2 0.800000 7 -43.866928 8.0e-02"; }, 50,
         "height below the density: bin 0 [-1, -0.4793185264100262] of histogram 2"},
        {"edges out of order (x[3] and x[4] of histogram 1 swapped)", [](auto &l) { std::swap(l[44], l[45]); }, 46,
         "edges out of order: x[4]"},
        {"a missing map entry (index 3 removed, the sizes set to match)",
         [](auto &l) {
             l.erase(l.begin() + 28);
             l[24] = "4";
             l[6] = "#define N_H_max                 9    // real H -> (int) -> value of H of histogram ";
             l[9] = "PARAMETER(Nd_poi=7,N_hist=4,N_O_m=9)";
         },
         29, "missing map entry: no pair for the lookup index 3"},
        {"truncated at a line end", [](auto &l) { l.resize(60); }, 61,
         "the file ends here, before edge x[1] of histogram 3"},
        {"truncated within a line",
         [](auto &l) {
             l.resize(60);
             l.push_back("-2.3728");
         },
         61, "no line end"},
        {"a map pair naming a histogram above its field values", [](auto &l) { l[26] = "1 2"; }, 27,
         "names the histogram 2 at H=0.800000, above it"},
        {"a map pair naming no histogram", [](auto &l) { l[26] = "1 5"; }, 27, "names the histogram 5"},
        {"a map pair for an index that no H reaches", [](auto &l) { l[29] = "5 3"; }, 30, "lookup index 5, which no H"},
        {"N_H_max not the map size plus 5",
         [](auto &l) { l[6] = "#define N_H_max                 11    // real H -> (int) -> value of H of histogram "; },
         7, "N_H_max is 11"},
        {"an edge that is no number", [](auto &l) { l[35] = "-4.28571O2857142860e-01"; }, 36,
         "expected edge x[3] of histogram 0"},
        {"a first edge that is not -1", [](auto &l) { l[41] = "-0.99"; }, 42, "the first edge of histogram 1"},
        {"an area that does not give the loss of the record",
         [](auto &l) { l[40] = "1 0.400000 7 6.043437 2.0855374848819924e-02"; }, 41,
         "the area 0.020855374848819924 of histogram 1 gives the loss -89.395656%, the record says 6.043437%"},
        {"an envelope that would hardly ever accept",
         [](auto &l) { l[40] = "1 0.400000 7 101594.108371 2.0e+02"; }, 41,
         "the envelope of histogram 1 accepts only 0.00071"},
        {"a record with another bin count", [](auto &l) { l[40] = "1 0.400000 8 6.043437 2.0855374848819924e-01"; }, 41,
         "gives 8 bins"},
        {"a changed lookup line", [](auto &l) { l[13] = "if(h<2.000000 ) j=0+(int)(h/0.400000)"; }, 14,
         "expected the first line of the lookup code"},
        {"a FORTRAN step that differs", [](auto &l) { l[18] = "\t j=0+int(h/0.500000)"; }, 19,
         "the FORTRAN offset and step differ"},
        {"text after the last histogram", [](auto &l) { l.push_back("5 3.2 7 1 1"); }, 77, "unexpected text"},
        {"a damaged title", [](auto &l) { l[0] = "-> O(1) with H0=0.000000 -> H_max=2.000000"; }, 1,
         "expected the title"},
    };
}

class Damaged : public ::testing::TestWithParam<damage> {};

TEST_P(Damaged, IsAClearErrorNamingTheLine)
{
    const damage &d = GetParam();
    std::vector<std::string> l = lines_of(small_text());
    d.change(l);
    std::string text = joined(l);
    if (std::string(d.what) == "truncated within a line")
        text.pop_back();
    try {
        o1tables::read_table(text, "O1.res");
        ADD_FAILURE() << "no error for " << d.what;
    } catch (const table_error &e) {
        EXPECT_EQ(e.line(), d.line) << e.what();
        std::string prefix = "O1.res:" + std::to_string(d.line) + ": ";
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
        EXPECT_NE(std::string(e.what()).find(d.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(SmallFile, Damaged, ::testing::ValuesIn(damages()));

// Every proper prefix of a file is an error, never a crash or a table.
TEST(DamagedEverywhere, EveryTruncationIsAnError)
{
    const std::string &text = small_text();
    for (std::size_t n = 0; n < text.size(); n++) {
        try {
            o1tables::read_table(std::string_view(text).substr(0, n));
            ADD_FAILURE() << "a table from the first " << n << " bytes";
        } catch (const table_error &e) {
            EXPECT_GE(e.line(), 1) << n;
        }
    }
}

// Every line of the file replaced by garbage, one at a time: a table only
// where the line does not matter (none does), an error otherwise.
TEST(DamagedEverywhere, EveryLineReplacedIsAnError)
{
    std::vector<std::string> l = lines_of(small_text());
    for (std::size_t i = 0; i < l.size(); i++) {
        std::vector<std::string> c = l;
        c[i] = "7 7 x";
        EXPECT_THROW(o1tables::read_table(joined(c)), table_error) << "line " << i + 1;
    }
}

// The loader names the first fault and counts the others; the checker
// lists them all, or as many as it is asked to.
TEST(DamagedEverywhere, FirstFaultNamedOthersCounted)
{
    std::vector<std::string> l = lines_of(small_text());
    l[28] = "2 2";                            // index 2 twice, index 3 missing
    l[49] = "2 0.800000 7 -43.866928 8.0e-02"; // a height below the density
    l[44] = "3.1931180925949504e-01";         // edges out of order
    std::string text = joined(l);
    try {
        o1tables::read_table(text);
        ADD_FAILURE() << "no error";
    } catch (const table_error &e) {
        EXPECT_EQ(std::string(e.what()), "O1.res:29: a second map pair for the lookup index 2 (the first is on line "
                                         "28) (and 3 more faults)");
    }
    std::vector<o1tables::table_fault> faults;
    EXPECT_EQ(o1tables::check_table(text, "O1.res", faults), nullptr);
    ASSERT_EQ(faults.size(), 4u);
    EXPECT_EQ(faults[0].line, 29);
    EXPECT_EQ(faults[1].line, 29);
    EXPECT_EQ(faults[2].line, 46);
    EXPECT_EQ(faults[3].line, 50);
    // The first two found (the edges, then the pair twice), then the count.
    EXPECT_EQ(o1tables::check_table(text, "O1.res", faults, 2), nullptr);
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0].line, 29);
    EXPECT_EQ(faults[1].line, 46);
    EXPECT_EQ(faults[2].line, 0);
    EXPECT_EQ(faults[2].message, "2 more faults not shown");
}

// Random bytes changed in a file: an error, or a table that is right for
// what it holds (its envelopes cover the density at every H they serve, the
// lower bounds lie under it) and draws in [-1, 1[.
TEST(DamagedEverywhere, RandomChangesGiveAnErrorOrARightTable)
{
    const std::string &text = small_text();
    std::mt19937_64 gen(404);
    std::uniform_int_distribution<std::size_t> where(0, text.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    const char *digits = "0123456789.-e ";
    int loaded = 0;
    for (int trial = 0; trial < 3000; trial++) {
        std::string c = text;
        int changes = 1 + trial % 3;
        for (int i = 0; i < changes; i++)
            c[where(gen)] = trial % 2 ? static_cast<char>(byte(gen)) : digits[byte(gen) % 14];
        std::shared_ptr<const o1tables::table> t;
        try {
            t = o1tables::read_table(c);
        } catch (const table_error &e) {
            ASSERT_GE(e.line(), 1) << e.what();
            continue;
        }
        loaded++;
        const std::size_t n = static_cast<std::size_t>(t->Nd_poi);
        for (std::size_t k = 0; k < t->H_histogram.size(); k++) {
            if (!(t->served_low[k] < t->served_high[k]))
                continue;
            const std::vector<o1tables::envelope_bin> bins = o1tables::bins_of(*t, static_cast<int>(k));
            for (double H : {t->served_low[k], std::nextafter(t->served_high[k], 0.0)}) {
                for (std::size_t i = 0; i < n; i++) {
                    const o1tables::envelope_bin &b = bins[i];
                    double height = t->area[k] / b.width;
                    for (double x : {b.left, b.left + b.width})
                        ASSERT_LE(b.squeeze * height, std::exp((x - 1.0) * H)) << trial;
                    ASSERT_GE(height, std::exp((b.left + b.width - 1.0) * H)) << trial;
                }
            }
        }
        o1_distribution_draws(t);
    }
    EXPECT_GT(loaded, 10); // some changes leave a right table (a digit far down an edge)
}

TEST(LoadSources, FileStreamAndBufferGiveTheSameTable)
{
    in_scratch s;
    write_file("O1.res", default_text());
    auto a = o1tables::load_table("O1.res");
    std::istringstream in(default_text());
    auto b = o1tables::read_table(in);
    auto c = o1tables::read_table(default_text());
    for (int k = 0; k <= a->N_histogram; k++) {
        EXPECT_EQ(o1tables::edges_of(*a, k), o1tables::edges_of(*b, k));
        EXPECT_EQ(o1tables::edges_of(*a, k), o1tables::edges_of(*c, k));
        std::vector<o1tables::envelope_bin> from_file = o1tables::bins_of(*a, k), from_text = o1tables::bins_of(*c, k);
        for (std::size_t i = 0; i < from_file.size(); i++)
            ASSERT_EQ(from_file[i].squeeze, from_text[i].squeeze);
    }
    EXPECT_EQ(a->histogram_of, c->histogram_of);
    EXPECT_EQ(a->name, "O1.res");
    try {
        o1tables::load_table("missing.res");
        ADD_FAILURE() << "no error for a missing file";
    } catch (const table_error &e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_EQ(std::string(e.what()), "missing.res: cannot open the file: No such file or directory");
    }
    try {
        o1tables::read_table(std::string_view(""));
        ADD_FAILURE() << "no error for an empty text";
    } catch (const table_error &e) {
        EXPECT_EQ(std::string(e.what()), "O1.res:1: the file is empty");
    }
}

} // namespace
