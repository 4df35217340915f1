// What the fuzz targets do with one input, shared with the unit test that
// replays the kept inputs.  A fatal condition is an error value: the target
// catches it and goes on to the next input.  The dialog and the reader of
// temp2.tmp are driven for every kind of table: an input whose first line
// names a kind ("tight\n...") drives that kind with the rest, any other
// input the default kind, whole.
#pragma once

#include "planning/planning.h"
#include "ground/run_state.h"
#include "format/capacities.h"
#include "kinds/kinds.h"
#include "plan_files/plan_files.h"
#include "o1tables/table_view.h"
#include "runtime/fatal_error.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

// A fault that a target found: abort, which both libFuzzer and a death
// test report.
inline void fuzz_require(bool condition)
{
    if (!condition)
        std::abort();
}

// The kind of table an input drives, and the bytes it drives it with.
struct fuzz_input {
    const table_kind *kind;
    const uint8_t *data;
    std::size_t size;
};

inline fuzz_input kind_and_rest(const uint8_t *data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::size_t end = text.find('\n');
    if (end != std::string_view::npos)
        if (const table_kind *kind = kind_named(text.substr(0, end)))
            return fuzz_input{kind, data + end + 1, size - end - 1};
    return fuzz_input{every_kind().front(), data, size};
}

// A stream that reads the bytes of one input; the copy lives as long as it.
struct fuzz_stream {
    std::vector<char> bytes;
    FILE *in;
    fuzz_stream(const uint8_t *data, std::size_t size) : bytes(size + 1)
    {
        if (size > 0)
            std::memcpy(bytes.data(), data, size);
        in = fmemopen(bytes.data(), size, "r");
        fuzz_require(in != nullptr);
    }
    ~fuzz_stream() { std::fclose(in); }
    fuzz_stream(const fuzz_stream &) = delete;
    fuzz_stream &operator=(const fuzz_stream &) = delete;
};

// The dialog with the input as its standard input: up to four passes of
// in_out and the question.  Every pass that the dialog lets through must
// leave run parameters that the planning stages can work with.
inline void fuzz_dialog(const uint8_t *data, std::size_t size)
{
    fuzz_input input = kind_and_rest(data, size);
    fuzz_stream s(input.data, input.size);
    FILE *console = stdin;
    stdin = s.in;
    try {
        for (int pass = 0; pass < 4; pass++) {
            in_out(*input.kind);
            fuzz_require(std::isfinite(H0) && H0 >= 0.0 && H0 < 100.0 && !std::signbit(H0));
            fuzz_require(std::isfinite(H_max) && H_max > H0 && H_max <= 1e100);
            fuzz_require(std::isfinite(factor) && factor >= 0.01 && factor <= input.kind->largest_loss / 100.0);
            fuzz_require(N_DH >= 1 && N_DH <= 99);
            for (int j = 1; j <= N_DH; j++)
                fuzz_require(Hn[j - 1] < Hn[j] && D_Hn[j] > 0.0 && Hn[j - 1] < H_max);
            fuzz_require(H_max <= Hn[N_DH]);
            int answer;
            while (!read_int(stdin, &answer, "the question")) {
            }
            if (answer == 1)
                break;
        }
    } catch (const fatal_error &) {
    }
    stdin = console;
}

// Phase two's reader of temp2.tmp on the input: either it is fatal or
// the plan it gives is one that phase two can build.
inline void fuzz_plan_reader(const uint8_t *data, std::size_t size)
{
    fuzz_input input = kind_and_rest(data, size);
    fuzz_stream s(input.data, input.size);
    try {
        plan p = read_plan(s.in, *input.kind);
        fuzz_require(p.N_histogram >= 0 && p.N_histogram < o1format::N_histogram_MAX);
        fuzz_require(p.H_histogram.size() == static_cast<std::size_t>(p.N_histogram) + 1);
        for (double h : p.H_histogram)
            fuzz_require(std::isfinite(h) && h >= 0.0);
        fuzz_require(std::isfinite(p.factor) && p.factor > 1.0);
        fuzz_require(p.Nd_poi >= 1 && p.Nd_poi <= o1format::largest_Nd_poi);
        fuzz_require(p.Nd_poi == input.kind->bin_count(p.factor, p.H_max));
        fuzz_require(p.map_size >= 0 && p.map_size <= o1format::H_map_capacity);
    } catch (const fatal_error &) {
    }
}

// The sampler library's loader of O1.res on the input: either it refuses
// the text with a table_error, or the table it gives maps every field value
// of [H0, H_max[ to a histogram and draws inside [-1, 1[.
inline void fuzz_result_loader(const uint8_t *data, std::size_t size)
{
    std::shared_ptr<const o1tables::table> t;
    try {
        t = o1tables::read_table(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const o1tables::table_error &) {
        return;
    }
    fuzz_require(t != nullptr && t->H_max > t->H0);
    std::mt19937_64 generator(7);
    for (int k = 0; k < 8; k++) {
        double h = t->H0 + (t->H_max - t->H0) * (k / 8.0);
        int histogram = o1tables::histogram_for(*t, h);
        fuzz_require(histogram >= 0 && histogram <= t->N_histogram);
        o1tables::o1_distribution draw(t, h);
        double x = draw(generator); // from the row laid for h
        fuzz_require(x >= -1.0 && x < 1.0);
        x = draw(generator, o1tables::o1_distribution::param_type(h)); // from the table's histogram
        fuzz_require(x >= -1.0 && x < 1.0);
    }
}
