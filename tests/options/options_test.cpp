// The command-line conventions of the options room, on a program with a
// flag, a letter that takes a value and two long names with one prefix;
// and the one rule for numbers given as words.
#include "options/options.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Entries give the long name, the letter and whether a value follows; a letter of 0 leaves the
// long name alone. The two max- names share a prefix, so --max is ambiguous while --max-l finds
// max-loss. Help and version are not in this table, yet the rows below expect read_words to know
// them.
const std::array<o1options::option, 4> known = {{
    {"tight", 't', false},
    {"output", 'o', true},
    {"max-loss", 0, true},
    {"max-steps", 0, true},
}};

// The reading of the words, as one text: "help", "version", "fault: ...",
// or the options as name=value and the operands in brackets.
std::string read(const std::vector<const char *> &words)
{
    // The words start at argv[1], so an empty row still passes a count of 1. No null pointer
    // follows the last word: the count alone marks the end.
    std::vector<const char *> argv = {"prog"};
    argv.insert(argv.end(), words.begin(), words.end());
    o1options::reading r = o1options::read_words(known, static_cast<int>(argv.size()), argv.data());
    // Help, version and fault return at once, so options read before them don't show: -th gives
    // just "help", without "tight=".
    switch (r.what) {
    case o1options::reading::outcome::help:
        return "help";
    case o1options::reading::outcome::version:
        return "version";
    case o1options::reading::outcome::fault:
        return "fault: " + r.fault;
    case o1options::reading::outcome::proceed:
        break;
    }
    std::ostringstream text;
    // Options keep their order and their repeats, and a flag shows an empty value. Operands come
    // after all of them, so a --tight b reads "tight= [a] [b] ", with a space after each item.
    for (const auto &[name, value] : r.options)
        text << name << "=" << value << " ";
    for (const std::string &operand : r.operands)
        text << "[" << operand << "] ";
    return text.str();
}

TEST(Options, ReadsWordsAsGetoptLongDoes)
{
    // A letter's value is the rest of its word or else the whole next word, even one that starts
    // with a dash: -to f sets tight and gives output f, and -o -t gives output the value -t.
    const struct {
        std::vector<const char *> words;
        const char *reading;
    } rows[] = {
        {{}, ""},
        {{"a", "--tight", "b"}, "tight= [a] [b] "},
        {{"--output=x", "--output", "y", "--output="}, "output=x output=y output= "},
        {{"-t", "-ofile", "-o", "file", "-to", "f"}, "tight= output=file output=file tight= output=f "},
        {{"-o", "-t"}, "output=-t "},
        {{"--output", "--tight"}, "output=--tight "},
        {{"--ti", "--out=x", "--max-l", "5"}, "tight= output=x max-loss=5 "},
        {{"--", "--tight", "-t", "--"}, "[--tight] [-t] [--] "},
        {{"-", "--tight"}, "tight= [-] "},
        // The first of a fault, --help and --version decides.
        {{"--help", "--bogus"}, "help"},
        {{"--bogus", "--help"}, "fault: unknown option --bogus"},
        {{"-th"}, "help"},
        {{"--he"}, "help"},
        {{"--v"}, "version"},
        {{"-V", "-h"}, "version"},
        {{"--", "--help"}, "[--help] "},
        {{"--max", "5"}, "fault: --max is ambiguous: it may be --max-loss or --max-steps"},
        {{"--"}, ""},
        {{"---tight"}, "fault: unknown option ---tight"},
        {{"-x"}, "fault: unknown option -x"},
        {{"-tx"}, "fault: unknown option -x"},
        {{"-o"}, "fault: -o needs a value"},
        {{"--output"}, "fault: --output needs a value"},
        {{"--tight=yes"}, "fault: --tight takes no value"},
        {{"--help=me"}, "fault: --help takes no value"},
        {{"--=x"}, "fault: unknown option --"},
    };
    for (const auto &c : rows) {
        std::string words;
        for (const char *w : c.words)
            words += std::string(w) + " ";
        EXPECT_EQ(read(c.words), c.reading) << words;
    }
}

TEST(Options, TextsOfHelpVersionAndFault)
{
    // The newline in the usage splits it into two forms, the first printed after "Usage:" and the
    // second after "or:".
    const o1options::program p = {"prog", "prog [-t] FILE\nprog --help", "\nDoes things.\n", "9.8.7"};
    EXPECT_EQ(o1options::help_text(p),
              "Usage: prog [-t] FILE\n"
              "  or:  prog --help\n"
              "\n"
              "Does things.\n"
              "\n"
              "Report bugs to the o1tables developers, on the issue tracker of the repository\n"
              "that o1tables came from, with the command line and what it printed.\n");
    EXPECT_EQ(o1options::version_text(p), "prog (o1tables) 9.8.7\n"
                                          "Copyright (c) the o1tables developers.\n"
                                          "License MIT: free to use, copy, change and share, with no warranty;\n"
                                          "the LICENSE file that comes with o1tables gives the terms.\n");
    // A fault repeats the usage but leaves out the description, and points to --help instead.
    EXPECT_EQ(o1options::fault_text(p, "unknown option -x"), "prog: unknown option -x\n"
                                                              "Usage: prog [-t] FILE\n"
                                                              "  or:  prog --help\n"
                                                              "(prog --help tells more)\n");
}

TEST(Options, NumbersAreWholeWordsOfAnyLength)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        // A std::string, because two rows build their words: 2000 zeros before the 1 underflow to
        // 0, and 1500 nines overflow to infinity. Both still count as taken.
        std::string word;
        bool taken;
        double value;
    } rows[] = {
        {"1", true, 1.0},
        {"-2.5e3", true, -2500.0},
        {"+.5", true, 0.5},
        {"0x1p-2", true, 0.25},
        {"1e999", true, inf},
        {"-1e999", true, -inf},
        {"5e-324", true, 4.9406564584124654e-324},
        {"1e-999", true, 0.0},
        {"0." + std::string(2000, '0') + "1", true, 0.0},
        {std::string(1500, '9'), true, inf},
        {"", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"\t1", false, 0},
        {"1x", false, 0},
        {"1,5", false, 0},
        {"e5", false, 0},
    };
    for (const auto &c : rows) {
        // No row expects -7, so finding it afterwards shows that a refused word left the variable
        // alone.
        double v = -7.0;
        EXPECT_EQ(o1options::real_from_word(c.word, v), c.taken) << c.word.substr(0, 40);
        if (c.taken)
            EXPECT_EQ(v, c.value) << c.word.substr(0, 40);
        else
            EXPECT_EQ(v, -7.0) << c.word.substr(0, 40);
    }
    // NaN is unequal even to itself, so EXPECT_EQ in the table could not check it.
    double nan = 0.0;
    EXPECT_TRUE(o1options::real_from_word("nan", nan));
    EXPECT_TRUE(std::isnan(nan));

    // The limits passed below are 5 and 100, both included: 4 and 101 are refused. Leading zeros
    // are allowed, a plus sign is not, and a number too long for long long is refused, where
    // real_from_word gives infinity.
    const struct {
        const char *word;
        bool taken;
        long long value;
    } wholes[] = {
        {"5", true, 5},     {"100", true, 100}, {"0005", true, 5}, {"4", false, 0},    {"101", false, 0},
        {"+5", false, 0},   {"-5", false, 0},   {"5.0", false, 0}, {"1e2", false, 0},  {"", false, 0},
        {" 5", false, 0},   {"99999999999999999999999", false, 0},
    };
    for (const auto &c : wholes) {
        long long v = -7;
        EXPECT_EQ(o1options::whole_from_word(c.word, 5, 100, v), c.taken) << c.word;
        // The value column counts only for taken words; refused ones must leave the -7.
        EXPECT_EQ(v, c.taken ? c.value : -7) << c.word;
    }
}

} // namespace
