// The console dialog of one planning pass and its readers.
#include "planning/planning.h"
#include "ground/run_state.h"
#include "format/capacities.h"
#include "format/result_lines.h"
#include "options/options.h"
#include "runtime/fatal_error.h"

#include <algorithm>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void end_of_input(FILE *in, const char *what)
{
    nrerror(std::ferror(in) ? std::string("!!! the input cannot be read: no answer for ") + what
                                      : std::string("!!! the input has ended: no answer for ") + what);
}

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Drops what is left of the current input line.
void drop_line(FILE *in)
{
    int c;
    do
        c = std::fgetc(in);
    while (c != '\n' && c != EOF);
}

// An answer is kept up to this many characters and refused beyond them, so
// that endless input without a blank cannot take all memory; far above any
// number a person types, and a number of any length below it is taken.
const std::size_t longest_answer = 100000;

// The next answer: blanks and line ends are skipped, then the answer runs
// up to the next blank, line end or the end of the input; the character
// that ends it stays in the input.  The end of the input (or a failed
// read) before an answer is fatal, naming `what`.  Sets *too_long for
// an answer longer than longest_answer.
std::string next_answer(FILE *in, const char *what, bool *too_long)
{
    int c;
    do
        c = std::fgetc(in);
    while (c != EOF && is_blank(c));
    if (c == EOF)
        end_of_input(in, what);
    std::string answer;
    *too_long = false;
    while (c != EOF && !is_blank(c)) {
        if (answer.size() < longest_answer)
            answer.push_back(static_cast<char>(c));
        else
            *too_long = true;
        c = std::fgetc(in);
    }
    if (c != EOF)
        std::ungetc(c, in);
    else if (std::ferror(in))
        end_of_input(in, what);
    return answer;
}

// The largest field value the range table can hold, its last bound.
double largest_h_max()
{
    return range_bound(o1format::largest_range_count);
}

// Prompts for one real until it is accepted, the refusal printed and the
// question asked again otherwise.  With a given answer, the prompt shows it
// and a refusal is a refused_answer.
template <class Refusal>
double ask_real(const char *prompt, const char *what, const given_answer *given, Refusal refusal)
{
    if (given != nullptr) {
        std::printf("%s%s\n", prompt, given->text.c_str());
        std::string refused = refusal(given->value);
        if (!refused.empty())
            throw refused_answer(refused);
        return given->value;
    }
    for (;;) {
        std::printf("%s", prompt);
        std::fflush(stdout);
        double value;
        if (!read_real(stdin, &value, what)) {
            std::printf("!!! not a number, give it again\n");
            continue;
        }
        std::string refused = refusal(value);
        if (refused.empty())
            return value;
        std::printf("%s\n", refused.c_str());
        // The answers after a refused one were meant for later questions.
        drop_line(stdin);
    }
}

// The highest bound of the range table below h (0 when h <= 100): the one
// that the last range of a plan up to h starts from.
double highest_bound_below(double h)
{
    double bound = 0.0;
    for (int j = 1; j <= o1format::largest_range_count; j++) {
        double next = range_bound(j);
        if (!(h > next))
            break;
        bound = next;
    }
    return bound;
}

std::string printed(double v)
{
    char text[400];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// One row per H range that the plan reaches.
void print_range_rows()
{
    const range_table ranges = run_plan_values().ranges;
    for (int j = 1; j <= ranges.N_DH; j++) {
        if (H_max > ranges.Hn[j - 1])
            std::printf("\tif(%f<H<%f ) j=cst+(int)(H/%f);\n", ranges.Hn[j - 1], line_top(ranges, j, H_max),
                        ranges.D_Hn[j]);
    }
}

} // namespace

std::string h0_refusal(double h0)
{
    if (!(std::isfinite(h0) && h0 >= 0.0 && h0 < 100.0))
        return "!!! H0 must be a finite number with 0 <= H0 < 100";
    // The lookup code and the files hold H0 to six decimals: printed above
    // H0, it would leave the field values just above H0 unserved.
    double shown = o1format::six_decimals(h0);
    if (!(shown < 100.0))
        return "!!! H0 prints as " + printed(h0) + " with six decimals: it must print below 100.000000";
    if (shown > h0)
        return "!!! H0 prints as " + printed(h0) + " with six decimals, above the H0 asked: give " +
               printed(o1format::six_decimals(h0 - 1e-6)) + " or less";
    return "";
}

std::string h_max_refusal(double h_max, double h0)
{
    if (!(std::isfinite(h_max) && h_max > h0 && h_max <= largest_h_max()))
        return "!!! H_max must be a finite number with H0 < H_max <= 1e100";
    // The last line of the lookup code runs from the bound below H_max (or
    // H0) up to H_max, all printed to six decimals.
    double floor = std::max(o1format::six_decimals(h0), highest_bound_below(h_max));
    double shown = o1format::six_decimals(h_max);
    if (!(shown > floor))
        return "!!! H_max prints as " + printed(h_max) + " with six decimals: it must print above " + printed(floor);
    // Printed below H_max, the lookup code would refuse the field values
    // just below it.
    if (shown < h_max)
        return "!!! H_max prints as " + printed(h_max) + " with six decimals, below the H_max asked: give " +
               printed(o1format::six_decimals(h_max + 1e-6)) + " or more";
    return "";
}

std::string loss_refusal(double losses, const table_kind &kind)
{
    if (!(losses >= 1.0))
        return "!!! The loss must be >= 1 %";
    if (!std::isfinite(losses))
        return "!!! The loss must be a finite number";
    if (losses > kind.largest_loss) {
        char text[200];
        std::snprintf(text, sizeof text, "!!! The loss must be <= %g %%", kind.largest_loss);
        return text;
    }
    return "";
}

refused_answer::refused_answer(const std::string &refusal) : std::runtime_error(refusal)
{
}

bool real_from_text(const std::string &answer, double *value)
{
    // The rule of every number given as a word: beyond the range of
    // doubles an infinity or a zero, which the questions judge as they
    // judge any other value.
    return o1options::real_from_word(answer, *value);
}

bool read_real(FILE *in, double *value, const char *what)
{
    bool too_long;
    std::string answer = next_answer(in, what, &too_long);
    if (too_long || !real_from_text(answer, value)) {
        drop_line(in);
        return false;
    }
    return true;
}

bool read_int(FILE *in, int *value, const char *what)
{
    bool too_long;
    std::string answer = next_answer(in, what, &too_long);
    char *end = nullptr;
    long v = std::strtol(answer.c_str(), &end, 10);
    if (too_long || end != answer.c_str() + answer.size()) {
        drop_line(in);
        return false;
    }
    // A whole number beyond the int range reads as the nearest int (strtol
    // keeps its own overflow at LONG_MIN or LONG_MAX).
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    *value = static_cast<int>(v);
    return true;
}

void in_out(const table_kind &kind, const given_answers *given)
{
    std::printf("%s\n", "\n   -----------------------------------------------------------");
    std::printf("%s\n", "   | O(1)  random number: P= exp(H.x-H).dx                   |");
    std::printf("%s\n", "   -----------------------------------------------------------");
    std::printf("%s\n", "                                  x -> [-1,1[ \n");

    double h0 = ask_real("give Hinitial (H0);    example: 0.(normal)           -> H0=", "H0",
                         given == nullptr ? nullptr : &given->H0, h0_refusal);
    h0 = h0 + 0.0; // an answer of -0 is the field value +0
    double h_max = ask_real("give Hmaximum (H_max); example: 100.                 -> H_max=", "H_max",
                            given == nullptr ? nullptr : &given->H_max,
                            [h0](double v) { return h_max_refusal(v, h0); });
    double losses = ask_real("give the % of losses to accept (>=1%); example: 10 for 10%  -> %losses=", "the losses",
                             given == nullptr ? nullptr : &given->loss,
                             [&kind](double v) { return loss_refusal(v, kind); });

    build_range_table(h0, h_max, losses, kind);

    std::printf("\n");
    std::printf("%s\n", "For the moment H real is mapped to :");
    print_range_rows();
    std::printf("%s\n", "\nThe calculs will be done for H between");
    std::printf("\tH0=%f -> H_max=%f with losses=%f%%\n", H0, H_max, 100.0 * factor);
    std::printf("%s\n", "The parametrization for H real is: ");
    print_range_rows();
    std::printf("\n\n");
    std::printf("%s\n", "this can take a while ...");
}
