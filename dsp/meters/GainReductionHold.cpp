#include "dsp/meters/GainReductionHold.h"

#include <cmath>

namespace k4748dsp
{

void GainReductionHold::prepare (double sampleRate) noexcept
{
    holdLength = static_cast<int> (std::lround (sampleRate * holdSeconds));
    releasePerSample = static_cast<float> (releaseDbPerSecond / sampleRate);
    reset();
}

void GainReductionHold::reset() noexcept
{
    position = 0.0f;
    counter = 0;
}

float GainReductionHold::update (float gainReductionDb, int n) noexcept
{
    // NaN reads as no reduction.
    const float f = gainReductionDb > 0.0f ? gainReductionDb : 0.0f;
    if (f >= position)
    {
        position = f;
        counter = holdLength;
    }
    else if (counter < n)
    {
        // The hold runs out inside this block: only the rest of the block releases.
        position -= static_cast<float> (n - counter) * releasePerSample;
        counter = 0;
        if (position < f)
            position = f;
        if (position < 0.0f)
            position = 0.0f;
    }
    else
    {
        counter -= n;
    }
    return position;
}

} // namespace k4748dsp
