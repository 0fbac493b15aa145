#pragma once

#include <atomic>
#include <cmath>
#include <emmintrin.h>

namespace k4748dsp
{

// Level conventions shared by the meters.
namespace metermath
{
/** The reading a meter shows for no signal. */
inline constexpr float meterFloorDb = -140.0f;

/** Powers at or below this read as silence. */
inline constexpr double silentPower = 1.0e-20;

/** Loudness offset of BS.1770, taken in single precision as the loudness panel always has. */
inline constexpr double loudnessOffset = static_cast<double> (0.691f);

/** Samples are bounded to this magnitude before they reach a meter: far above any real level
    (+240 dBFS), yet low enough that squares summed over hours stay finite. */
inline constexpr double maxMeteredMagnitude = 1.0e12;

/** A sample as the meters see it: NaN reads as silence, anything huge is bounded. */
inline double meterable (double x) noexcept
{
    if (std::isnan (x))
        return 0.0;
    return x > maxMeteredMagnitude ? maxMeteredMagnitude : (x < -maxMeteredMagnitude ? -maxMeteredMagnitude : x);
}

/** Loudness of a mean square; silence at or below silentPower. */
inline double powerToLufs (double power) noexcept
{
    return power > silentPower ? 10.0 * std::log10 (power) - loudnessOffset : static_cast<double> (meterFloorDb);
}

/** The mean square a loudness stands for (inverse of powerToLufs above silence). */
inline double lufsToPower (double lufs) noexcept
{
    return std::pow (10.0, (lufs + loudnessOffset) / 10.0);
}

/** A linear peak in dB, never below meterFloorDb. */
inline float gainToDb (float gain) noexcept
{
    if (! (gain > 1.0e-20f))
        return meterFloorDb;
    const float db = 20.0f * std::log10 (gain);
    return db < meterFloorDb ? meterFloorDb : db;
}

/** Raises a shared peak, never lowering it: the editor may store 0 at any time to reset it. */
inline void raise (std::atomic<float>& peak, float value) noexcept
{
    float current = peak.load (std::memory_order_relaxed);
    while (value > current && ! peak.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

/** Largest magnitude of n samples, bounded as the meters bound samples. */
inline double blockPeak (const double* samples, int n) noexcept
{
    // Eight at a time in four registers, so that no maximum waits for the one before: NaN lanes
    // are masked to 0 and magnitudes capped, as meterable does; the largest of the lanes is the
    // same whatever order the samples are compared in.
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));
    const __m128d limit = _mm_set1_pd (maxMeteredMagnitude);
    const auto bounded = [&] (const double* p)
    {
        const __m128d x = _mm_loadu_pd (p);
        return _mm_min_pd (_mm_and_pd (_mm_and_pd (x, magnitudeMask), _mm_cmpord_pd (x, x)), limit);
    };
    __m128d peaks = _mm_setzero_pd(), p1 = peaks, p2 = peaks, p3 = peaks;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        peaks = _mm_max_pd (bounded (samples + i), peaks);
        p1 = _mm_max_pd (bounded (samples + i + 2), p1);
        p2 = _mm_max_pd (bounded (samples + i + 4), p2);
        p3 = _mm_max_pd (bounded (samples + i + 6), p3);
    }
    for (; i + 2 <= n; i += 2)
        peaks = _mm_max_pd (bounded (samples + i), peaks);
    peaks = _mm_max_pd (_mm_max_pd (peaks, p1), _mm_max_pd (p2, p3));
    double lanes[2];
    _mm_storeu_pd (lanes, peaks);
    double peak = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
    for (; i < n; ++i)
    {
        const double a = std::fabs (meterable (samples[i]));
        peak = a > peak ? a : peak;
    }
    return peak;
}

} // namespace metermath

} // namespace k4748dsp
