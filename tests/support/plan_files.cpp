// Reading back the planning files and the result file, to check them.
#include "support/plan_files.h"
#include "support/run_program.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

const char *const end_copy = "$------------------- end copy ------------------------";

} // namespace

std::string parse_plan_text(const std::string &text, plan_text &out)
{
    std::vector<std::string> lines = split_lines(text);
    std::size_t i = 0;
    for (; i < lines.size() && lines[i] != end_copy; i++) {
        const char *s = lines[i].c_str();
        if (lines[i].rfind("else ", 0) == 0)
            s += 5;
        lookup_range r;
        char tail;
        if (std::sscanf(s, "if(h<%lf ) j=%d+(int)(h/%lf)%c", &r.bound, &r.offset, &r.step, &tail) == 4 && tail == ';')
            out.ranges.push_back(r);
    }
    if (i == lines.size())
        return "no end-of-copy line";
    i++;
    int size;
    if (i >= lines.size() || std::sscanf(lines[i].c_str(), "%d", &size) != 1)
        return "no map size";
    for (int k = 0; k < size; k++) {
        int index, histogram;
        if (i + 1 + k >= lines.size() || std::sscanf(lines[i + 1 + k].c_str(), "%d %d", &index, &histogram) != 2)
            return "map entry " + std::to_string(k) + " missing";
        out.map_index.push_back(index);
        out.map_histogram.push_back(histogram);
    }
    return "";
}

std::string parse_plan_numbers(const std::string &text, plan_numbers &out)
{
    std::vector<std::string> lines = split_lines(text);
    int histograms;
    if (lines.size() < 3 || std::sscanf(lines[0].c_str(), "%lf %lf", &out.H0, &out.H_max) != 2 ||
        std::sscanf(lines[1].c_str(), "%d %lf", &histograms, &out.factor) != 2)
        return "bad head";
    if (lines.size() != static_cast<std::size_t>(histograms) + 3)
        return "wrong number of lines";
    for (int k = 0; k < histograms; k++) {
        int number;
        double value;
        if (std::sscanf(lines[2 + k].c_str(), "%d %lf", &number, &value) != 2 || number != k)
            return "bad histogram line " + std::to_string(k);
        out.H_histogram.push_back(value);
    }
    if (std::sscanf(lines.back().c_str(), "%d", &out.map_size) != 1)
        return "bad map size";
    return "";
}

std::string parse_result_records(const std::string &text, std::vector<histogram_record> &out)
{
    std::vector<std::string> lines = split_lines(text);
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != end_copy)
        i++;
    if (i == lines.size())
        return "no end-of-copy line";
    int size = std::atoi(lines.at(i + 1).c_str());
    i += 2 + static_cast<std::size_t>(size);
    if (i >= lines.size())
        return "no count line";
    int last = std::atoi(lines[i++].c_str());
    for (int k = 0; k <= last && i < lines.size(); k++) {
        histogram_record r;
        if (std::sscanf(lines[i++].c_str(), "%d %lf %d %lf %lf", &r.number, &r.H, &r.Nd_poi, &r.loss, &r.a) != 5)
            return "bad record line for histogram " + std::to_string(k);
        for (int j = 0; j <= r.Nd_poi; j++) {
            if (i >= lines.size())
                return "edges of histogram " + std::to_string(k) + " cut short";
            r.x.push_back(std::strtod(lines[i++].c_str(), nullptr));
        }
        out.push_back(r);
    }
    if (i != lines.size())
        return "lines after the last record";
    return "";
}

std::string map_faults(const plan_text &text, const plan_numbers &numbers)
{
    std::ostringstream faults;
    const std::vector<int> &index = text.map_index;
    for (std::size_t k = 0; k < index.size(); k++)
        if (index[k] != static_cast<int>(k)) {
            faults << "entry " << k << " has the index " << index[k] << "\n";
            return faults.str();
        }
    double lower = numbers.H0;
    int expected_last = -1;
    for (const lookup_range &r : text.ranges) {
        int first_m = static_cast<int>(lower / r.step);
        int last_m = static_cast<int>((r.bound - 1e-9) / r.step);
        for (int m = first_m; m <= last_m; m++) {
            int i = r.offset + m;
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
            if (!(width > 0.0)) {
                faults << "histogram " << r.number << " edge " << i + 1 << " out of order\n";
                break;
            }
            double height = r.a / width;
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
