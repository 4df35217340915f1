// The lines of O1.res and of the planning files, as patterns and as the
// functions that write them.  Stateless: no run state, no fatal exit, so
// that readers of the file may use the same patterns.
//
// O1.res is, in this order: the title, the head (the sizes for C and
// FORTRAN), the lookup code (copied from temp1.tmp: the C and FORTRAN lines
// that turn a field value into a lookup index), the map, the number of the
// last histogram, and one record per histogram (its head line and its
// Nd_poi + 1 edges).  Patterns hold no line end; the writers add it.
#pragma once

#include <string>
#include <vector>

namespace o1format {

// ---- the head of O1.res ---------------------------------------------------
inline constexpr const char *title_line = "-> O(1) with H0=%f -> H_max=%f and loss=%f%%";
inline constexpr const char *rule_line = "------------------------------------------------------";
inline constexpr const char *copy_sizes_line = "----> 1. copy these lines (do not remove!) -----------------";
inline constexpr const char *c_sizes_line = "--> a. in C: at the beginning of the main program ";
inline constexpr const char *nd_poi_line = "#define Nd_poi                   %d    // nb of points of each histogram";
inline constexpr const char *n_histogram_line = "#define N_histogram              %d    // nb of histograms";
inline constexpr const char *n_h_max_line =
    "#define N_H_max                 %d    // real H -> (int) -> value of H of histogram ";
inline constexpr const char *separator_line = "-";
inline constexpr const char *fortran_sizes_line = "--> b. in FORTRAN: replace everywhere  ";
inline constexpr const char *parameter_line = "PARAMETER(Nd_poi=%d,N_hist=%d,N_O_m=%d)";

// ---- the lookup code (temp1.tmp, copied into O1.res) ----------------------
inline constexpr const char *copy_code_line = "----> 2. copy these lines at the beginning of the subroutine FA_O1 --";
inline constexpr const char *c_code_line = "--> a. In C ";
inline constexpr const char *c_lookup_line = "if(h<%f ) j=%d+(int)(h/%f);";
inline constexpr const char *c_else = "else ";
inline constexpr const char *c_refusal_line = "else {printf(\"H must be < %f\\n\"); exit(-1);}";
inline constexpr const char *fortran_code_line = "--> b. In FORTRAN ";
// The bound and step as double precision literals (0.150000D0), which
// FORTRAN reads to the very doubles that C reads from the C line: the map has
// no room for an index that a default REAL step or bound would give.
inline constexpr const char *fortran_double_lookup_lines = "IF(h.LT.%fD0 ) THEN \n\t j=%d+int(h/%fD0)";
// The same with default REAL literals, as older tables hold them: the
// readers of O1.res still take it.
inline constexpr const char *fortran_lookup_lines = "IF(h.LT.%f ) THEN \n\t j=%d+int(h/%f)";
inline constexpr const char *fortran_else = "ELSE ";
inline constexpr const char *fortran_refusal_lines = "ELSE \n\tWRITE(6,*) \"H must be < %f\"\n\tSTOP\nENDIF";
inline constexpr const char *end_copy_line = "$------------------- end copy ------------------------";

// ---- the map (temp1.tmp, copied into O1.res) and the histograms' count ----
// The number of pairs, then one pair a line: a lookup index and the number
// of the histogram it is served by.
inline constexpr const char *map_size_line = "%d";
inline constexpr const char *map_pair_line = "%d %d";
// The number of the last histogram, before the records.
inline constexpr const char *last_histogram_line = "%d";

// ---- one histogram's record -----------------------------------------------
// Its number, field value, bin count, loss in percent and bin area.
inline constexpr const char *record_line = "%d %f %d %f %20.16e";
// One edge a line.
inline constexpr const char *edge_line = "%20.16e";

// One line of the lookup code: the field values below `bound` (and at or
// above the bound of the line before) get the index cst + (int)(h / step).
struct lookup_line {
    double bound;
    int cst;
    double step;
};

// The title and the head, from the title to the separator after the
// FORTRAN sizes; `loss` in percent.
std::string result_head(double h0, double h_max, double loss, int Nd_poi, int N_histogram, int N_H_max);

// The lookup code in C and in FORTRAN (with double precision literals) for
// the lines in the order they are tested, with the refusal of field values
// at or above h_max.
std::string lookup_code(const std::vector<lookup_line> &lines, double h_max);

// The room that text_of_edge needs.
inline constexpr int edge_text_room = 32;

// The text of edge_line for v, written to buf (edge_text_room chars, no
// terminating zero); returns its length.  The digits come from to_chars,
// which the standard ties to printf's "%.16e".
int text_of_edge(char *buf, double v);

// The text of map_pair_line for a lookup index and its histogram, appended
// to out: the digits come from to_chars, the same as printf's "%d", which
// took most of the planning's time for a long map.
void append_map_pair(std::string &out, int index, int histogram);

// The record of one histogram, its head line and the edges x[0..Nd_poi],
// each line ended, in `out` (replacing what it held; its capacity is kept
// for the next record).
void histogram_record(std::string &out, int number, double H_value, int Nd_poi, double loss, double a,
                      const double x[]);

// The value that "%f" writes and a reader gets back: v to six decimals.
double six_decimals(double v);

// The printf-style pattern filled in and appended to out; false (out as it
// was) when the C library cannot format it.
[[gnu::format(printf, 2, 3)]] bool append_formatted(std::string &out, const char *pattern, ...);

} // namespace o1format
