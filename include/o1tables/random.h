// The library's own generator, xoshiro256** (state of four 64-bit words,
// period 2^256 - 1), as a UniformRandomBitGenerator of 64-bit words:
//
//   o1tables::xoshiro256ss gen(12345);             // seeded through splitmix64
//   o1tables::o1_distribution draw(table, 3.5);
//   double x = draw(gen);
//
// It is the generator of the C API (o1_rng): for the same seed the C++
// object and o1_rng_seed give the same stream, and o1_rng_uniform(rng) is
// (gen() >> 11) * 2^-53.  A seed of 64 bits fills the 256 bits of state
// with four successive outputs of splitmix64 started at the seed, as the
// generator's authors recommend; splitmix64 is a bijection of its counter,
// so the four words are never all zero (the one state the generator must
// not have).  One generator per thread: the object is a small value, and
// threads seeded differently draw streams that overlap with a probability
// too small to matter for any simulation.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <type_traits>

namespace o1tables {

// One step of splitmix64: advances the counter by the golden-ratio
// increment and returns the counter's mixed value.
constexpr std::uint64_t splitmix64(std::uint64_t &counter) noexcept
{
    std::uint64_t z = (counter += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

class xoshiro256ss {
public:
    using result_type = std::uint64_t;
    static constexpr std::uint64_t default_seed = 0;

    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept { return std::numeric_limits<result_type>::max(); }

    constexpr xoshiro256ss() noexcept { seed(default_seed); }
    constexpr explicit xoshiro256ss(std::uint64_t value) noexcept { seed(value); }
    // From a whole state (not all zero: an all-zero state stays zero).
    constexpr explicit xoshiro256ss(const std::array<std::uint64_t, 4> &words) noexcept : s_(words) {}

    // Word by word rather than in a loop: words set at fixed places let
    // the compiler hold a local generator in registers (a loop's index
    // keeps the state in memory).
    constexpr void seed(std::uint64_t value) noexcept
    {
        std::uint64_t counter = value;
        s_[0] = splitmix64(counter);
        s_[1] = splitmix64(counter);
        s_[2] = splitmix64(counter);
        s_[3] = splitmix64(counter);
    }

    // The next word: the scrambler rotl(s1 * 5, 7) * 9 of the state, then
    // the state's linear step.
    constexpr result_type operator()() noexcept
    {
        std::uint64_t s0 = s_[0], s1 = s_[1], s2 = s_[2], s3 = s_[3];
        // The words, opaque to the compiler, keep it from pairing them in
        // vector registers: loaded two at a time after the step before
        // stored them one at a time, the state would wait some 20 cycles a
        // step for the stores to be written.
#if defined(__GNUC__)
        if (!std::is_constant_evaluated())
            __asm__("" : "+r"(s0), "+r"(s1), "+r"(s2), "+r"(s3));
#endif
        const std::uint64_t result = rotl(s1 * 5, 7) * 9;
        const std::uint64_t t = s1 << 17;
        s2 ^= s0;
        s3 ^= s1;
        s1 ^= s2;
        s0 ^= s3;
        s2 ^= t;
        s3 = rotl(s3, 45);
        s_[0] = s0;
        s_[1] = s1;
        s_[2] = s2;
        s_[3] = s3;
        return result;
    }

    constexpr void discard(unsigned long long z) noexcept
    {
        for (; z > 0; z--)
            (*this)();
    }

    constexpr const std::array<std::uint64_t, 4> &state() const noexcept { return s_; }

    friend constexpr bool operator==(const xoshiro256ss &a, const xoshiro256ss &b) noexcept { return a.s_ == b.s_; }

    // The four words of the state in decimal, separated by spaces, as the
    // <random> engines write theirs.
    friend std::ostream &operator<<(std::ostream &os, const xoshiro256ss &g)
    {
        return os << g.s_[0] << ' ' << g.s_[1] << ' ' << g.s_[2] << ' ' << g.s_[3];
    }
    friend std::istream &operator>>(std::istream &is, xoshiro256ss &g)
    {
        std::array<std::uint64_t, 4> w{};
        if (is >> w[0] >> w[1] >> w[2] >> w[3])
            g.s_ = w;
        return is;
    }

private:
    static constexpr std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

    std::array<std::uint64_t, 4> s_{};
};

} // namespace o1tables
