#include "dsp/stabiliser/SlopeDetector.h"

#include "dsp/util/FastMath.h"

#include <algorithm>
#include <cmath>

namespace k4748dsp
{

namespace
{
// The detector's level history never reads below this.
constexpr double levelFloorDb = -140.0;
constexpr double silentLevel = LevelFollower::silentLevel;
constexpr double shortLagSeconds = 5.0e-5;
constexpr double longLagSeconds = 0.005;
constexpr double attackSeconds = 1.0e-4;
constexpr double releaseSeconds = 0.005;
constexpr double shortWeight = 0.5;
constexpr double longWeight = 0.3;
constexpr double perMillisecond = 1.0 / 1000.0;

constexpr double maxInput = LevelFollower::maxInput;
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
    follower.attack = 1.0 - std::exp (-1.0 / (sampleRate * attackSeconds));
    follower.release = 1.0 - std::exp (-1.0 / (sampleRate * releaseSeconds));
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

    double& level = follower.level;
    level += (x - level) * (x > level ? follower.attack : follower.release);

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
    // Pass 1: the level follower, which must run in order, in a local: the output stores could
    // otherwise alias it. Silent levels take a stand-in of 1.
    LevelFollower f = follower;
    for (int i = 0; i < n; ++i)
        f.step (levels[i], longOut[i], weightedOut[i]);
    follower = f;

    finishBlock (n, weightedOut, longOut);
}

void SlopeDetector::finishBlock (int n, double* weightedOut, double* longOut) noexcept
{
    // Pass 2: every logarithm at once.
    fastmath::gainToDbArray (longOut, longOut, n);

    // Pass 3: the history and both slopes.
    historyAndSlopes (weightedOut, longOut, n);
}

void SlopeDetector::historyAndSlopes (double* weightedOut, double* longOut, int n) noexcept
{
    // In runs no longer than the history minus the long lag, no slot a sample reads is written by
    // a later sample of its run, and in runs that wrap no index the stretches are contiguous: the
    // run's history goes in first, then its slopes, two samples at a time, read as in order.
    using fastmath::Double2;
    double* const past = history.data();
    const int length = indexMask + 1;
    const Double2 zero{}, six = zero + maxWeightedSlope;
    int w = writeIndex;

    for (int i = 0; i < n;)
    {
        const int ws = (w - shortLag) & indexMask, wl = (w - longLag) & indexMask;
        const int m = std::min ({n - i, length - longLag, length - w, length - ws, length - wl});
        double* const now = past + w;
        const double* const shortPast = past + ws;
        const double* const longPast = past + wl;
        const double* const audible = weightedOut + i;
        const double* const levelDb = longOut + i;

        for (int j = 0; j < m; ++j)
            now[j] = audible[j] != 0.0 ? std::max (levelDb[j], levelFloorDb) : levelFloorDb;

        int j = 0;
        for (; j + 2 <= m; j += 2)
        {
            const Double2 current = fastmath::load2 (now + j);
            const Double2 s = (current - fastmath::load2 (shortPast + j)) * shortScale;
            const Double2 l = (current - fastmath::load2 (longPast + j)) * longScale;
            // weighted (s, l) lane by lane: std::max (x, 0.0) is x < 0 ? 0 : x, std::min (x, 6.0) is 6 < x ? 6 : x.
            const Double2 v = ((s < 0.0 ? zero : s) * shortWeight + (l < 0.0 ? zero : l) * longWeight) * perMillisecond;
            const Double2 low = v < 0.0 ? zero : v;
            fastmath::store2 (weightedOut + i + j, maxWeightedSlope < low ? six : low);
            fastmath::store2 (longOut + i + j, l);
        }

        for (; j < m; ++j)
        {
            const double s = (now[j] - shortPast[j]) * shortScale;
            const double l = (now[j] - longPast[j]) * longScale;
            weightedOut[i + j] = weighted (s, l);
            longOut[i + j] = l;
        }

        w = (w + m) & indexMask;
        i += m;
    }

    if (n > 0)
    {
        // The last sample's slopes, from the slots it read: nothing has been written since.
        const int last = (w - 1) & indexMask;
        shortSlope = (past[last] - past[(last - shortLag) & indexMask]) * shortScale;
        longSlope = longOut[n - 1];
    }

    writeIndex = w;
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
    follower.level = 0.0;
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
