// Reading O1.res back and what a sampler that uses it sees.
#include "o1res_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

bool fail(std::string *error, const std::string &why, std::size_t line)
{
    if (error != nullptr)
        *error = why + " (line " + std::to_string(line + 1) + ")";
    return false;
}

// An index past the end reads as an empty line, so a file cut short fails the next comparison or
// sscanf instead of reading outside the vector.
const char *line_at(const std::vector<std::string> &lines, std::size_t i)
{
    return i < lines.size() ? lines[i].c_str() : "";
}

} // namespace

// `*line` moves only on success, but ranges and map pairs are appended to `r` as they are read, so
// a failure can leave part of them there.
bool read_o1_lookup(const std::vector<std::string> &lines, std::size_t *line, o1_result &r, std::string *error)
{
    std::size_t n = *line;
    if (std::strcmp(line_at(lines, n), "----> 2. copy these lines at the beginning of the subroutine FA_O1 --") != 0 ||
        std::strcmp(line_at(lines, n + 1), "--> a. In C ") != 0)
        return fail(error, "no lookup text", n);
    n += 2;
    for (;; n++) {
        const char *s = line_at(lines, n);
        if (std::strncmp(s, "else {printf", 12) == 0)
            break;
        // The closing "else {printf" also starts with "else ", so it has to be tested before this
        // prefix is stripped. Without the prefix, first and later branches fit one format.
        if (std::strncmp(s, "else ", 5) == 0)
            s += 5;
        o1_range range;
        if (std::sscanf(s, "if(h<%lf ) j=%d+(int)(h/%lf);", &range.bound, &range.cst, &range.step) != 3)
            return fail(error, "a C lookup line that does not read", n);
        r.ranges.push_back(range);
    }
    // If the end marker is absent, n runs past the last line and the size below fails to read.
    while (n < lines.size() && lines[n] != "$------------------- end copy ------------------------")
        n++;
    n++;
    int size;
    if (std::sscanf(line_at(lines, n), "%d", &size) != 1 || size < 0)
        return fail(error, "no map size", n);
    n++;
    for (int i = 0; i < size; i++, n++) {
        int index, histogram;
        if (std::sscanf(line_at(lines, n), "%d %d", &index, &histogram) != 2)
            return fail(error, "a map line that does not read", n);
        r.map_index.push_back(index);
        r.map_histogram.push_back(histogram);
    }
    *line = n;
    return true;
}

bool read_o1_result(const std::string &path, o1_result &r, std::string *error)
{
    std::ifstream in(path);
    if (!in)
        return fail(error, "cannot open " + path, 0);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::size_t n = 0;
    auto at = [&](std::size_t i) -> const char * { return i < lines.size() ? lines[i].c_str() : ""; };
    if (std::sscanf(at(0), "-> O(1) with H0=%lf -> H_max=%lf and loss=%lf%%", &r.H0, &r.H_max, &r.loss) != 3)
        return fail(error, "no head line", 0);
    if (std::sscanf(at(4), "#define Nd_poi %d", &r.Nd_poi) != 1 ||
        std::sscanf(at(5), "#define N_histogram %d", &r.N_histogram) != 1 ||
        std::sscanf(at(6), "#define N_H_max %d", &r.N_H_max) != 1)
        return fail(error, "no #define lines", 4);
    n = 11;
    if (!read_o1_lookup(lines, &n, r, error))
        return false;
    int count;
    if (std::sscanf(at(n), "%d", &count) != 1 || count != r.N_histogram)
        return fail(error, "no count line", n);
    n++;
    // The count is one less than the number of records: a count of 3 means records 0 to 3.
    for (int k = 0; k <= count; k++) {
        o1_record rec;
        if (std::sscanf(at(n), "%d %lf %d %lf %lf", &rec.number, &rec.H, &rec.Nd_poi, &rec.loss, &rec.a) != 5)
            return fail(error, "a record line that does not read", n);
        n++;
        // Nd_poi bins have Nd_poi + 1 edges, both ends included.
        rec.x.resize(static_cast<std::size_t>(rec.Nd_poi) + 1);
        for (int i = 0; i <= rec.Nd_poi; i++, n++)
            if (std::sscanf(at(n), "%lf", &rec.x[i]) != 1)
                return fail(error, "an edge line that does not read", n);
        r.records.push_back(std::move(rec));
    }
    // Even an empty extra line at the end is refused.
    if (n != lines.size())
        return fail(error, "lines after the last record", n);
    return true;
}

bool o1_index(const o1_result &r, double h, int *index)
{
    // The first range whose bound lies above h wins, so the order of the ranges matters. With
    // bound 1, cst 10 and step 0.25, h = 0.6 gives 10 + 2 = 12. A NaN is below no bound and is
    // refused.
    for (const o1_range &range : r.ranges) {
        if (h < range.bound) {
            *index = range.cst + static_cast<int>(h / range.step);
            return true;
        }
    }
    return false;
}

double o1_integral(double h)
{
    // The closed form is 0/0 here; 2 is its limit, the length of [-1, 1].
    if (h == 0.0)
        return 2.0;
    // expm1 keeps the digits that 1 - exp(-2h) would lose to cancellation at small h.
    return -std::expm1(-2.0 * h) / h;
}

std::vector<int> o1_map_table(const o1_result &r)
{
    int largest = -1;
    for (int index : r.map_index)
        if (index > largest)
            largest = index;
    std::vector<int> table(static_cast<std::size_t>(largest + 1), -1);
    for (std::size_t i = 0; i < r.map_index.size(); i++) {
        int index = r.map_index[i];
        if (index < 0)
            continue;
        // A second entry for an index turns it into -2, even if both name the same histogram, and
        // further ones leave it so.
        table[index] = table[index] == -1 ? r.map_histogram[i] : -2;
    }
    return table;
}

// Builds the whole table on each call; for many field values, build it once and pass it to
// o1_sampler_at.
int o1_histogram_of(const o1_result &r, int index)
{
    std::vector<int> table = o1_map_table(r);
    if (index < 0 || index >= static_cast<int>(table.size()))
        return -1;
    return table[index];
}

bool o1_sampler_at(const o1_result &r, const std::vector<int> &table, double h, o1_seen *seen)
{
    int index;
    if (!o1_index(r, h, &index) || index < 0 || index >= static_cast<int>(table.size()))
        return false;
    int k = table[index];
    // Refuses the marks -1 and -2 as well as a histogram without a record. `seen` is still
    // untouched at this point.
    if (k < 0 || k >= static_cast<int>(r.records.size()))
        return false;
    const o1_record &rec = r.records[k];
    seen->histogram = k;
    seen->covered = rec.H <= h;
    // The bins share the area a, so the envelope's area is Nd_poi * a. At h = 0, 100 bins of 0.022
    // give 2.2 against 2, a loss of 10 %.
    seen->loss = (rec.Nd_poi * rec.a / o1_integral(h) - 1.0) * 100.0;
    return true;
}

std::vector<double> o1_index_edges(const o1_result &r, double from, double to)
{
    std::vector<double> points{from};
    double bottom = -HUGE_VAL;
    for (const o1_range &range : r.ranges) {
        double lo = bottom > from ? bottom : from;
        double hi = range.bound < to ? range.bound : to;
        if (lo < hi) {
            // A new range changes the formula of the index, so its start counts as an edge too.
            if (lo > from) {
                points.push_back(std::nextafter(lo, -HUGE_VAL));
                points.push_back(lo);
            }
            int first = range.cst + static_cast<int>(lo / range.step);
            // hi is excluded, so the last index is that of the double just below it. With cst 0,
            // step 0.25 and [0, 1[, first is 0 and last is 3, giving edges at 0.25, 0.5 and 0.75.
            int last = range.cst + static_cast<int>(std::nextafter(hi, -HUGE_VAL) / range.step);
            for (int m = first + 1; m <= last; m++) {
                // The lowest double whose index is m.
                double t = static_cast<double>(m - range.cst) * range.step;
                // The product can be rounded to either side of the true edge. Stepping down while
                // the double below still has index m, then up while t falls short of it, settles
                // on the edge that the lookup's own division gives.
                while (range.cst + static_cast<int>(std::nextafter(t, -HUGE_VAL) / range.step) >= m)
                    t = std::nextafter(t, -HUGE_VAL);
                while (range.cst + static_cast<int>(t / range.step) < m)
                    t = std::nextafter(t, HUGE_VAL);
                points.push_back(std::nextafter(t, -HUGE_VAL));
                points.push_back(t);
            }
        }
        bottom = range.bound;
    }
    points.push_back(std::nextafter(to, -HUGE_VAL));
    return points;
}
