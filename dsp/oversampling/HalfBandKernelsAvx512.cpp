#include "dsp/oversampling/HalfBandKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cstdint>
#include <immintrin.h>
#include <utility>

namespace k4748dsp::halfband
{

namespace
{
#define TIDEWELL_AVX512 __attribute__ ((target ("avx512f"), always_inline)) inline

// x[base + 8v + r .. + 7] from the aligned vectors at base + 8v and base + 8v + 8.
template <int r> TIDEWELL_AVX512 __m512d shifted (__m512d low, __m512d high) noexcept
{
    // The full mask gives the plain shift; the unmasked intrinsic trips a false warning in GCC 12.
    if constexpr (r == 0)
        return low;
    else
        return _mm512_castsi512_pd (_mm512_maskz_alignr_epi64 (0xff, _mm512_castpd_si512 (high), _mm512_castpd_si512 (low), r));
}

// Tap j = 8g + t of 64 outputs from aligned lines: w[k] holds the aligned vector k - 1 - g
// places from the outputs' first, so tap j reads w[v] and w[v + 1] for output vector v.
template <int t>
TIDEWELL_AVX512 void
decimateTap (__m512d (&y)[8], const __m512d (&wa)[9], const __m512d (&wb)[9], const Phases& p, int j) noexcept
{
    const __m512d he = _mm512_set1_pd (p.even[j + t]), ho = _mm512_set1_pd (p.odd[j + t]);
    for (int v = 0; v < 8; ++v)
    {
        const __m512d sa = t == 0 ? wa[v + 1] : shifted<(8 - t) % 8> (wa[v], wa[v + 1]);
        const __m512d sb = t == 0 ? wb[v + 1] : shifted<(8 - t) % 8> (wb[v], wb[v + 1]);
        y[v] = _mm512_fmadd_pd (ho, sb, _mm512_fmadd_pd (he, sa, y[v]));
    }
}

template <int t>
TIDEWELL_AVX512 void interpolateTap (__m512d (&e)[4], __m512d (&o)[4], const __m512d (&w)[5], const Phases& p, int j) noexcept
{
    const __m512d he = _mm512_set1_pd (p.even[j + t]), ho = _mm512_set1_pd (p.odd[j + t]);
    for (int v = 0; v < 4; ++v)
    {
        const __m512d s = t == 0 ? w[v + 1] : shifted<(8 - t) % 8> (w[v], w[v + 1]);
        e[v] = _mm512_fmadd_pd (he, s, e[v]);
        o[v] = _mm512_fmadd_pd (ho, s, o[v]);
    }
}

// The even and odd outputs of V vectors, interleaved into 16V samples from d on.
template <int V> TIDEWELL_AVX512 void storeInterleaved (double* d, const __m512d (&e)[V], const __m512d (&o)[V]) noexcept
{
    // (e0 .. e7 | o0 .. o7) -> e0 o0 .. e3 o3 and e4 o4 .. e7 o7
    const __m512i lowHalf = _mm512_set_epi64 (11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i highHalf = _mm512_set_epi64 (15, 7, 14, 6, 13, 5, 12, 4);
    for (int v = 0; v < V; ++v)
    {
        _mm512_storeu_pd (d + 16 * v, _mm512_permutex2var_pd (e[v], lowHalf, o[v]));
        _mm512_storeu_pd (d + 16 * v + 8, _mm512_permutex2var_pd (e[v], highHalf, o[v]));
    }
}

// Inputs i .. i + 8V - 1 from an unaligned line: V even and V odd chains side by side, each
// output summing its taps newest first.
template <int V> TIDEWELL_AVX512 void interpolateRow (const double* x, int i, const Phases& p, double* out) noexcept
{
    __m512d e[V], o[V];
    for (int v = 0; v < V; ++v)
        e[v] = o[v] = _mm512_setzero_pd();
    for (int j = 0; j < p.oddLength; ++j)
    {
        const __m512d he = _mm512_set1_pd (p.even[j]), ho = _mm512_set1_pd (p.odd[j]);
        const double* s = x + i - j;
        for (int v = 0; v < V; ++v)
        {
            const __m512d sv = _mm512_loadu_pd (s + 8 * v);
            e[v] = _mm512_fmadd_pd (he, sv, e[v]);
            o[v] = _mm512_fmadd_pd (ho, sv, o[v]);
        }
    }
    if (p.evenLength > p.oddLength)
    {
        const int j = p.evenLength - 1;
        const __m512d he = _mm512_set1_pd (p.even[j]);
        const double* s = x + i - j;
        for (int v = 0; v < V; ++v)
            e[v] = _mm512_fmadd_pd (he, _mm512_loadu_pd (s + 8 * v), e[v]);
    }
    storeInterleaved<V> (out + 2 * i, e, o);
}

// Outputs m .. m + 8V - 1 as V chains side by side from unaligned lines, each output summing
// its taps newest first, even phase before odd.
template <int V> TIDEWELL_AVX512 void decimateRow (const double* a, const double* b, int m, const Phases& p, double* out) noexcept
{
    __m512d y[V];
    for (auto& v : y)
        v = _mm512_setzero_pd();
    for (int j = 0; j < p.oddLength; ++j)
    {
        const __m512d he = _mm512_set1_pd (p.even[j]), ho = _mm512_set1_pd (p.odd[j]);
        const double* sa = a + m - j;
        const double* sb = b + m - j;
        for (int v = 0; v < V; ++v)
            y[v] = _mm512_fmadd_pd (ho, _mm512_loadu_pd (sb + 8 * v), _mm512_fmadd_pd (he, _mm512_loadu_pd (sa + 8 * v), y[v]));
    }
    if (p.evenLength > p.oddLength)
    {
        const int j = p.evenLength - 1;
        const __m512d he = _mm512_set1_pd (p.even[j]);
        const double* sa = a + m - j;
        for (int v = 0; v < V; ++v)
            y[v] = _mm512_fmadd_pd (he, _mm512_loadu_pd (sa + 8 * v), y[v]);
    }
    for (int v = 0; v < V; ++v)
        _mm512_storeu_pd (out + m + 8 * v, y[v]);
}

// Taps j .. j + 7 in turn, the newest first.
template <int... t>
TIDEWELL_AVX512 void decimateTaps (__m512d (&y)[8],
                                   const __m512d (&wa)[9],
                                   const __m512d (&wb)[9],
                                   const Phases& p,
                                   int j,
                                   std::integer_sequence<int, t...>) noexcept
{
    (decimateTap<t> (y, wa, wb, p, j), ...);
}

template <int... t>
TIDEWELL_AVX512 void interpolateTaps (
    __m512d (&e)[4], __m512d (&o)[4], const __m512d (&w)[5], const Phases& p, int j, std::integer_sequence<int, t...>) noexcept
{
    (interpolateTap<t> (e, o, w, p, j), ...);
}

bool alignedFor512 (const double* line, const Phases& p) noexcept
{
    return (reinterpret_cast<std::uintptr_t> (line) % 64) == 0 && p.oddLength % 8 == 0 && p.oddLength > 0;
}
} // namespace

// 32 inputs per step in four registers per phase, then 16 in two: the AVX2 kernel stops at
// the same multiple of 16, so the same outputs are left to the plain sums.
__attribute__ ((target ("avx512f"))) int interpolateAvx512 (const double* x, int n, const Phases& p, double* out) noexcept
{
    int i = 0;

    // With an aligned line and whole groups of eight taps, every window is two aligned loads and
    // a lane shift in registers, so each input is loaded once per group instead of once per tap.
    if (alignedFor512 (x, p))
        for (; i + 32 <= n; i += 32)
        {
            __m512d e[4], o[4];
            for (int v = 0; v < 4; ++v)
                e[v] = o[v] = _mm512_setzero_pd();
            for (int j = 0; j < p.oddLength; j += 8)
            {
                __m512d w[5];
                for (int k = 0; k < 5; ++k)
                    w[k] = _mm512_load_pd (x + i - j + 8 * (k - 1));
                interpolateTaps (e, o, w, p, j, std::make_integer_sequence<int, 8>{});
            }
            if (p.evenLength > p.oddLength)
            {
                const __m512d he = _mm512_set1_pd (p.even[p.oddLength]);
                for (int v = 0; v < 4; ++v)
                    e[v] = _mm512_fmadd_pd (he, _mm512_load_pd (x + i - p.oddLength + 8 * v), e[v]);
            }
            storeInterleaved<4> (out + 2 * i, e, o);
        }

    for (; i + 32 <= n; i += 32)
        interpolateRow<4> (x, i, p, out);
    for (; i + 16 <= n; i += 16)
        interpolateRow<2> (x, i, p, out);
    return i;
}

// Eight chains of dependent multiply-adds at a time (64 outputs), then four (32), then two (16);
// every output takes he x a then ho x b tap by tap, as in the AVX2 kernel.
__attribute__ ((target ("avx512f"))) int
decimateAvx512 (const double* a, const double* b, int n, const Phases& p, double* out) noexcept
{
    int m = 0;

    // Aligned lines: as in interpolateAvx512, loads once per group of eight taps.
    if (alignedFor512 (a, p) && alignedFor512 (b, p))
        for (; m + 64 <= n; m += 64)
        {
            __m512d y[8];
            for (auto& v : y)
                v = _mm512_setzero_pd();
            for (int j = 0; j < p.oddLength; j += 8)
            {
                __m512d wa[9], wb[9];
                for (int k = 0; k < 9; ++k)
                {
                    wa[k] = _mm512_load_pd (a + m - j + 8 * (k - 1));
                    wb[k] = _mm512_load_pd (b + m - j + 8 * (k - 1));
                }
                decimateTaps (y, wa, wb, p, j, std::make_integer_sequence<int, 8>{});
            }
            if (p.evenLength > p.oddLength)
            {
                const __m512d he = _mm512_set1_pd (p.even[p.oddLength]);
                for (int v = 0; v < 8; ++v)
                    y[v] = _mm512_fmadd_pd (he, _mm512_load_pd (a + m - p.oddLength + 8 * v), y[v]);
            }
            for (int v = 0; v < 8; ++v)
                _mm512_storeu_pd (out + m + 8 * v, y[v]);
        }

    // A gliding parameter's 32-sample pieces end in calls of 32 outputs: four chains for those.
    for (; m + 64 <= n; m += 64)
        decimateRow<8> (a, b, m, p, out);
    for (; m + 32 <= n; m += 32)
        decimateRow<4> (a, b, m, p, out);
    for (; m + 16 <= n; m += 16)
        decimateRow<2> (a, b, m, p, out);
    return m;
}

__attribute__ ((target ("avx512f"))) void deinterleaveAvx512 (const double* in, int n, double* a, double* b) noexcept
{
    const __m512i evens = _mm512_set_epi64 (14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odds = _mm512_set_epi64 (15, 13, 11, 9, 7, 5, 3, 1);
    int m = 0;
    for (; m + 8 <= n; m += 8)
    {
        const __m512d lo = _mm512_loadu_pd (in + 2 * m), hi = _mm512_loadu_pd (in + 2 * m + 8);
        _mm512_storeu_pd (b + m, _mm512_permutex2var_pd (lo, evens, hi));
        _mm512_storeu_pd (a + m, _mm512_permutex2var_pd (lo, odds, hi));
    }
    for (; m < n; ++m)
    {
        b[m] = in[2 * m];
        a[m] = in[2 * m + 1];
    }
}

} // namespace k4748dsp::halfband

#endif
