#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace k4748dsp
{
/** Larger finite samples are bounded here so that no follower or meter state overflows. */
inline constexpr double maximumInputMagnitude = 1.0e6;

/** Replaces NaN and infinite samples by 0 and bounds huge finite ones; true when anything changed. */
template <typename SampleType>
bool scrubNonFinite (juce::AudioBuffer<SampleType>& buffer) noexcept
{
    constexpr auto limit = (SampleType) maximumInputMagnitude;
    bool changed = false;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* in = buffer.getReadPointer (ch);
        const int n = buffer.getNumSamples();

        bool bad = false;
        for (int i = 0; i < n; ++i)
            bad |= ! (std::abs (in[i]) <= limit);

        if (! bad)
            continue;

        changed = true;
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            if (std::isnan (x[i]) || std::isinf (x[i]))
                x[i] = 0;
            else if (std::abs (x[i]) > limit)
                x[i] = std::copysign (limit, x[i]);
        }
    }

    return changed;
}

} // namespace k4748dsp
