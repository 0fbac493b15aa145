#pragma once

namespace k4748dsp
{

// The held fast gain-reduction readout: a new maximum is held for 500 ms, then falls at
// 20 dB per second, never below the current value.
class GainReductionHold
{
public:
    static constexpr double holdSeconds = 0.5;
    static constexpr double releaseDbPerSecond = 20.0;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** gainReductionDb is positive for reduction; n is the number of samples it stands for. */
    float update (float gainReductionDb, int n) noexcept;

    float getHeld() const noexcept { return position; }

private:
    float position = 0.0f;
    int counter = 0;
    int holdLength = 24000;
    float releasePerSample = 20.0f / 48000.0f;
};

} // namespace k4748dsp
