// The writers and readers of the planning files temp2.tmp and temp1.tmp.
#include "plan_files/plan_files.h"
#include "format/result_lines.h"
#include "options/options.h"
#include "format/capacities.h"
#include "runtime/fatal_error.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void damaged(const char *file, int line, const std::string &what)
{
    nrerror(std::string("!!! the file ") + file + " is damaged: line " + std::to_string(line) + " " + what);
}

[[noreturn]] void damaged_plan(int line, const std::string &what)
{
    damaged(plan_numbers_file, line, what);
}

// The lines of a planning file read whole; `ends` tells for each line
// whether its line end follows it.
struct plan_lines {
    std::vector<std::string> lines;
    std::vector<bool> ends;
};

// The lines of a text, and for each whether its line end follows it.
plan_lines lines_of(const std::string &bytes)
{
    plan_lines file;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        bool has_end = end != std::string::npos;
        if (!has_end)
            end = bytes.size();
        file.lines.push_back(bytes.substr(at, end - at));
        file.ends.push_back(has_end);
        at = has_end ? end + 1 : end;
    }
    return file;
}

// Reads all of `in` into *bytes; a failed read is fatal, naming the file.
void read_all(FILE *in, const char *name, std::string *bytes)
{
    char buffer[65536];
    std::size_t n;
    bytes->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes->append(buffer, n);
    if (std::ferror(in))
        throw file_error("write or read", name, errno);
}

// read_all, split into lines.
plan_lines read_lines(FILE *in, const char *name, std::string *bytes)
{
    read_all(in, name, bytes);
    return lines_of(*bytes);
}

// A line in quotes for a message, cut short after 60 characters; a control
// character shows as an escape (\r, \t, \x01), not as itself.
std::string in_quotes(const std::string &line)
{
    const std::size_t longest = 60;
    std::string shown = "\"";
    for (std::size_t i = 0; i < line.size() && i < longest; i++) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + (line.size() > longest ? "...\"" : "\"");
}

// The words of one line, split at blanks.
std::vector<std::string> words_of(const std::string &line)
{
    const char *const blanks = " \t\r\v\f";
    std::vector<std::string> words;
    std::size_t begin = line.find_first_not_of(blanks);
    while (begin != std::string::npos) {
        std::size_t end = line.find_first_of(blanks, begin);
        if (end == std::string::npos)
            end = line.size();
        words.push_back(line.substr(begin, end - begin));
        begin = line.find_first_not_of(blanks, end);
    }
    return words;
}

// How a word reads as a whole number: one in the int range, no whole
// number at all, or one beyond the int range.
enum class int_reading { in_range, not_whole, out_of_range };

int_reading int_from_word(const std::string &word, int *value)
{
    if (word.empty())
        return int_reading::not_whole;
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size())
        return int_reading::not_whole;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return int_reading::out_of_range;
    *value = static_cast<int>(v);
    return int_reading::in_range;
}

// Line `number` (from 1) of `file` read as `count` words: the first
// `wholes` of them whole numbers into ints[], the others reals into
// reals[].  False when the line is missing or does not hold them; a whole
// number beyond the int range is a damaged line of its own.
bool numbers_on_line(const plan_lines &file, const char *name, int number, int count, int wholes, int ints[],
                     double reals[])
{
    if (number > static_cast<int>(file.lines.size()))
        return false;
    std::vector<std::string> words = words_of(file.lines[static_cast<std::size_t>(number - 1)]);
    if (static_cast<int>(words.size()) != count)
        return false;
    bool out_of_range = false;
    for (int w = 0; w < count; w++) {
        const std::string &word = words[static_cast<std::size_t>(w)];
        if (w < wholes) {
            int_reading read = int_from_word(word, &ints[w]);
            if (read == int_reading::not_whole)
                return false;
            out_of_range = out_of_range || read == int_reading::out_of_range;
        } else if (!o1options::real_from_word(word, reals[w - wholes])) {
            return false;
        }
    }
    if (out_of_range)
        damaged(name, number, "holds a whole number out of range");
    return true;
}

// Checks temp1.tmp, read whole as `file`, against the plan: the lookup code
// up to its end-of-copy line, then the map size that temp2.tmp gives, then
// one pair of whole numbers for each lookup index 0, 1, 2, ..., each naming
// a planned histogram, every line ended, and nothing after the last pair.
// The pairs go to *map when it is given.
void check_plan_text(const plan_lines &file, const plan &p, std::vector<map_entry> *map)
{
    int lines = static_cast<int>(file.lines.size());
    int line = 1;
    while (line <= lines && file.lines[static_cast<std::size_t>(line - 1)] != o1format::end_copy_line)
        line++;
    if (line > lines)
        damaged(plan_text_file, line, "is missing: the file ends before its end-of-copy line");
    line++;
    int size = 0;
    if (!numbers_on_line(file, plan_text_file, line, 1, 1, &size, nullptr))
        damaged(plan_text_file, line, "is missing or is not a whole number");
    if (size != p.map_size)
        damaged(plan_text_file, line,
                "gives the map size " + std::to_string(size) + ", " + plan_numbers_file + " gives " +
                    std::to_string(p.map_size));
    for (int k = 0; k < size; k++) {
        line++;
        int pair[2];
        if (!numbers_on_line(file, plan_text_file, line, 2, 2, pair, nullptr))
            damaged(plan_text_file, line, "is missing or is not two whole numbers");
        if (pair[0] != k)
            damaged(plan_text_file, line,
                    "gives the index " + std::to_string(pair[0]) + " where " + std::to_string(k) + " belongs");
        if (pair[1] < 0 || pair[1] > p.N_histogram)
            damaged(plan_text_file, line,
                    "names the histogram " + std::to_string(pair[1]) + ", the plan has 0 to " +
                        std::to_string(p.N_histogram));
        if (map != nullptr)
            map->push_back(map_entry{pair[0], pair[1]});
    }
    for (int l = 1; l <= line; l++)
        if (!file.ends[static_cast<std::size_t>(l - 1)])
            damaged(plan_text_file, l, "has no line end");
    if (line < lines)
        damaged(plan_text_file, line + 1, "follows the last pair of the map");
}

} // namespace

void plan_writer::write_numbers(const plan_values &v, const double *H_histogram, int count)
{
    std::string &bytes = written_.numbers;
    o1format::append_formatted(bytes, "%f %f\n", v.H0, v.H_max);
    o1format::append_formatted(bytes, "%d %f\n", count + 1, v.ratio);
    for (int k = 0; k <= count; k++)
        o1format::append_formatted(bytes, "%d %f\n", k, H_histogram[k]);
    numbers_.emplace(plan_numbers_file, "w");
    std::fwrite(bytes.data(), 1, bytes.size(), numbers_->get());
    numbers_->check();
}

void plan_writer::write_lookup_code(const plan_values &v, const int cst[100])
{
    // Every range up to N_DH starts below H_max (the range table ends with
    // the first bound at or above it).
    std::vector<o1format::lookup_line> lines;
    for (int j = 1; j <= v.ranges.N_DH; j++)
        if (v.H_max > v.ranges.Hn[j - 1])
            lines.push_back(o1format::lookup_line{line_top(v.ranges, j, v.H_max), cst[j], v.ranges.D_Hn[j]});
    written_.text = o1format::lookup_code(lines, v.H_max);
    text_.emplace(plan_text_file, "w");
    std::fwrite(written_.text.data(), 1, written_.text.size(), text_->get());
    text_->check();
}

planning_texts plan_writer::finish(const std::vector<map_entry> &H_map)
{
    // A line at a time into the file's buffer: a disk that fills up on the
    // way still has its last line buffered when the file is closed, which
    // then names the reason.
    int size = static_cast<int>(H_map.size());
    std::string line;
    auto put = [&line](std::string &bytes, FILE *fp) {
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), fp);
        bytes += line;
        line.clear();
    };
    o1format::append_formatted(line, o1format::map_size_line, size);
    put(written_.text, text_->get());
    for (const map_entry &e : H_map) {
        o1format::append_map_pair(line, e.index, e.histogram);
        put(written_.text, text_->get());
    }
    o1format::append_formatted(line, "%d", size);
    put(written_.numbers, numbers_->get());
    text_->close();
    numbers_->close();
    return written_;
}

void map_too_large()
{
    nrerror("!!! You must reduce increase D_Hn, the total number of pt must be <100001");
}

plan read_plan(FILE *in, const table_kind &kind)
{
    plan p;
    plan_lines file = read_lines(in, plan_numbers_file, &p.bytes);
    int ints[2];
    double reals[2];
    if (!numbers_on_line(file, plan_numbers_file, 1, 2, 0, ints, reals))
        damaged_plan(1, "is missing or is not two numbers");
    p.H0 = reals[0];
    p.H_max = reals[1];
    if (!numbers_on_line(file, plan_numbers_file, 2, 2, 1, ints, reals))
        damaged_plan(2, "is missing or is not two numbers");
    int histograms = ints[0];
    p.factor = reals[0];
    if (histograms < 1)
        damaged_plan(2, "plans no histogram");
    if (!std::isfinite(p.factor) || !(p.factor > 1.0))
        damaged_plan(2, "gives no area ratio above 1");
    // The loss that line 1 of O1.res would give for the ratio: the readers
    // of the file refuse one that no plan has, and no bins are counted for
    // it (a ratio just above 1 is one bin by the plain rule, from which a
    // kind's count may have far to climb).
    double loss = o1format::six_decimals((p.factor - 1.0) * 200.0);
    if (!o1format::loss_one_written(loss)) {
        char what[160];
        std::snprintf(what, sizeof what, "gives an area ratio of the loss %f %%, which no plan has (%g %% to %g %%)",
                      loss, o1format::smallest_loss_percent, o1format::largest_loss_percent);
        damaged_plan(2, what);
    }
    // The bin count by the rule of the plan's kind, which gives a count
    // beyond the most bins before it builds any envelope.
    p.Nd_poi = kind.bin_count(p.factor, p.H_max);
    if (p.Nd_poi > o1format::largest_Nd_poi)
        damaged_plan(2, "gives an area ratio that needs more than 100001 bins");
    p.N_histogram = histograms - 1;
    if (p.N_histogram >= o1format::N_histogram_MAX) {
        std::printf("N_histogram=%d >= N_histogram_MAX=%d\n", p.N_histogram, o1format::N_histogram_MAX);
        nrerror("N_histogram must be < N_histogram_MAX\n");
    }
    p.H_histogram.resize(static_cast<std::size_t>(p.N_histogram) + 1);
    for (int i = 0; i <= p.N_histogram; i++) {
        if (!numbers_on_line(file, plan_numbers_file, i + 3, 2, 1, ints, &p.H_histogram[static_cast<std::size_t>(i)]))
            damaged_plan(i + 3, "is missing or is not two numbers");
        if (!std::isfinite(p.H_histogram[i]))
            damaged_plan(i + 3, "gives no finite field value");
        // Phase one plans no field value below 0, and no envelope is built
        // for one.
        if (p.H_histogram[i] < 0.0)
            damaged_plan(i + 3, "gives a negative field value");
    }
    int size_line = p.N_histogram + 4;
    if (!numbers_on_line(file, plan_numbers_file, size_line, 1, 1, &p.map_size, nullptr))
        damaged_plan(size_line, "is missing or is not a number");
    if (p.map_size < 0 || p.map_size > o1format::H_map_capacity)
        damaged_plan(size_line, "gives no valid map size");
    if (size_line < static_cast<int>(file.lines.size()))
        damaged_plan(size_line + 1, "follows the map size");
    return p;
}

plan read_plan_numbers(const table_kind &kind)
{
    checked_file numbers(plan_numbers_file, "r");
    return read_plan(numbers.get(), kind);
}

std::string read_plan_text(FILE *in, const plan &p, std::vector<map_entry> *map)
{
    std::string bytes;
    plan_lines file = read_lines(in, plan_text_file, &bytes);
    if (map != nullptr)
        map->clear();
    check_plan_text(file, p, map);
    return bytes;
}

std::string read_plan_text(const plan &p, const std::string *planned)
{
    checked_file text(plan_text_file, "r");
    if (planned == nullptr)
        return read_plan_text(text.get(), p);
    // Splitting and checking the map's lines takes most of the time of a
    // short phase two; the planning's own text passes by construction.
    std::string bytes;
    read_all(text.get(), plan_text_file, &bytes);
    if (bytes != *planned)
        check_plan_text(lines_of(bytes), p, nullptr);
    return bytes;
}

void check_unchanged(const char *name, const std::string &read, const std::string &written)
{
    if (read == written)
        return;
    std::vector<std::string> now = lines_of(read).lines;
    std::vector<std::string> planned = lines_of(written).lines;
    std::size_t k = 0;
    while (k < now.size() && k < planned.size() && now[k] == planned[k])
        k++;
    std::string what;
    if (k < now.size() && k < planned.size()) {
        what = "reads " + in_quotes(now[k]) + " where the plan wrote " + in_quotes(planned[k]);
    } else if (k < now.size()) {
        what = "reads " + in_quotes(now[k]) + " after the end of the plan";
    } else if (k < planned.size()) {
        what = "is missing: the plan wrote " + in_quotes(planned[k]);
    } else {
        // The same lines: the last one has gained or lost its line end.
        k = now.size() - 1;
        what = "differs from the plan in its line end";
    }
    nrerror(std::string("!!! the file ") + name + " was changed after the plan was made: line " +
                      std::to_string(k + 1) + " " + what);
}
