// A batch of draws by inverting the distribution function, eight at a time
// with the C library's vector exp and log (AVX-512), where the processor
// and the C library have them: x = 1 + log1p((1 - u) expm1(-2H)) / H.
//
// The distribution function at H is F(x) = (exp(H(x - 1)) - exp(-2H)) /
// (1 - exp(-2H)), so F(x) = u at x = 1 + log(u + (1 - u) exp(-2H)) / H;
// written with log1p and expm1 the argument does not lose digits to 1 - u
// when H is small.  Below H = 1e-150 the draw is 2u - 1: it differs from
// the inverse by about H, and there the quotient would meet subnormal
// numbers.  The inverse is exact to the few ulps of the vector functions;
// x is held within [-1, 1[ (u = 0 and u near 1 round to the ends).
//
// The processor's support is checked once at run time; this file alone
// uses AVX-512 (through a function attribute, no flags of its own), so the
// library still runs on a processor without it, drawing batches from the
// tables.
#include "o1tables/detail/draw.h"

#include <algorithm>

#if defined(O1TABLES_VECTOR_MATH)
#include <immintrin.h>

extern "C" __m512d _ZGVeN8v_expm1(__m512d);
extern "C" __m512d _ZGVeN8v_log1p(__m512d);
#endif

namespace o1tables::detail {

#if defined(O1TABLES_VECTOR_MATH)

namespace {

// From this H on, exp(-2H) < 2^-54 (H > 27 ln 2 = 18.72), so that
// expm1(-2H) is -1 to the double.
constexpr double expm1_is_minus_one = 19.0;

// Eight draws from eight field values and uniforms.
[[gnu::target("avx512f")]] void invert8(const double *H, const double *u, double *x)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d minus_one = _mm512_set1_pd(-1.0);
    const __m512d h = _mm512_loadu_pd(H);
    const __m512d v = _mm512_loadu_pd(u);
    // expm1(-2H) rounds to -1 from H = 18.72 on (exp(-2H) below half an
    // ulp of 1): a vector whose eight H lie there needs no expm1.
    __m512d e = minus_one;
    if (_mm512_cmp_pd_mask(h, _mm512_set1_pd(expm1_is_minus_one), _CMP_LT_OQ) != 0)
        e = _ZGVeN8v_expm1(_mm512_mul_pd(h, _mm512_set1_pd(-2.0)));
    const __m512d l = _ZGVeN8v_log1p(_mm512_mul_pd(_mm512_sub_pd(one, v), e));
    __m512d y = _mm512_add_pd(one, _mm512_div_pd(l, h));
    // (by compare and blend: GCC 12 warns about its own min and max intrinsics)
    y = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(y, one, _CMP_GE_OQ), y, _mm512_set1_pd(0x1.fffffffffffffp-1));
    y = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(y, minus_one, _CMP_LT_OQ), y, minus_one);
    const __mmask8 small = _mm512_cmp_pd_mask(h, _mm512_set1_pd(1e-150), _CMP_LT_OQ);
    y = _mm512_mask_blend_pd(small, y, _mm512_sub_pd(_mm512_add_pd(v, v), one));
    _mm512_storeu_pd(x, y);
}

[[gnu::target("avx512f")]] void invert_all(const double *H, const double *u, double *x, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        invert8(H + i, u + i, x + i);
    if (i < n) {
        // The last few through a block padded with H = 1.
        double h[8], v[8], y[8];
        std::fill(h, h + 8, 1.0);
        std::fill(v, v + 8, 0.5);
        std::copy(H + i, H + n, h);
        std::copy(u + i, u + n, v);
        invert8(h, v, y);
        std::copy(y, y + (n - i), x + i);
    }
}

bool have_avx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

} // namespace

bool batch_inversion_available() noexcept
{
    static const bool available = have_avx512();
    return available;
}

void invert_batch(const double *H, const double *u, double *x, std::size_t n) noexcept
{
    invert_all(H, u, x, n);
}

#else

bool batch_inversion_available() noexcept
{
    return false;
}

void invert_batch(const double *, const double *, double *, std::size_t) noexcept {}

#endif

} // namespace o1tables::detail
