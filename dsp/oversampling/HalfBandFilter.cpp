/*
 * Doubles or halves the sample rate of several channels with one FIR filter whose taps are split
 * into an even and an odd phase. The taps have to be set before prepare, which sizes the delay
 * lines from the phase lengths. Each call cuts its input into chunks, places a chunk behind the
 * saved history in the channel's line, filters it, and moves the newest inputs to the front as
 * history for the next chunk. Within a chunk a vector kernel computes the outputs that fill whole
 * steps, and the scalar loop finishes the rest.
 */
#include "dsp/oversampling/HalfBandFilter.h"

#include "dsp/oversampling/HalfBandKernels.h"
#include "dsp/util/SimdLevel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace k4748dsp
{

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The vector kernels need the GNU target attribute as well as an x86-64 processor; elsewhere only
// the scalar loops are built.
#define TIDEWELL_HALFBAND_X86 1
#else
#define TIDEWELL_HALFBAND_X86 0
#endif

namespace
{
using halfband::Phases;

// Output 2i is the even phase and output 2i + 1 the odd phase over the same inputs, newest first.
// The caller provides evenLength - 1 readable samples in front of x, since i = 0 reaches back that
// far.
void interpolateScalar (const double* x, int from, int to, const Phases& p, double* out) noexcept
{
    for (int i = from; i < to; ++i)
    {
        double e = 0.0, o = 0.0;
        for (int j = 0; j < p.oddLength; ++j)
        {
            e += p.even[j] * x[i - j];
            o += p.odd[j] * x[i - j];
        }
        // With an odd number of taps the even phase has one more than the odd: 7 taps split into 4
        // and 3, so this last tap has no partner in the loop above.
        if (p.evenLength > p.oddLength)
            e += p.even[p.evenLength - 1] * x[i - p.evenLength + 1];
        out[2 * i] = e;
        out[2 * i + 1] = o;
    }
}

// Computes every second output of the full filter. With a holding the later and b the earlier
// sample of each input pair, tap 2j meets a[m - j] and tap 2j + 1 meets b[m - j], which is the
// plain convolution ending at input 2m + 1.
void decimateScalar (const double* a, const double* b, int from, int to, const Phases& p, double* out) noexcept
{
    for (int m = from; m < to; ++m)
    {
        double y = 0.0;
        for (int j = 0; j < p.oddLength; ++j)
        {
            y += p.even[j] * a[m - j];
            y += p.odd[j] * b[m - j];
        }
        if (p.evenLength > p.oddLength)
            y += p.even[p.evenLength - 1] * a[m - p.evenLength + 1];
        out[m] = y;
    }
}

#if TIDEWELL_HALFBAND_X86
// Baseline x86-64: SSE2, 8 outputs per step in four registers per phase.
int interpolateSse2 (const double* x, int n, const Phases& p, double* out) noexcept
{
    // Only whole steps are taken, so no load passes x[n - 1]; the return value is the number of
    // inputs finished, a multiple of 8, from which the scalar loop goes on.
    constexpr int width = 8;
    int i = 0;
    for (; i + width <= n; i += width)
    {
        __m128d e0 = _mm_setzero_pd(), e1 = e0, e2 = e0, e3 = e0, o0 = e0, o1 = e0, o2 = e0, o3 = e0;
        for (int j = 0; j < p.oddLength; ++j)
        {
            const __m128d he = _mm_set1_pd (p.even[j]), ho = _mm_set1_pd (p.odd[j]);
            // Lane l of the step reads x[i + l - j], so moving the pointer back by one per tap
            // slides all eight outputs along their histories together. These addresses have
            // changing alignment, hence the unaligned loads.
            const double* s = x + i - j;
            const __m128d s0 = _mm_loadu_pd (s), s1 = _mm_loadu_pd (s + 2), s2 = _mm_loadu_pd (s + 4), s3 = _mm_loadu_pd (s + 6);
            e0 = _mm_add_pd (e0, _mm_mul_pd (he, s0));
            e1 = _mm_add_pd (e1, _mm_mul_pd (he, s1));
            e2 = _mm_add_pd (e2, _mm_mul_pd (he, s2));
            e3 = _mm_add_pd (e3, _mm_mul_pd (he, s3));
            o0 = _mm_add_pd (o0, _mm_mul_pd (ho, s0));
            o1 = _mm_add_pd (o1, _mm_mul_pd (ho, s1));
            o2 = _mm_add_pd (o2, _mm_mul_pd (ho, s2));
            o3 = _mm_add_pd (o3, _mm_mul_pd (ho, s3));
        }
        if (p.evenLength > p.oddLength)
        {
            const int j = p.evenLength - 1;
            const __m128d he = _mm_set1_pd (p.even[j]);
            const double* s = x + i - j;
            e0 = _mm_add_pd (e0, _mm_mul_pd (he, _mm_loadu_pd (s)));
            e1 = _mm_add_pd (e1, _mm_mul_pd (he, _mm_loadu_pd (s + 2)));
            e2 = _mm_add_pd (e2, _mm_mul_pd (he, _mm_loadu_pd (s + 4)));
            e3 = _mm_add_pd (e3, _mm_mul_pd (he, _mm_loadu_pd (s + 6)));
        }
        double* d = out + 2 * i;
        // Interleaves the phases: e0 = (E0, E1) and o0 = (O0, O1) become E0 O0 and E1 O1, the
        // order in which the doubled-rate output is stored.
        _mm_storeu_pd (d, _mm_unpacklo_pd (e0, o0));
        _mm_storeu_pd (d + 2, _mm_unpackhi_pd (e0, o0));
        _mm_storeu_pd (d + 4, _mm_unpacklo_pd (e1, o1));
        _mm_storeu_pd (d + 6, _mm_unpackhi_pd (e1, o1));
        _mm_storeu_pd (d + 8, _mm_unpacklo_pd (e2, o2));
        _mm_storeu_pd (d + 10, _mm_unpackhi_pd (e2, o2));
        _mm_storeu_pd (d + 12, _mm_unpacklo_pd (e3, o3));
        _mm_storeu_pd (d + 14, _mm_unpackhi_pd (e3, o3));
    }
    return i;
}

// Returns the number of outputs finished, counted from out[0]. Even and odd products are added
// alternately, tap by tap, in the order decimateScalar uses; regrouping them would change the
// rounding.
int decimateSse2 (const double* a, const double* b, int n, const Phases& p, double* out) noexcept
{
    constexpr int width = 8;
    int m = 0;

    // Each sum is a chain of dependent adds: eight chains at a time keep the adder busy. Every
    // output takes the same operations in the same order as in the loop of four below.
    for (; m + 2 * width <= n; m += 2 * width)
    {
        __m128d y[8];
        for (auto& v : y)
            v = _mm_setzero_pd();
        for (int j = 0; j < p.oddLength; ++j)
        {
            const __m128d he = _mm_set1_pd (p.even[j]), ho = _mm_set1_pd (p.odd[j]);
            const double* sa = a + m - j;
            const double* sb = b + m - j;
            for (int v = 0; v < 8; ++v)
                y[v] = _mm_add_pd (_mm_add_pd (y[v], _mm_mul_pd (he, _mm_loadu_pd (sa + 2 * v))),
                                   _mm_mul_pd (ho, _mm_loadu_pd (sb + 2 * v)));
        }
        if (p.evenLength > p.oddLength)
        {
            const int j = p.evenLength - 1;
            const __m128d he = _mm_set1_pd (p.even[j]);
            const double* sa = a + m - j;
            for (int v = 0; v < 8; ++v)
                y[v] = _mm_add_pd (y[v], _mm_mul_pd (he, _mm_loadu_pd (sa + 2 * v)));
        }
        for (int v = 0; v < 8; ++v)
            _mm_storeu_pd (out + m + 2 * v, y[v]);
    }

    // Runs at most once, as fewer than 16 outputs are left: for n = 27 the loop above does 16,
    // this one 8, and 3 remain for the scalar loop.
    for (; m + width <= n; m += width)
    {
        __m128d y0 = _mm_setzero_pd(), y1 = y0, y2 = y0, y3 = y0;
        for (int j = 0; j < p.oddLength; ++j)
        {
            const __m128d he = _mm_set1_pd (p.even[j]), ho = _mm_set1_pd (p.odd[j]);
            const double* sa = a + m - j;
            const double* sb = b + m - j;
            y0 = _mm_add_pd (_mm_add_pd (y0, _mm_mul_pd (he, _mm_loadu_pd (sa))), _mm_mul_pd (ho, _mm_loadu_pd (sb)));
            y1 = _mm_add_pd (_mm_add_pd (y1, _mm_mul_pd (he, _mm_loadu_pd (sa + 2))), _mm_mul_pd (ho, _mm_loadu_pd (sb + 2)));
            y2 = _mm_add_pd (_mm_add_pd (y2, _mm_mul_pd (he, _mm_loadu_pd (sa + 4))), _mm_mul_pd (ho, _mm_loadu_pd (sb + 4)));
            y3 = _mm_add_pd (_mm_add_pd (y3, _mm_mul_pd (he, _mm_loadu_pd (sa + 6))), _mm_mul_pd (ho, _mm_loadu_pd (sb + 6)));
        }
        if (p.evenLength > p.oddLength)
        {
            const int j = p.evenLength - 1;
            const __m128d he = _mm_set1_pd (p.even[j]);
            const double* sa = a + m - j;
            y0 = _mm_add_pd (y0, _mm_mul_pd (he, _mm_loadu_pd (sa)));
            y1 = _mm_add_pd (y1, _mm_mul_pd (he, _mm_loadu_pd (sa + 2)));
            y2 = _mm_add_pd (y2, _mm_mul_pd (he, _mm_loadu_pd (sa + 4)));
            y3 = _mm_add_pd (y3, _mm_mul_pd (he, _mm_loadu_pd (sa + 6)));
        }
        _mm_storeu_pd (out + m, y0);
        _mm_storeu_pd (out + m + 2, y1);
        _mm_storeu_pd (out + m + 4, y2);
        _mm_storeu_pd (out + m + 6, y3);
    }
    return m;
}

// AVX2 with FMA, chosen at run time: 16 outputs per step in four registers per phase.
__attribute__ ((target ("avx2,fma"))) int interpolateAvx2 (const double* x, int n, const Phases& p, double* out) noexcept
{
    constexpr int width = 16;
    int i = 0;
    for (; i + width <= n; i += width)
    {
        __m256d e0 = _mm256_setzero_pd(), e1 = e0, e2 = e0, e3 = e0, o0 = e0, o1 = e0, o2 = e0, o3 = e0;
        for (int j = 0; j < p.oddLength; ++j)
        {
            const __m256d he = _mm256_broadcast_sd (p.even + j), ho = _mm256_broadcast_sd (p.odd + j);
            const double* s = x + i - j;
            const __m256d s0 = _mm256_loadu_pd (s), s1 = _mm256_loadu_pd (s + 4);
            const __m256d s2 = _mm256_loadu_pd (s + 8), s3 = _mm256_loadu_pd (s + 12);
            e0 = _mm256_fmadd_pd (he, s0, e0);
            e1 = _mm256_fmadd_pd (he, s1, e1);
            e2 = _mm256_fmadd_pd (he, s2, e2);
            e3 = _mm256_fmadd_pd (he, s3, e3);
            o0 = _mm256_fmadd_pd (ho, s0, o0);
            o1 = _mm256_fmadd_pd (ho, s1, o1);
            o2 = _mm256_fmadd_pd (ho, s2, o2);
            o3 = _mm256_fmadd_pd (ho, s3, o3);
        }
        if (p.evenLength > p.oddLength)
        {
            const int j = p.evenLength - 1;
            const __m256d he = _mm256_broadcast_sd (p.even + j);
            const double* s = x + i - j;
            e0 = _mm256_fmadd_pd (he, _mm256_loadu_pd (s), e0);
            e1 = _mm256_fmadd_pd (he, _mm256_loadu_pd (s + 4), e1);
            e2 = _mm256_fmadd_pd (he, _mm256_loadu_pd (s + 8), e2);
            e3 = _mm256_fmadd_pd (he, _mm256_loadu_pd (s + 12), e3);
        }
        // (e0 e1 e2 e3 | o0 o1 o2 o3) -> e0 o0 e1 o1 | e2 o2 e3 o3
        double* d = out + 2 * i;
        // The unpacks work within 128-bit halves: e = (E0 E1 E2 E3) and o = (O0 O1 O2 O3) give lo
        // = (E0 O0 E2 O2) and hi = (E1 O1 E3 O3).
        const __m256d lo[4] = {
            _mm256_unpacklo_pd (e0, o0), _mm256_unpacklo_pd (e1, o1), _mm256_unpacklo_pd (e2, o2), _mm256_unpacklo_pd (e3, o3)};
        const __m256d hi[4] = {
            _mm256_unpackhi_pd (e0, o0), _mm256_unpackhi_pd (e1, o1), _mm256_unpackhi_pd (e2, o2), _mm256_unpackhi_pd (e3, o3)};
        for (int v = 0; v < 4; ++v)
        {
            // 0x20 joins the two low halves into E0 O0 E1 O1, and 0x31 the two high halves into E2
            // O2 E3 O3, which restores time order across the registers.
            _mm256_storeu_pd (d + 8 * v, _mm256_permute2f128_pd (lo[v], hi[v], 0x20));
            _mm256_storeu_pd (d + 8 * v + 4, _mm256_permute2f128_pd (lo[v], hi[v], 0x31));
        }
    }
    return i;
}

// The inner multiply-add takes the even tap and the outer one the odd tap, so each sum grows in
// the same order as in the scalar loop, though with fused rounding.
__attribute__ ((target ("avx2,fma"))) int
decimateAvx2 (const double* a, const double* b, int n, const Phases& p, double* out) noexcept
{
    constexpr int width = 16;
    int m = 0;

    // Eight chains of dependent multiply-adds at a time, as in the SSE2 kernel; every output
    // takes the same operations in the same order as in the loop of four below.
    for (; m + 2 * width <= n; m += 2 * width)
    {
        __m256d y[8];
        for (auto& v : y)
            v = _mm256_setzero_pd();
        for (int j = 0; j < p.oddLength; ++j)
        {
            const __m256d he = _mm256_broadcast_sd (p.even + j), ho = _mm256_broadcast_sd (p.odd + j);
            const double* sa = a + m - j;
            const double* sb = b + m - j;
            for (int v = 0; v < 8; ++v)
                y[v] =
                    _mm256_fmadd_pd (ho, _mm256_loadu_pd (sb + 4 * v), _mm256_fmadd_pd (he, _mm256_loadu_pd (sa + 4 * v), y[v]));
        }
        if (p.evenLength > p.oddLength)
        {
            const int j = p.evenLength - 1;
            const __m256d he = _mm256_broadcast_sd (p.even + j);
            const double* sa = a + m - j;
            for (int v = 0; v < 8; ++v)
                y[v] = _mm256_fmadd_pd (he, _mm256_loadu_pd (sa + 4 * v), y[v]);
        }
        for (int v = 0; v < 8; ++v)
            _mm256_storeu_pd (out + m + 4 * v, y[v]);
    }

    // Takes at most one step of 16: n = 60 gives 32 above, 16 here, and leaves 12 to the scalar
    // loop.
    for (; m + width <= n; m += width)
    {
        __m256d y0 = _mm256_setzero_pd(), y1 = y0, y2 = y0, y3 = y0;
        for (int j = 0; j < p.oddLength; ++j)
        {
            const __m256d he = _mm256_broadcast_sd (p.even + j), ho = _mm256_broadcast_sd (p.odd + j);
            const double* sa = a + m - j;
            const double* sb = b + m - j;
            y0 = _mm256_fmadd_pd (ho, _mm256_loadu_pd (sb), _mm256_fmadd_pd (he, _mm256_loadu_pd (sa), y0));
            y1 = _mm256_fmadd_pd (ho, _mm256_loadu_pd (sb + 4), _mm256_fmadd_pd (he, _mm256_loadu_pd (sa + 4), y1));
            y2 = _mm256_fmadd_pd (ho, _mm256_loadu_pd (sb + 8), _mm256_fmadd_pd (he, _mm256_loadu_pd (sa + 8), y2));
            y3 = _mm256_fmadd_pd (ho, _mm256_loadu_pd (sb + 12), _mm256_fmadd_pd (he, _mm256_loadu_pd (sa + 12), y3));
        }
        if (p.evenLength > p.oddLength)
        {
            const int j = p.evenLength - 1;
            const __m256d he = _mm256_broadcast_sd (p.even + j);
            const double* sa = a + m - j;
            y0 = _mm256_fmadd_pd (he, _mm256_loadu_pd (sa), y0);
            y1 = _mm256_fmadd_pd (he, _mm256_loadu_pd (sa + 4), y1);
            y2 = _mm256_fmadd_pd (he, _mm256_loadu_pd (sa + 8), y2);
            y3 = _mm256_fmadd_pd (he, _mm256_loadu_pd (sa + 12), y3);
        }
        _mm256_storeu_pd (out + m, y0);
        _mm256_storeu_pd (out + m + 4, y1);
        _mm256_storeu_pd (out + m + 8, y2);
        _mm256_storeu_pd (out + m + 12, y3);
    }
    return m;
}

// b[m] = in[2m], a[m] = in[2m + 1], four pairs at a time.
__attribute__ ((target ("avx2"))) void deinterleaveAvx2 (const double* in, int n, double* a, double* b) noexcept
{
    int m = 0;
    for (; m + 4 <= n; m += 4)
    {
        // The unpacks pair lanes within each 128-bit half, which leaves the middle two elements
        // swapped; the permutation 0xd8 picks elements 0, 2, 1, 3 to put them back in order.
        const __m256d lo = _mm256_loadu_pd (in + 2 * m), hi = _mm256_loadu_pd (in + 2 * m + 4);
        // (i0 i4 i2 i6), (i1 i5 i3 i7) -> (i0 i2 i4 i6), (i1 i3 i5 i7)
        _mm256_storeu_pd (b + m, _mm256_permute4x64_pd (_mm256_unpacklo_pd (lo, hi), 0xd8));
        _mm256_storeu_pd (a + m, _mm256_permute4x64_pd (_mm256_unpackhi_pd (lo, hi), 0xd8));
    }
    // Finishes the up to three pairs that do not fill a vector, so unlike the filter kernels this
    // function needs no scalar pass from its caller.
    for (; m < n; ++m)
    {
        b[m] = in[2 * m];
        a[m] = in[2 * m + 1];
    }
}
#endif

using Kernel = HalfBandFilter::Kernel;

// Each kernel reports how many inputs it completed from the start, and the scalar loop takes over
// at that index: 100 inputs with AVX2 are 96 in vectors and 4 here. With the scalar kernel done
// stays 0 and the loop does everything.
void interpolateLine (const double* x, int n, const Phases& p, double* out, Kernel k) noexcept
{
    int done = 0;
#if TIDEWELL_HALFBAND_X86
    if (k == Kernel::avx512)
        done = halfband::interpolateAvx512 (x, n, p, out);
    else if (k == Kernel::avx2)
        done = interpolateAvx2 (x, n, p, out);
    else if (k == Kernel::sse2)
        done = interpolateSse2 (x, n, p, out);
#else
    (void) k;
#endif
    interpolateScalar (x, done, n, p, out);
}

// Same hand-over as interpolateLine, counted in outputs. Both a and b need their history in front
// of index 0, because the vector and scalar parts read backwards from there.
void decimateLine (const double* a, const double* b, int n, const Phases& p, double* out, Kernel k) noexcept
{
    int done = 0;
#if TIDEWELL_HALFBAND_X86
    if (k == Kernel::avx512)
        done = halfband::decimateAvx512 (a, b, n, p, out);
    else if (k == Kernel::avx2)
        done = decimateAvx2 (a, b, n, p, out);
    else if (k == Kernel::sse2)
        done = decimateSse2 (a, b, n, p, out);
#else
    (void) k;
#endif
    decimateScalar (a, b, done, n, p, out);
}
// Splits pairs so that b gets the earlier and a the later sample: inputs 0 1 2 3 give b = 0 2 and
// a = 1 3. SSE2 has no version of its own and uses the plain loop.
void deinterleave (const double* in, int n, double* a, double* b, Kernel k) noexcept
{
#if TIDEWELL_HALFBAND_X86
    if (k == Kernel::avx512)
    {
        halfband::deinterleaveAvx512 (in, n, a, b);
        return;
    }
    if (k == Kernel::avx2)
    {
        deinterleaveAvx2 (in, n, a, b);
        return;
    }
#else
    (void) k;
#endif
    for (int m = 0; m < n; ++m)
    {
        b[m] = in[2 * m];
        a[m] = in[2 * m + 1];
    }
}
} // namespace

// SSE2 belongs to every x86-64 processor, so it is the fallback there without a further check.
HalfBandFilter::Kernel HalfBandFilter::bestKernel() noexcept
{
#if TIDEWELL_HALFBAND_X86
    switch (simd::level())
    {
        case simd::Level::avx512:
            return Kernel::avx512;
        case simd::Level::avx2:
            return Kernel::avx2;
        default:
            return Kernel::sse2;
    }
#else
    return Kernel::scalar;
#endif
}

// Clamps the request to what the processor can run, so asking for AVX-512 on an AVX2 machine
// selects AVX2. The comparison depends on Kernel's enumerators being declared in ascending order
// of capability; a new one has to keep that order.
void HalfBandFilter::setKernel (Kernel k) noexcept
{
    kernel = std::min (k, bestKernel());
}

// Copies the taps and treats a negative count as zero. The history length and the delay lines are
// not updated here, so a change in the number of taps calls for prepare afterwards.
void HalfBandFilter::setCoefficients (const double* newTaps, int count)
{
    taps.assign (newTaps, newTaps + std::max (count, 0));
    buildPhases();
}

void HalfBandFilter::buildPhases()
{
    const int n = (int) taps.size();
    evenLength = (n + 1) / 2;
    oddLength = n / 2;
    // At least one zero element is kept, so the phase pointers stay valid with no taps or a single
    // tap; the lengths still say 0 where a phase is empty.
    evenPhase.assign ((size_t) std::max (evenLength, 1), 0.0);
    oddPhase.assign ((size_t) std::max (oddLength, 1), 0.0);
    for (int j = 0; j < evenLength; ++j)
        evenPhase[(size_t) j] = taps[(size_t) (2 * j)];
    for (int j = 0; j < oddLength; ++j)
        oddPhase[(size_t) j] = taps[(size_t) (2 * j + 1)];

    // Interpolation spreads the input over twice as many outputs, so each phase alone has to carry
    // the full gain. Taps 0.25 0.5 0.25 split into phases that each sum to 0.5; doubled, both sum
    // to 1 and a constant input keeps its level.
    evenPhaseUp = evenPhase;
    oddPhaseUp = oddPhase;
    for (auto& v : evenPhaseUp)
        v *= 2.0;
    for (auto& v : oddPhaseUp)
        v *= 2.0;
}

// Allocates three lines per channel, one for interpolation and two for the halves of the
// decimation input, all starting as silence. Since it can allocate, it belongs outside the
// processing calls.
void HalfBandFilter::prepare (int channels)
{
    numChannels = std::max (channels, 0);
    historyLength = std::max (evenLength - 1, 0);

    // Each line's chunk starts on a 64-byte boundary, in front of it the history (padded to
    // whole vectors), so the widest kernels can load whole aligned vectors.
    constexpr std::size_t vector = 8;
    // Rounds up to a multiple of 8: a history of 20 takes 24 places, one of 24 stays 24.
    historyPad = ((std::size_t) historyLength + vector - 1) / vector * vector;
    lineStride = historyPad + chunkSize;
    // The extra vector of elements leaves room for shifting all lines by up to 7 places to reach
    // the boundary.
    storage.assign (lineStride * 3 * (std::size_t) numChannels + vector, 0.0);
    const auto address = reinterpret_cast<std::uintptr_t> (storage.data() + historyPad);
    // Counts the doubles from the first chunk position to the next boundary: a remainder of 3
    // gives 5, and the outer modulo turns 8 into 0 when it is already aligned. It depends on the
    // storage address, so it has to be recomputed whenever storage is reallocated.
    alignOffset = (vector - (address / sizeof (double)) % vector) % vector;
}

// Forgets the past signal of every line but keeps the taps, the sizes and the chosen kernel.
void HalfBandFilter::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0);
}

// Writes 2 * numSamples values per channel. Channels beyond the prepared count are skipped, and
// their outputs are left as they were.
void HalfBandFilter::interpolate (const double* const* input, int numSamples, double* const* output, int channels) noexcept
{
    channels = std::min (channels, numChannels);
    for (int c = 0; c < channels; ++c)
        interpolateChannel (c, input[c], numSamples, output[c]);
}

void HalfBandFilter::decimate (const double* const* input, int numSamples, double* const* output, int channels) noexcept
{
    channels = std::min (channels, numChannels);
    for (int c = 0; c < channels; ++c)
        decimateChannel (c, input[c], numSamples, output[c]);
}

// When the channel or the preparation does not fit, it returns without writing to output. Output
// must not be the input buffer: with more than one chunk, the doubled output of the first would
// overwrite input not yet read.
void HalfBandFilter::interpolateChannel (int c, const double* input, int numSamples, double* output) noexcept
{
    if (c < 0 || c >= numChannels || ! isPreparedForTaps())
        return;

    const Phases phases{evenPhaseUp.data(), evenLength, oddPhaseUp.data(), oddLength};
    double* lineStart = line (c, 0);
    double* x = lineStart + historyLength;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        std::memcpy (x, input + start, sizeof (double) * (size_t) n);
        interpolateLine (x, n, phases, output + 2 * start, kernel);
        // Keeps the newest historyLength inputs for the next chunk or call. With a history of 20
        // and a chunk of 5, places 5 to 24 move to 0 to 19; the ranges overlap, which is why this
        // is memmove.
        std::memmove (lineStart, lineStart + n, sizeof (double) * (size_t) historyLength);
    }
}

// Output may be the input buffer, because each chunk is copied out before its results are written
// and the writes stay behind the next chunk's reads.
void HalfBandFilter::decimateChannel (int c, const double* input, int numSamples, double* output) noexcept
{
    if (c < 0 || c >= numChannels || ! isPreparedForTaps())
        return;

    const Phases phases{evenPhase.data(), evenLength, oddPhase.data(), oddLength};
    // Only whole pairs are used: 7 inputs give 3 outputs, and the last input is neither filtered
    // nor kept in the history. A stream should therefore arrive in blocks of even length.
    const int outSamples = numSamples / 2;
    double* aStart = line (c, 1);
    double* bStart = line (c, 2);
    double* a = aStart + historyLength;
    double* b = bStart + historyLength;
    for (int start = 0; start < outSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, outSamples - start);
        const double* in = input + 2 * start;
        deinterleave (in, n, a, b, kernel);
        decimateLine (a, b, n, phases, output + start, kernel);
        // Both halves move on by the same n, so that a[m - j] and b[m - j] still come from the
        // same input pair in the next chunk.
        std::memmove (aStart, aStart + n, sizeof (double) * (size_t) historyLength);
        std::memmove (bStart, bStart + n, sizeof (double) * (size_t) historyLength);
    }
}

} // namespace k4748dsp
