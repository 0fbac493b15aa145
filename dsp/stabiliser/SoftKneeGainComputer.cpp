#include "dsp/stabiliser/SoftKneeGainComputer.h"

#include "dsp/util/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <limits>

namespace k4748dsp
{

namespace
{
constexpr int quietRun = 16;

// True when every |x[i]| is at most edge (NaN is not): two at a time, one test at the end.
bool allBelow (const double* x, int n, double edge) noexcept
{
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));
    const __m128d limit = _mm_set1_pd (edge);
    __m128d within = _mm_castsi128_pd (_mm_set1_epi64x (-1));
    for (int i = 0; i + 2 <= n; i += 2)
        within = _mm_and_pd (within, _mm_cmple_pd (_mm_and_pd (_mm_loadu_pd (x + i), magnitudeMask), limit));
    return _mm_movemask_pd (within) == 3;
}
} // namespace

void SoftKneeGainComputer::setThresholdDb (float newThreshold) noexcept
{
    if (std::isnan (newThreshold))
        return;

    threshold = newThreshold;
    updateKnee();
}

void SoftKneeGainComputer::updateKnee() noexcept
{
    lowerEdge = static_cast<double> (threshold) - kneeWidth * 0.5;
    upperEdge = static_cast<double> (threshold) + kneeWidth * 0.5;
    kneeScale = kneeWidth > 0.0 ? 1.0 / (2.0 * kneeWidth) : 1.0;

    lowerEdgeLinear = std::pow (10.0, lowerEdge / 20.0);
    upperEdgeLinear = std::pow (10.0, upperEdge / 20.0);
    thresholdLinear = std::pow (10.0, static_cast<double> (threshold) / 20.0);
    muteEdgeLinear = std::pow (10.0, (static_cast<double> (threshold) - static_cast<double> (levelmath::muteDb)) / 20.0);
}

void SoftKneeGainComputer::prepare() noexcept
{
    updateKnee();
    peakGr = 0.0f;
}

double SoftKneeGainComputer::gainReductionDb (double level) const noexcept
{
    if (level <= lowerEdge)
        return 0.0;

    if (level >= upperEdge)
        return level - static_cast<double> (threshold);

    const double d = level - lowerEdge;
    return d * d * kneeScale;
}

void SoftKneeGainComputer::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    const int n = std::min (numSamples, buffer.getNumSamples());

    if (n <= 0)
        return;

    double runningMax = 0.0;
    double loudest = 0.0; // the largest magnitude above the knee

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        double* x = buffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            // Most of the signal lies below the knee: a run of samples that all do, none of them
            // NaN, is left as it is without a branch per sample.
            if ((i & (quietRun - 1)) == 0 && i + quietRun <= n && allBelow (x + i, quietRun, lowerEdgeLinear))
            {
                i += quietRun - 1;
                continue;
            }

            const double a = std::abs (x[i]);

            if (! (a > lowerEdgeLinear)) // also true for NaN
            {
                if (std::isnan (a))
                    x[i] = 0.0;

                continue;
            }

            if (a >= upperEdgeLinear)
            {
                // Above the knee x * 10^(-(level - threshold) / 20) is the threshold itself: no
                // logarithm and no power, and the gain reduction grows with the magnitude, so the
                // loudest sample alone gives the peak.
                loudest = std::max (loudest, a);
                x[i] = a >= muteEdgeLinear ? 0.0 : std::copysign (thresholdLinear, x[i]);
                continue;
            }

            const double level = 20.0 * std::log10 (a);
            double gr = 0.0;

            if (level >= upperEdge)
            {
                // The linear edge and the dB edge may disagree by rounding: the dB edge decides.
                gr = level - static_cast<double> (threshold);
                x[i] = a >= muteEdgeLinear ? 0.0 : std::copysign (thresholdLinear, x[i]);
            }
            else if (level > lowerEdge)
            {
                const double d = level - lowerEdge;
                gr = d * d * kneeScale;
                x[i] *= std::pow (10.0, -gr / 20.0);
            }

            runningMax = std::max (runningMax, gr);
        }
    }

    if (loudest > 0.0)
        runningMax = std::max (runningMax, 20.0 * std::log10 (loudest) - static_cast<double> (threshold));

    peakGr =
        std::max (peakGr, static_cast<float> (std::min (runningMax, static_cast<double> (std::numeric_limits<float>::max()))));
}

} // namespace k4748dsp
