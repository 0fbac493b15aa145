#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Sample-for-sample comparison of two renders of one case.
namespace compare
{
struct Difference
{
    bool identical = true;
    double maxAbs = 0.0; // largest |a - b|; infinite where one side is not finite and the other differs
    int channel = -1;    // where it is largest
    juce::int64 sample = -1;
    juce::String mismatch; // the renders cannot be compared sample for sample: channels or length differ

    /** The largest difference in dB relative to full scale; -inf when identical. */
    double maxAbsDb() const;

    /** Whether it counts as a difference: any at all, or one at or above toleranceDb when given. */
    bool exceeds (std::optional<double> toleranceDb) const;

    /** "identical", or the largest difference and where it is. */
    juce::String describe (double sampleRate) const;
};

/** Two samples are alike when equal, or both NaN. */
Difference compareRenders (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

} // namespace compare
