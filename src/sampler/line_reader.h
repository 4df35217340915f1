// The lines of a text, one at a time, from memory or read in blocks from a
// file or a stream: no more of the text is held than one block and the line
// that it cuts.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace o1tables::loader {

// Far above any line that the program writes: the longest, the title of a
// table whose H_max is near the largest double, printed with "%f", has
// about 370 characters.  A longer line is a fault of its own, found before
// more of it is read.
constexpr std::size_t longest_line = 4096;

enum class line_status {
    line,         // a line (without its line end)
    end,          // the text ended after the line before
    too_long,     // the line has more than longest_line characters
    unterminated, // the last line has no line end
    read_error,   // the source could not be read
};

class line_reader {
public:
    // Reads at most `size` bytes into `to`; returns how many (0 at the end),
    // or -1 when the source cannot be read.
    using source = std::function<long(char *to, std::size_t size)>;

    explicit line_reader(std::string_view text);
    // `size_hint`: the size of the text where it is known (a file's), or 0.
    line_reader(source read, std::size_t size_hint);

    // The next line into `line` (valid until the next call).
    line_status next(std::string_view &line);
    // The number of the line last returned (0 before the first); the line
    // a status other than `line` refers to is number() + 1.
    int number() const { return number_; }
    // The size of the whole text where it is known, or 0.
    std::size_t size_hint() const { return size_hint_; }

private:
    bool refill();

    source read_;
    std::vector<char> buffer_;
    const char *data_ = nullptr;
    std::size_t begin_ = 0, end_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
    int number_ = 0;
    std::size_t size_hint_ = 0;
};

} // namespace o1tables::loader
