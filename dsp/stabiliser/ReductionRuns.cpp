/*
 * Computes linear ramps, turns reductions above a threshold into negative doubles, and finds
 * maxima, four floats at a time with SSE2. The functions keep no state and work only on the
 * caller's arrays, whose loads and stores need no alignment. Where a length need not be a multiple
 * of four, a scalar loop finishes the remainder with the same formula, so a change to one loop
 * belongs in the other too.
 */
#include "dsp/stabiliser/ReductionRuns.h"

#include <algorithm>
#include <emmintrin.h>

namespace k4748dsp::reductionruns
{

namespace
{
// db = -(double) x where x > threshold, else +0, four at a time; any marks the lanes above it.
inline void storeReductions (double* db, __m128 x, __m128 threshold, __m128& any) noexcept
{
    // The comparison is strict and false for NaN, so a value equal to the threshold and a NaN both
    // store 0.
    const __m128 active = _mm_cmpgt_ps (x, threshold);
    any = _mm_or_ps (any, active);
    // -(double) x is (double) -x: the sign flip and the widening are exact.
    const __m128 kept = _mm_and_ps (active, _mm_xor_ps (x, _mm_set1_ps (-0.0f)));
    _mm_storeu_pd (db, _mm_cvtps_pd (kept));
    // The widening reads just the two low lanes, so the upper pair is moved down first.
    _mm_storeu_pd (db + 2, _mm_cvtps_pd (_mm_movehl_ps (kept, kept)));
}
} // namespace

bool ownReductionRun (
    double* db, int from, int to, int counter, float previous, float rise, float length, float applyThreshold) noexcept
{
    const __m128 p = _mm_set1_ps (previous), r = _mm_set1_ps (rise), len = _mm_set1_ps (length);
    const __m128 threshold = _mm_set1_ps (applyThreshold);
    const __m128i lanes = _mm_setr_epi32 (0, 1, 2, 3);
    __m128 any = _mm_setzero_ps();
    int i = from;
    for (; i + 4 <= to; i += 4)
    {
        const __m128 count = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (counter + i), lanes));
        storeReductions (db + i, _mm_add_ps (p, _mm_mul_ps (_mm_div_ps (count, len), r)), threshold, any);
    }
    bool result = _mm_movemask_ps (any) != 0;
    for (; i < to; ++i)
    {
        const float own = previous + ((float) (counter + i) / length) * rise;
        db[i] = own > applyThreshold ? -(double) own : 0.0;
        result = result || own > applyThreshold;
    }
    return result;
}

void rampRun (float* out, int n, float start, float rise, int firstCount, float divisor) noexcept
{
    const __m128 p = _mm_set1_ps (start), r = _mm_set1_ps (rise), d = _mm_set1_ps (divisor);
    const __m128i lanes = _mm_setr_epi32 (0, 1, 2, 3);
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128 count = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (firstCount + k), lanes));
        _mm_storeu_ps (out + k, _mm_add_ps (p, _mm_mul_ps (_mm_div_ps (count, d), r)));
    }
    // k carries on from the vector loop: n = 6 leaves 4 and 5 here.
    for (; k < n; ++k)
        out[k] = start + ((float) (firstCount + k) / divisor) * rise;
}

bool reductionsToDb (const float* e, double* db, int n, float applyThreshold) noexcept
{
    const __m128 threshold = _mm_set1_ps (applyThreshold);
    __m128 any = _mm_setzero_ps();
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        storeReductions (db + k, _mm_loadu_ps (e + k), threshold, any);
    }
    bool result = _mm_movemask_ps (any) != 0;
    for (; k < n; ++k)
    {
        db[k] = e[k] > applyThreshold ? -(double) e[k] : 0.0;
        result = result || e[k] > applyThreshold;
    }
    return result;
}

float largestOf (const float* x, int n, float start) noexcept
{
    __m128 m = _mm_set1_ps (start);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        m = _mm_max_ps (_mm_loadu_ps (x + i), m);
    // Folds four lanes to one: {1, 4, 2, 3} becomes 2 and 4 in the low lanes, then 4.
    m = _mm_max_ps (m, _mm_movehl_ps (m, m));
    m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
    float result = _mm_cvtss_f32 (m);
    for (; i < n; ++i)
        result = result < x[i] ? x[i] : result;
    return result;
}

void largestOfEachEight (const float* x, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        __m128 m = _mm_max_ps (_mm_loadu_ps (x + 8 * i), _mm_loadu_ps (x + 8 * i + 4));
        m = _mm_max_ps (m, _mm_movehl_ps (m, m));
        m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
        // The zero keeps a group of negative values from going below 0.
        out[i] = _mm_cvtss_f32 (_mm_max_ss (m, _mm_setzero_ps()));
    }
}

} // namespace k4748dsp::reductionruns
