/*
 * Finds the largest sample difference between two renders and judges or describes it. A mismatch
 * in shape outranks the other fields, then identical; the level and position have meaning only
 * after both are ruled out.
 */
#include "RenderComparison.h"

#include <cmath>

namespace compare
{
double Difference::maxAbsDb() const
{
    if (identical || maxAbs <= 0.0)
        return -HUGE_VAL;
    return 20.0 * std::log10 (maxAbs);
}

bool Difference::exceeds (std::optional<double> toleranceDb) const
{
    if (mismatch.isNotEmpty())
        return true;
    if (identical)
        return false;
    // A difference of 0.5 is about -6.02 dB: it passes a tolerance of -6 and exceeds one of -7.
    return ! toleranceDb || ! (maxAbsDb() < *toleranceDb);
}

juce::String Difference::describe (double sampleRate) const
{
    if (mismatch.isNotEmpty())
        return mismatch;
    if (identical)
        return "identical";

    const auto db = maxAbsDb();
    const auto level = std::isfinite (db) ? juce::String (db, 1) + " dBFS" : juce::String ("non-finite");
    // Channels are printed from 1, samples from 0.
    return "max abs difference " + level + " (channel " + juce::String (channel + 1) + ", sample " + juce::String (sample) + ", "
           + juce::String ((double) sample / sampleRate, 3) + " s)";
}

Difference compareRenders (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
    {
        d.identical = false;
        d.mismatch = "shape differs: " + juce::String (a.getNumChannels()) + " x " + juce::String (a.getNumSamples())
                     + " against " + juce::String (b.getNumChannels()) + " x " + juce::String (b.getNumSamples()) + " samples";
        return d;
    }

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
    {
        const auto* x = a.getReadPointer (ch);
        const auto* y = b.getReadPointer (ch);
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            // Equal infinities stop here too; subtracting them would give NaN.
            if (x[i] == y[i] || (std::isnan (x[i]) && std::isnan (y[i])))
                continue;

            const double diff = std::abs ((double) x[i] - (double) y[i]);
            // NaN would lose every comparison below and go unrecorded, so it counts as infinite.
            const double size = std::isfinite (diff) ? diff : HUGE_VAL;
            // The first difference is taken whatever its size; among equals the earliest stays.
            if (d.identical || size > d.maxAbs)
            {
                d.maxAbs = size;
                d.channel = ch;
                d.sample = i;
            }
            d.identical = false;
        }
    }
    return d;
}

} // namespace compare
