// Splits a text into lines as it is read: a block at a time from its
// source, each line found by its line end, a line cut by a block's end
// moved to the front before the next block is read.
#include "line_reader.h"

#include <algorithm>
#include <cstring>

namespace o1tables::loader {

namespace {

// A block of a file is large enough that the reading costs little per byte
// and small next to any table's memory.
constexpr std::size_t block_size = 1 << 20;

} // namespace

line_reader::line_reader(std::string_view text)
    : data_(text.data()), end_(text.size()), at_end_(true), size_hint_(text.size())
{
}

line_reader::line_reader(source read, std::size_t size_hint)
    : read_(std::move(read)), buffer_(block_size + longest_line + 1), size_hint_(size_hint)
{
    data_ = buffer_.data();
}

bool line_reader::refill()
{
    if (at_end_ || failed_)
        return false;
    std::size_t rest = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, rest);
    begin_ = 0;
    end_ = rest;
    long got = read_(buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0) {
        at_end_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

line_status line_reader::next(std::string_view &line)
{
    std::size_t searched = 0; // bytes after begin_ known to hold no line end
    for (;;) {
        const char *from = data_ + begin_;
        std::size_t have = end_ - begin_;
        std::size_t look = std::min(have, longest_line + 1);
        if (searched < look) {
            const void *found = std::memchr(from + searched, '\n', look - searched);
            if (found != nullptr) {
                std::size_t length = static_cast<std::size_t>(static_cast<const char *>(found) - from);
                line = std::string_view(from, length);
                begin_ += length + 1;
                number_++;
                return line_status::line;
            }
            searched = look;
        }
        if (look > longest_line)
            return line_status::too_long;
        if (!refill()) {
            if (failed_)
                return line_status::read_error;
            return have == 0 ? line_status::end : line_status::unterminated;
        }
    }
}

} // namespace o1tables::loader
