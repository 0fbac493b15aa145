/*
 * Supplies coefficients for a two-stage loudness weighting filter and loads them into a channel's
 * filter. At exactly 48 kHz a fixed table is used, and any other rate goes through a bilinear
 * transform of an analogue prototype. design picks the set, replaces both stages and clears their
 * memory, so changing the rate in mid-stream drops the filter's history.
 */
#include "dsp/meters/KWeightingFilter.h"

#include <cmath>
#include <numbers>

namespace k4748dsp
{

namespace
{
constexpr double publishedRate = 48000.0;

// Coefficients as printed in the standard for 48 kHz.
constexpr KWeightingFilter::Stage publishedShelf{
    1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
constexpr KWeightingFilter::Stage publishedHighPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

// Prototype that reproduces the published coefficients to about 1e-9.
constexpr double shelfFrequency = 1681.974450955533;
constexpr double shelfGainDb = 3.999843853973347;
constexpr double shelfQ = 0.7071752369554196;
constexpr double shelfBandExponent = 0.4996667741545416;
constexpr double highPassFrequency = 38.13547087602444;
constexpr double highPassQ = 0.5003270373238773;
} // namespace

KWeightingFilter::Coefficients KWeightingFilter::designCoefficients (double sampleRate) noexcept
{
    if (sampleRate == publishedRate)
        return {publishedShelf, publishedHighPass};

    return designFromPrototype (sampleRate);
}

KWeightingFilter::Coefficients KWeightingFilter::designFromPrototype (double sampleRate) noexcept
{
    Coefficients c;

    // A zero, negative or NaN rate returns default stages, which pass the signal through unchanged
    // (b0 = 1, the rest 0).
    if (! (sampleRate > 0.0))
        return c;

    {
        // The tangent prewarps the corner so that it stays at shelfFrequency after the bilinear
        // transform; at 48 kHz k is about 0.11.
        const double k = std::tan (std::numbers::pi * shelfFrequency / sampleRate);
        // Linear gain of the shelf, about 1.585. The coefficients sum to unity gain at DC and
        // reach vh at half the sample rate.
        const double vh = std::pow (10.0, shelfGainDb / 20.0);
        const double vb = std::pow (vh, shelfBandExponent);
        const double a0 = 1.0 + k / shelfQ + k * k;
        c.shelf.b0 = (vh + vb * k / shelfQ + k * k) / a0;
        c.shelf.b1 = 2.0 * (k * k - vh) / a0;
        c.shelf.b2 = (vh - vb * k / shelfQ + k * k) / a0;
        c.shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        c.shelf.a2 = (1.0 - k / shelfQ + k * k) / a0;
    }

    {
        const double k = std::tan (std::numbers::pi * highPassFrequency / sampleRate);
        const double a0 = 1.0 + k / highPassQ + k * k;
        // The numerator is left undivided by a0, as in the 48 kHz table, so both sources share the
        // same scaling.
        c.highPass.b0 = 1.0;
        c.highPass.b1 = -2.0;
        c.highPass.b2 = 1.0;
        c.highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        c.highPass.a2 = (1.0 - k / highPassQ + k * k) / a0;
    }

    return c;
}

void KWeightingFilter::design (double sampleRate) noexcept
{
    const auto c = designCoefficients (sampleRate);
    shelf = c.shelf;
    highPass = c.highPass;
    reset();
}

void KWeightingFilter::reset() noexcept
{
    shelf.s1 = shelf.s2 = 0.0;
    highPass.s1 = highPass.s2 = 0.0;
}

} // namespace k4748dsp
