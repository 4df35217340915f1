// The C API: the loaded table behind an opaque pointer, draws through the
// C++ sampler with either the built-in generator or a caller's uniform
// doubles, and every exception turned into a NULL, a NaN or a status.
#include "o1tables/o1tables.h"
#include "o1tables/detail/overlap.h"

#include "o1tables/table_view.h"
#include "o1tables/random.h"

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

struct o1_table {
    std::shared_ptr<const o1tables::table> table;
    o1tables::o1_distribution draw;
};

namespace {

using H_value = o1tables::o1_distribution::param_type;

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Appends text to the message at *pos, keeping room for the final null
// character; allocates nothing, so it also serves when memory ran out.
void put(char *message, std::size_t size, std::size_t &pos, const char *text)
{
    if (message == nullptr || size == 0)
        return;
    std::size_t room = size - 1 - pos;
    std::size_t n = std::strlen(text);
    if (n > room)
        n = room;
    std::memcpy(message + pos, text, n);
    pos += n;
    message[pos] = '\0';
}

// A caller's uniform doubles as the 64-bit words the sampler takes.  A
// double u in [0, 1) times 2^64 is exact (a power of two) and below 2^64:
// the sampler's uniform double from the word, its top 53 bits times 2^-53,
// is u itself for u on the grid of 2^-53, and its bin and fraction from one
// word are those of n * u, so each uniform the sampler needs is one call.
// A value outside [0, 1) (or NaN) is taken as the nearest inside.
struct uniform_words {
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

    o1_uniform uniform;
    void *state;

    result_type operator()()
    {
        double u = uniform(state);
        if (!(u > 0.0))
            return 0;
        if (!(u < 1.0))
            return static_cast<result_type>(0x1.fffffffffffffp-1 * 0x1p64);
        return static_cast<result_type>(u * 0x1p64);
    }
};

// The built-in generator for the span of a draw or a fill: the o1_rng's
// words are taken in and written back at the end.
class rng_in_use {
public:
    explicit rng_in_use(o1_rng *rng) : rng_(rng), gen_(std::to_array(rng->s)) {}
    ~rng_in_use()
    {
        const std::array<std::uint64_t, 4> &s = gen_.state();
        std::memcpy(rng_->s, s.data(), sizeof rng_->s);
    }
    rng_in_use(const rng_in_use &) = delete;
    rng_in_use &operator=(const rng_in_use &) = delete;
    o1tables::xoshiro256ss &gen() { return gen_; }

private:
    o1_rng *rng_;
    o1tables::xoshiro256ss gen_;
};

bool serves(const o1_table *table, double H)
{
    return H >= table->table->H0 && H < table->table->H_max;
}

} // namespace

extern "C" {

o1_table *o1_load(const char *path, char *message, size_t size)
{
    std::size_t pos = 0;
    put(message, size, pos, "");
    if (path == nullptr) {
        put(message, size, pos, "o1_load: no path given");
        return nullptr;
    }
    try {
        auto table = o1tables::load_table(path);
        auto draw = o1tables::o1_distribution(table);
        return new o1_table{std::move(table), std::move(draw)};
    } catch (const o1tables::table_error &e) {
        put(message, size, pos, e.what());
    } catch (const std::bad_alloc &) {
        put(message, size, pos, path);
        put(message, size, pos, ": out of memory");
    } catch (const std::exception &e) {
        put(message, size, pos, path);
        put(message, size, pos, ": ");
        put(message, size, pos, e.what());
    } catch (...) {
        put(message, size, pos, path);
        put(message, size, pos, ": unknown fault");
    }
    return nullptr;
}

void o1_free(o1_table *table)
{
    delete table;
}

double o1_h_min(const o1_table *table)
{
    return table != nullptr ? table->table->H0 : not_a_number;
}

double o1_h_max(const o1_table *table)
{
    return table != nullptr ? table->table->H_max : not_a_number;
}

double o1_draw(const o1_table *table, double H, o1_uniform uniform, void *state)
{
    if (table == nullptr || uniform == nullptr || !serves(table, H))
        return not_a_number;
    try {
        if (uniform == &o1_rng_uniform) {
            if (state == nullptr)
                return not_a_number;
            rng_in_use rng(static_cast<o1_rng *>(state));
            return table->draw(rng.gen(), H_value(H));
        }
        uniform_words words{uniform, state};
        return table->draw(words, H_value(H));
    } catch (...) {
        return not_a_number;
    }
}

int o1_fill(const o1_table *table, size_t n, const double *H, double *x, o1_uniform uniform, void *state)
{
    if (n == 0)
        return O1_OK;
    if (table == nullptr || uniform == nullptr || H == nullptr || x == nullptr ||
        (uniform == &o1_rng_uniform && state == nullptr))
        return O1_ERR_NULL;
    if (o1tables::detail::partial_overlap(H, x, n))
        return O1_ERR_OVERLAP;
    // The C++ fill checks every H before it writes anything.
    const std::span<const double> fields(H, n);
    const std::span<double> draws(x, n);
    try {
        if (uniform == &o1_rng_uniform) {
            rng_in_use rng(static_cast<o1_rng *>(state));
            table->draw.fill(rng.gen(), fields, draws);
        } else {
            uniform_words words{uniform, state};
            table->draw.fill(words, fields, draws);
        }
    } catch (const std::domain_error &) {
        return O1_ERR_DOMAIN;
    } catch (const std::bad_alloc &) {
        return O1_ERR_MEMORY;
    } catch (...) {
        return O1_ERR_INTERNAL;
    }
    return O1_OK;
}

const char *o1_strerror(int status)
{
    switch (status) {
    case O1_OK: return "no fault";
    case O1_ERR_DOMAIN: return "an H is outside the table's range [H0, H_max[";
    case O1_ERR_SIZE: return "x and H differ in size";
    case O1_ERR_NULL: return "a table, uniform, generator state, H or x is NULL";
    case O1_ERR_OVERLAP: return "H and x overlap without being the same array";
    case O1_ERR_MEMORY: return "not enough memory";
    case O1_ERR_INTERNAL: return "a fault inside the library";
    }
    return "unknown status";
}

const char *o1_version(void)
{
    return O1TABLES_VERSION_STRING;
}

void o1_rng_seed(o1_rng *rng, uint64_t seed)
{
    if (rng == nullptr)
        return;
    const o1tables::xoshiro256ss gen(seed);
    std::memcpy(rng->s, gen.state().data(), sizeof rng->s);
}

double o1_rng_uniform(void *rng)
{
    if (rng == nullptr)
        return not_a_number;
    rng_in_use in_use(static_cast<o1_rng *>(rng));
    return static_cast<double>(in_use.gen()() >> 11) * 0x1.0p-53;
}

} // extern "C"
