// The one rule for the arrays of a fill: H and x are either the same array
// (the draws replace the field values in place) or apart.  An x that begins
// inside H, or ends inside it, would be written before all of its H are
// read: the draws would take earlier x as field values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace o1tables::detail {

// Whether n doubles at H and n at x share a byte without H == x.  The
// addresses are compared as integers, since the arrays may be unrelated.
inline bool partial_overlap(const double *H, const double *x, std::size_t n) noexcept
{
    if (n == 0 || H == x)
        return false;
    const std::uintptr_t h = reinterpret_cast<std::uintptr_t>(H);
    const std::uintptr_t y = reinterpret_cast<std::uintptr_t>(x);
    const std::uintptr_t bytes = n * sizeof(double);
    return h < y ? y - h < bytes : h - y < bytes;
}

// fill's entry check of its arrays (of one size).
inline void refuse_partial_overlap(std::span<const double> H, std::span<double> x)
{
    if (partial_overlap(H.data(), x.data(), H.size()))
        throw std::invalid_argument("o1_distribution::fill: H and x overlap without being the same array");
}

} // namespace o1tables::detail
