// A batch of draws by inverting the distribution function with the C
// library's vector expm1 and log1p, four at a time (AVX2) or eight
// (AVX-512), where the processor and the C library have them.
//
// The distribution function at H is F(x) = (exp(H(x - 1)) - exp(-2H)) /
// (1 - exp(-2H)), so F(x) = u at x = 1 - q with q = -log1p(w expm1(-2H)) / H
// and w = 1 - u; written with log1p and expm1 the argument does not lose
// digits to 1 - u when H is small.  w is taken in the middle of the
// uniform's step of 2^-53 (w = 1 - u - 2^-54, in ]0, 1[), so that u = 0
// does not give log1p(-1) where expm1(-2H) is -1.  x is the double
// nearest 1 - q, held at -1 from below; where it is 1 (q below 2^-54), 1 is
// left in x for the caller to draw again (see detail::fill_by), as the
// single draw does.  Below H = 1e-150 the draw is 2u - 1: it differs from
// the inverse by about H, and there the quotient would meet subnormal
// numbers.  The inverse is exact to the few ulps of the vector functions.
//
// The processor's support is checked once at run time; this file alone
// uses AVX2 and AVX-512 (through function attributes, no flags of its own),
// so the library still runs on a processor without them.
#include "o1tables/detail/draw.h"

#include <algorithm>

#if defined(O1TABLES_VECTOR_MATH)
#include <immintrin.h>

extern "C" __m256d _ZGVdN4v_expm1(__m256d);
extern "C" __m256d _ZGVdN4v_log1p(__m256d);
extern "C" __m512d _ZGVeN8v_expm1(__m512d);
extern "C" __m512d _ZGVeN8v_log1p(__m512d);
#endif

namespace o1tables::detail {

#if defined(O1TABLES_VECTOR_MATH)

namespace {

// From this H on, exp(-2H) < 2^-54 (H > 27 ln 2 = 18.72), so that
// expm1(-2H) is -1 to the double: a vector whose H all lie there needs no
// expm1.
constexpr double expm1_is_minus_one = 19.0;
constexpr double flat_below = 1e-150;

// Four draws from four field values and uniforms.
[[gnu::target("avx2,fma")]] void invert4(const double *H, const double *u, double *x)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d h = _mm256_loadu_pd(H);
    const __m256d v = _mm256_loadu_pd(u);
    __m256d e = _mm256_set1_pd(-1.0);
    if (_mm256_movemask_pd(_mm256_cmp_pd(h, _mm256_set1_pd(expm1_is_minus_one), _CMP_LT_OQ)) != 0)
        e = _ZGVdN4v_expm1(_mm256_mul_pd(h, _mm256_set1_pd(-2.0)));
    const __m256d w = _mm256_sub_pd(_mm256_sub_pd(one, v), _mm256_set1_pd(0x1.0p-54));
    const __m256d l = _ZGVdN4v_log1p(_mm256_mul_pd(w, e));
    __m256d y = _mm256_max_pd(_mm256_add_pd(one, _mm256_div_pd(l, h)), _mm256_set1_pd(-1.0));
    const __m256d small = _mm256_cmp_pd(h, _mm256_set1_pd(flat_below), _CMP_LT_OQ);
    y = _mm256_blendv_pd(y, _mm256_sub_pd(_mm256_add_pd(v, v), one), small);
    _mm256_storeu_pd(x, y);
}

// Eight of them.
[[gnu::target("avx512f")]] void invert8(const double *H, const double *u, double *x)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d h = _mm512_loadu_pd(H);
    const __m512d v = _mm512_loadu_pd(u);
    __m512d e = _mm512_set1_pd(-1.0);
    if (_mm512_cmp_pd_mask(h, _mm512_set1_pd(expm1_is_minus_one), _CMP_LT_OQ) != 0)
        e = _ZGVeN8v_expm1(_mm512_mul_pd(h, _mm512_set1_pd(-2.0)));
    const __m512d w = _mm512_sub_pd(_mm512_sub_pd(one, v), _mm512_set1_pd(0x1.0p-54));
    const __m512d l = _ZGVeN8v_log1p(_mm512_mul_pd(w, e));
    __m512d y = _mm512_add_pd(one, _mm512_div_pd(l, h));
    // (by compare and blend: GCC 12 warns about its own min and max intrinsics)
    const __m512d minus_one = _mm512_set1_pd(-1.0);
    y = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(y, minus_one, _CMP_LT_OQ), y, minus_one);
    const __mmask8 small = _mm512_cmp_pd_mask(h, _mm512_set1_pd(flat_below), _CMP_LT_OQ);
    y = _mm512_mask_blend_pd(small, y, _mm512_sub_pd(_mm512_add_pd(v, v), one));
    _mm512_storeu_pd(x, y);
}

// The n draws by blocks of `width`, the last few through a block padded
// with H = 1.
template <std::size_t width>
void invert_all(void (*invert)(const double *, const double *, double *), const double *H, const double *u, double *x,
                std::size_t n)
{
    std::size_t i = 0;
    for (; i + width <= n; i += width)
        invert(H + i, u + i, x + i);
    if (i < n) {
        double h[width], v[width], y[width];
        std::fill(h, h + width, 1.0);
        std::fill(v, v + width, 0.5);
        std::copy(H + i, H + n, h);
        std::copy(u + i, u + n, v);
        invert(h, v, y);
        std::copy(y, y + (n - i), x + i);
    }
}

bool processor_has(fill_way w)
{
    __builtin_cpu_init();
    if (w == fill_way::inversion_avx512)
        return __builtin_cpu_supports("avx512f");
    if (w == fill_way::inversion_avx2)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return true;
}

} // namespace

bool fill_way_runs(fill_way w) noexcept
{
    static const bool avx2 = processor_has(fill_way::inversion_avx2);
    static const bool avx512 = processor_has(fill_way::inversion_avx512);
    return w == fill_way::single_draws || (w == fill_way::inversion_avx2 && avx2) ||
           (w == fill_way::inversion_avx512 && avx512);
}

void invert_batch(fill_way w, const double *H, const double *u, double *x, std::size_t n) noexcept
{
    if (w == fill_way::inversion_avx512)
        invert_all<8>(invert8, H, u, x, n);
    else if (w == fill_way::inversion_avx2)
        invert_all<4>(invert4, H, u, x, n);
}

#else

bool fill_way_runs(fill_way w) noexcept
{
    return w == fill_way::single_draws;
}

void invert_batch(fill_way, const double *, const double *, double *, std::size_t) noexcept {}

#endif

// The single draws: faster than the inversion with AVX-512 and AVX2 on the
// processor measured (docs/sampler-speed.md: 0.22 against 0.28 and 0.44
// of the inversion in a loop with xoshiro256**, 0.50 against 0.52 and 0.62
// with std::mt19937_64, H over [0, 200[), and the same draws on every
// processor.  Where the inversion measures faster, this is the one line to
// change.
fill_way fill_way_chosen() noexcept
{
    return fill_way::single_draws;
}

} // namespace o1tables::detail
