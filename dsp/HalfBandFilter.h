#pragma once

#include <vector>

/** One 2x step of the oversampler: an FIR low-pass run in polyphase form, with
    separate histories for the upward (interpolating) and downward (decimating) use.

    The histories are rings stored twice over, so every dot product reads one
    contiguous window and no history is ever shifted.
*/
class HalfBandFilter
{
public:
    /** Copies the taps (any count of at least 1). Histories keep their size until prepare. */
    void setCoefficients (const double* taps, int count);

    /** Sizes the histories for `channels` channels and clears them. May allocate. */
    void prepare (int channels);

    void reset() noexcept;

    /** Writes 2 * numSamples samples per channel: zero insertion and filtering, with gain 2. */
    void interpolate (const double* const* input, int numSamples, double* const* output, int channels) noexcept;

    /** Reads numSamples samples per channel and writes numSamples / 2; output m uses input up to 2m + 1. */
    void decimate (const double* const* input, int numSamples, double* const* output, int channels) noexcept;

    int getNumTaps() const noexcept { return (int) taps.size(); }
    const std::vector<double>& getTaps() const noexcept { return taps; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    // A history of `length` samples, stored twice so that window() is always contiguous.
    struct Ring
    {
        double* data = nullptr; // 2 * length values
        int length = 0;
        int position = 0;

        void push (double x) noexcept
        {
            data[position] = x;
            data[position + length] = x;
            position = position + 1 == length ? 0 : position + 1;
        }

        // Oldest to newest, `length` values.
        const double* window() const noexcept { return data + position; }
    };

    void buildPhases();

    std::vector<double> taps;
    // Phase coefficients reversed to match the oldest-first window.
    std::vector<double> evenPhase, oddPhase;         // h[2j], h[2j + 1]
    std::vector<double> evenPhaseUp, oddPhaseUp;     // the same times 2 (exact)
    int evenLength = 0, oddLength = 0;

    std::vector<double> storage;
    std::vector<Ring> upEven, upOdd, downOddInputs, downEvenInputs;
    int numChannels = 0;
};
