#include "dsp/stabiliser/SlopeDetector.h"

#include "dsp/util/FastMath.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace k4748dsp
{

namespace
{
// The detector's level history never reads below this.
constexpr double levelFloorDb = -140.0;
constexpr double silentLevel = 1.0e-12;
constexpr double shortLagSeconds = 5.0e-5;
constexpr double longLagSeconds = 0.005;
constexpr double attackSeconds = 1.0e-4;
constexpr double releaseSeconds = 0.005;
constexpr double shortWeight = 0.5;
constexpr double longWeight = 0.3;
constexpr double perMillisecond = 1.0 / 1000.0;

// An input above this is taken as this, so that an infinite peak cannot make the level NaN.
constexpr double maxInput = 1.0e15;
} // namespace

void SlopeDetector::prepare (double sampleRate)
{
    shortLag = std::max (1, static_cast<int> (std::lround (sampleRate * shortLagSeconds)));
    longLag = std::max (shortLag + 1, static_cast<int> (std::lround (sampleRate * longLagSeconds)));

    int length = 1;

    while (length < longLag + 1)
        length <<= 1;

    history.assign (static_cast<size_t> (length), levelFloorDb);
    indexMask = length - 1;
    attackCoeff = 1.0 - std::exp (-1.0 / (sampleRate * attackSeconds));
    releaseCoeff = 1.0 - std::exp (-1.0 / (sampleRate * releaseSeconds));
    shortScale = sampleRate / shortLag;
    longScale = sampleRate / longLag;
    reset();
}

double SlopeDetector::weighted (double s, double l) noexcept
{
    return std::clamp (
        (std::max (s, 0.0) * shortWeight + std::max (l, 0.0) * longWeight) * perMillisecond, 0.0, maxWeightedSlope);
}

void SlopeDetector::push (double x) noexcept
{
    if (! (x <= maxInput))
        x = std::isnan (x) ? 0.0 : maxInput;

    level += (x - level) * (x > level ? attackCoeff : releaseCoeff);

    const double levelDb = level > silentLevel ? std::max (std::log (level) * fastmath::dbPerNeper, levelFloorDb) : levelFloorDb;

    history[static_cast<size_t> (writeIndex)] = levelDb;
    shortSlope = (levelDb - history[static_cast<size_t> ((writeIndex - shortLag) & indexMask)]) * shortScale;
    longSlope = (levelDb - history[static_cast<size_t> ((writeIndex - longLag) & indexMask)]) * longScale;
    writeIndex = (writeIndex + 1) & indexMask;

    const double h = weighted (shortSlope, longSlope);
    stepSum += h;
    ++stepCount;
    blockSum += h;
    ++blockCount;
}

void SlopeDetector::pushBlock (const double* levels, int n, double* weightedOut, double* longOut) noexcept
{
    // The state lives in locals for the block: the output stores could otherwise alias the
    // members, which would then go through memory on every sample.
    const double attack = attackCoeff, release = releaseCoeff;
    double follower = level;

    // Pass 1: the level follower, which must run in order; silent levels take a stand-in of 1.
    // The attack or release is a branch: at 8x it follows the waveform and predicts well, and
    // keeps the choice off the serial chain, where a mask select would lengthen it.
    for (int i = 0; i < n; ++i)
    {
        double x = levels[i];
        if (! (x <= maxInput))
            x = std::isnan (x) ? 0.0 : maxInput;
        if (__builtin_expect_with_probability (x > follower, 1, 0.5))
            follower += (x - follower) * attack;
        else
            follower += (x - follower) * release;
        longOut[i] = follower > silentLevel ? follower : 1.0;
        weightedOut[i] = follower > silentLevel ? 1.0 : 0.0; // marks the audible samples
    }
    level = follower;

    // Pass 2: every logarithm at once.
    fastmath::gainToDbArray (longOut, longOut, n);

    // Pass 3: the history and both slopes, in order.
    double* const past = history.data();
    const int mask = indexMask, shortBack = shortLag, longBack = longLag;
    const double shortRate = shortScale, longRate = longScale;
    int w = writeIndex;

    // Masks and max/min in place of branches on the slopes' signs and the clamp, which noise
    // mispredicts: max_sd (0, v) is std::max (v, 0.0), min_sd (hi, v) is std::min (v, hi), NaN too.
    const __m128d floor = _mm_set1_pd (levelFloorDb), zero = _mm_setzero_pd(), ceiling = _mm_set_sd (maxWeightedSlope);
    const __m128d rates = _mm_setr_pd (shortRate, longRate), weights = _mm_setr_pd (shortWeight, longWeight);
    const __m128d perMs = _mm_set_sd (perMillisecond);
    __m128d slopes = _mm_setr_pd (shortSlope, longSlope);
    for (int i = 0; i < n; ++i)
    {
        const __m128d audible = _mm_cmpneq_sd (_mm_load_sd (weightedOut + i), zero);
        const __m128d db = _mm_max_sd (floor, _mm_load_sd (longOut + i));
        const __m128d levelDb = _mm_or_pd (_mm_and_pd (audible, db), _mm_andnot_pd (audible, floor));
        _mm_store_sd (past + w, levelDb);
        const __m128d back = _mm_loadh_pd (_mm_load_sd (past + ((w - shortBack) & mask)), past + ((w - longBack) & mask));
        slopes = _mm_mul_pd (_mm_sub_pd (_mm_unpacklo_pd (levelDb, levelDb), back), rates);
        w = (w + 1) & mask;
        const __m128d parts = _mm_mul_pd (_mm_max_pd (zero, slopes), weights);
        const __m128d sum = _mm_add_sd (parts, _mm_unpackhi_pd (parts, parts));
        _mm_store_sd (weightedOut + i, _mm_min_sd (ceiling, _mm_max_sd (zero, _mm_mul_sd (sum, perMs))));
        _mm_storeh_pd (longOut + i, slopes);
    }
    writeIndex = w;
    shortSlope = _mm_cvtsd_f64 (slopes);
    longSlope = _mm_cvtsd_f64 (_mm_unpackhi_pd (slopes, slopes));
}

double SlopeDetector::currentSlope() const noexcept
{
    return weighted (shortSlope, longSlope);
}

float SlopeDetector::takeMean (double& sum, int& count, float scale) noexcept
{
    const double mean = count > 0 ? sum / count : 0.0;
    sum = 0.0;
    count = 0;

    if (! (scale > 0.0f))
        return 0.0f;

    return static_cast<float> (mean * static_cast<double> (std::min (scale, 1.0f)));
}

float SlopeDetector::takeStepMean (float scale) noexcept
{
    return takeMean (stepSum, stepCount, scale);
}

float SlopeDetector::takeBlockMean (float scale) noexcept
{
    return takeMean (blockSum, blockCount, scale);
}

void SlopeDetector::clearBlockMean() noexcept
{
    blockSum = 0.0;
    blockCount = 0;
}

void SlopeDetector::reset() noexcept
{
    level = 0.0;
    shortSlope = 0.0;
    longSlope = 0.0;
    writeIndex = 0;
    stepSum = 0.0;
    stepCount = 0;
    blockSum = 0.0;
    blockCount = 0;
    std::fill (history.begin(), history.end(), levelFloorDb);
}

} // namespace k4748dsp
