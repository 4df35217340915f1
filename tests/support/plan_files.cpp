// Reading back the planning files and the result file, to check them.
#include "support/plan_files.h"
#include "support/run_program.h"
#include "kinds/kinds.h"
#include "plan_files/plan_files.h"
#include "runtime/fatal_error.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// The scan for lookup lines stops at the first line equal to this text, so it must match the whole
// line, dashes and spaces included.
const char *const end_copy = "$------------------- end copy ------------------------";

// Runs `read` on the text as an open file: "" when it reads it, the
// reader's message for a damaged file.
template <class Read> std::string read_text(const std::string &text, Read read)
{
    // fmemopen takes a writable buffer, so the text is copied, and the copy has to outlive the
    // stream.
    std::vector<char> bytes(text.begin(), text.end());
    FILE *in = fmemopen(bytes.data(), bytes.size(), "r");
    if (in == nullptr)
        return "cannot read the text";
    // The message is kept here instead of being returned from the handler, so that the stream is
    // closed first on both paths.
    std::string fault;
    try {
        read(in);
    } catch (const fatal_error &e) {
        fault = e.message();
    }
    std::fclose(in);
    return fault;
}

} // namespace

// Returns "" on success, else the first fault found. Results are appended to `out`, which is not
// cleared, and the map columns are already filled when the lookup lines turn out to be missing.
std::string parse_plan_text(const std::string &temp1, const std::string &temp2, plan_text &out)
{
    // The map, checked against the plan, from phase two's reader.
    plan p;
    std::vector<map_entry> map;
    // temp2 has to come first: it yields the plan that the reader of temp1 is given, and a fault
    // here skips that second read.
    std::string fault = read_text(temp2, [&p](FILE *in) { p = read_plan(in, plain_kind); });
    if (fault.empty())
        fault = read_text(temp1, [&p, &map](FILE *in) { read_plan_text(in, p, &map); });
    if (!fault.empty())
        return fault;
    for (const map_entry &e : map) {
        out.map_index.push_back(e.index);
        out.map_histogram.push_back(e.histogram);
    }
    // The lookup lines, which that reader checks only for their end.
    std::vector<std::string> lines = split_lines(temp1);
    for (std::size_t i = 0; i < lines.size() && lines[i] != end_copy; i++) {
        const char *s = lines[i].c_str();
        if (lines[i].rfind("else ", 0) == 0)
            s += 5;
        lookup_range r;
        char tail;
        // The count alone would not show that the text after the last number matched, so %c picks
        // up the closing semicolon as a fourth value. "else if(h<2.5 ) j=10+(int)(h/0.5);" gives
        // bound 2.5, offset 10 and step 0.5. Lines of another shape are passed over.
        if (std::sscanf(s, "if(h<%lf ) j=%d+(int)(h/%lf)%c", &r.bound, &r.offset, &r.step, &tail) == 4 && tail == ';')
            out.ranges.push_back(r);
    }
    if (out.ranges.empty())
        return "no line of the lookup code";
    return "";
}

std::string parse_plan_numbers(const std::string &text, plan_numbers &out)
{
    plan p;
    std::string fault = read_text(text, [&p](FILE *in) { p = read_plan(in, plain_kind); });
    if (!fault.empty())
        return fault;
    out.H0 = p.H0;
    out.H_max = p.H_max;
    out.factor = p.factor;
    out.H_histogram = p.H_histogram;
    out.map_size = p.map_size;
    return "";
}

std::string parse_result_records(const std::string &text, std::vector<histogram_record> &out)
{
    std::shared_ptr<const o1tables::table> t;
    try {
        t = o1tables::read_table(std::string_view(text));
    } catch (const o1tables::table_error &e) {
        return e.what();
    }
    // The bound is inclusive: N_histogram is the last number, so a table yields N_histogram + 1
    // records.
    for (int k = 0; k <= t->N_histogram; k++) {
        histogram_record r;
        r.number = k;
        r.H = t->H_histogram[static_cast<std::size_t>(k)];
        r.Nd_poi = t->Nd_poi;
        r.loss = t->loss[static_cast<std::size_t>(k)];
        r.a = t->area[static_cast<std::size_t>(k)];
        r.x = o1tables::edges_of(*t, k);
        out.push_back(r);
    }
    return "";
}

std::string map_faults(const plan_text &text, const plan_numbers &numbers)
{
    std::ostringstream faults;
    const std::vector<int> &index = text.map_index;
    // Entry k must carry index k, since the checks below use the position as the index. A mismatch
    // therefore ends the function at once.
    for (std::size_t k = 0; k < index.size(); k++)
        if (index[k] != static_cast<int>(k)) {
            faults << "entry " << k << " has the index " << index[k] << "\n";
            return faults.str();
        }
    double lower = numbers.H0;
    int expected_last = -1;
    for (const lookup_range &r : text.ranges) {
        int first_m = static_cast<int>(lower / r.step);
        // The bound itself belongs to the next range, hence the small subtraction. From 1.0 to 2.0
        // with step 0.5, m runs over 2 and 3, not 4; with offset 10 these are entries 12 and 13.
        int last_m = static_cast<int>((r.bound - 1e-9) / r.step);
        for (int m = first_m; m <= last_m; m++) {
            int i = r.offset + m;
            // The smallest h that reaches this entry. A range may begin inside a cell: with lower
            // 1.2 and step 0.5, cell 2 starts at 1.0 but is only used from 1.2.
            double smallest = std::fmax(lower, m * r.step);
            if (i < 0 || i >= static_cast<int>(index.size())) {
                faults << "index " << i << " has no entry\n";
                continue;
            }
            double v = numbers.H_histogram.at(static_cast<std::size_t>(text.map_histogram[static_cast<std::size_t>(i)]));
            if (v > smallest + 1e-9)
                faults << "index " << i << " names a histogram at " << v << " above " << smallest << "\n";
        }
        expected_last = r.offset + last_m;
        lower = r.bound;
    }
    // Catches surplus entries behind the last one the lookup can reach.
    if (static_cast<int>(index.size()) != expected_last + 1)
        faults << "the map ends at " << index.size() - 1 << " instead of " << expected_last << "\n";
    return faults.str();
}

std::string envelope_faults(const std::vector<histogram_record> &records)
{
    std::ostringstream faults;
    for (const histogram_record &r : records) {
        std::size_t n = r.x.size() - 1;
        if (r.x.front() != -1.0 || std::fabs(r.x.back() - 1.0) > 1e-15)
            faults << "histogram " << r.number << " does not span [-1, 1]\n";
        for (std::size_t i = 0; i < n; i++) {
            double width = r.x[i + 1] - r.x[i];
            // Written as a negation so that a NaN width is reported too.
            if (!(width > 0.0)) {
                faults << "histogram " << r.number << " edge " << i + 1 << " out of order\n";
                break;
            }
            double height = r.a / width;
            // For H of zero or more the density does not fall as x grows, so its value at the
            // right edge covers the whole bin. At the edge 1 it is 1, so a bin of width 0.25 there
            // needs an area of at least 0.25.
            double density = std::exp((r.x[i + 1] - 1.0) * r.H);
            if (density > height) {
                faults << "histogram " << r.number << " bin " << i << " height " << height << " below " << density
                       << "\n";
                break;
            }
        }
    }
    return faults.str();
}
