// The command line of the program and its tools, read by the conventions of
// getopt_long: "--name=value" or "--name value", a long name shortened to
// any prefix that names one option alone, "-x", "-xvalue" or "-x value" and
// flags grouped as "-xy", "--" ending the options, options and operands in
// any order.  --help (-h) and --version (-V) are every program's.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The lines of -h and -V in the list of options of a help text, aligned
// with those of the program's own options.
#define O1OPTIONS_HELP_AND_VERSION                                                                                     \
    "  -h, --help         prints this help and ends\n"                                                                  \
    "  -V, --version      prints the version and ends\n"

namespace o1options {

// An option a program takes besides --help and --version: its long name
// without the dashes, its letter (0 for none), whether it takes a value.
struct option {
    std::string_view name;
    char letter = 0;
    bool takes_value = false;
};

// What a program says of itself.
struct program {
    std::string_view name;     // as in its messages: "o1check"
    std::string_view synopsis; // after "Usage: ", one line per form, each starting with the name
    std::string_view help;     // the rest of --help: what it does, the options, the exit status
    std::string_view version;  // the package version
};

// A command line as read: whether the program goes on, or answers --help
// or --version, or refuses the line; the options in order (long name and
// value) and the operands.
struct reading {
    enum class outcome { proceed, help, version, fault };
    outcome what = outcome::proceed;
    std::string fault; // what is wrong, for outcome::fault
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;
};

// Reads argv[1 .. argc-1].  The first of a fault (an unknown or ambiguous
// option, a missing value, a value given to a flag), --help and --version
// decides; the values themselves are the program's to judge.
reading read_words(std::span<const option> known, int argc, const char *const *argv);

// "Usage: " and the synopsis (its later lines after "  or:  "),
// the help, and the line on where to report problems.
std::string help_text(const program &p);
// The name and version, the copyright and the licence.
std::string version_text(const program &p);
// "name: fault", the synopsis and the pointer to --help.
std::string fault_text(const program &p, std::string_view fault);

// Prints the answer of a reading that does not proceed and gives the exit
// status: --help and --version on standard output, 0 (1, with a line on
// the error stream, when the output cannot be written); a fault on the
// error stream, 2.
int answer(const program &p, const reading &r);
// A fault that the program finds in a value: fault_text on the error
// stream; gives 2.
int refuse(const program &p, std::string_view fault);

// The one rule for a number given as a word, on the command line or in the
// dialog: the whole word in the syntax of strtod ("%lf"), with no blank
// before or after it, of any length.  Its value is the double nearest the
// word: an infinity beyond the largest double, down to 0 below the least;
// the caller judges the value.  False for any other word.
bool real_from_word(std::string_view word, double &value);

// A whole number given as a word: decimal digits only, from `least` to
// `most`.  False for any other word.
bool whole_from_word(std::string_view word, long long least, long long most, long long &value);

} // namespace o1options
