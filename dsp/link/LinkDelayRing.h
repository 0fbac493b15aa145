#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace k4748dsp
{

/** One ring of the link delay at 8x. Every ring of an instance shares one write position and
    one restart clock (oversampled samples since the delay restarted): after a restart the
    output is silent for the whole delay, then fades in linearly over fadeLength samples. */
class LinkDelayRing
{
public:
    static constexpr int fadeLength = 512;

    struct Clock
    {
        int writePosition = 0;
        std::int64_t restartCount = 0;
        bool fadePending = false;
        int delay = 0; // oversampled samples
    };

    /** Allocates channels x length and clears. */
    void prepare (int channels, int length);
    void clear() noexcept { ring.clear(); }
    int getLength() const noexcept { return ring.getNumSamples(); }

    /** Delays the first channels of buffer in place by clock.delay samples. */
    void process (juce::AudioBuffer<double>& buffer, int channels, int numSamples, const Clock& clock) noexcept;

    /** Feeds the ring without reading it. */
    void write (const juce::AudioBuffer<double>& buffer, int channels, int numSamples, const Clock& clock) noexcept;

    /** Silent samples at the start of a chunk of numSamples. */
    static int silentSamples (const Clock& clock, int numSamples) noexcept;

    /** Moves the shared clock on by one chunk of numSamples. */
    static void advance (Clock& clock, int numSamples, int ringLength) noexcept;

private:
    juce::AudioBuffer<double> ring;
};

} // namespace k4748dsp
