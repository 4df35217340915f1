// The one rule for a number given as a word.
#include "options/options.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <string>

namespace o1options {

bool real_from_word(std::string_view word, double &value)
{
    if (word.empty() || std::isspace(static_cast<unsigned char>(word.front())))
        return false;
    std::string text(word);
    char *end = nullptr;
    // Out of range strtod gives an infinity, or the nearest double down to
    // 0, and sets errno; that value is the word's.
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return false;
    value = v;
    return true;
}

bool whole_from_word(std::string_view word, long long least, long long most, long long &value)
{
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    long long v = 0;
    for (char c : word) {
        int digit = c - '0';
        if (v > (std::numeric_limits<long long>::max() - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    if (v < least || v > most)
        return false;
    value = v;
    return true;
}

} // namespace o1options
