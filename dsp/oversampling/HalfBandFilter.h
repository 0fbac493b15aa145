#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace k4748dsp
{

/** One 2x step of the oversampler: an FIR low-pass run in polyphase form, with
    separate histories for the upward (interpolating) and downward (decimating) use.

    Each phase is a plain FIR over a linear line holding the history followed by
    the current chunk of input, so several outputs are computed side by side in
    vector registers. Every output still sums its taps newest first, one after the
    other, as a direct reading of the filter would.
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

    /** interpolate and decimate for one channel alone, with that channel's history. */
    void interpolateChannel (int channel, const double* input, int numSamples, double* output) noexcept;
    void decimateChannel (int channel, const double* input, int numSamples, double* output) noexcept;

    int getNumTaps() const noexcept { return (int) taps.size(); }
    const std::vector<double>& getTaps() const noexcept { return taps; }
    int getNumChannels() const noexcept { return numChannels; }

    /** How the sums are run; all give the same results within rounding. */
    enum class Kernel
    {
        scalar,
        sse2,
        avx2,
        avx512 // the AVX2 kernels' multiply-adds, eight to a register: the same bits
    };

    /** The fastest kernel this CPU runs. */
    static Kernel bestKernel() noexcept;

    /** Picks a kernel (tests and benchmarks); one the CPU lacks falls back to the best it has. */
    void setKernel (Kernel k) noexcept;
    Kernel getKernel() const noexcept { return kernel; }

    /** Input samples (up) or output samples (down) handled per pass through the lines. */
    static constexpr int chunkSize = 256;

private:
    void buildPhases();
    // Where a line's history starts; its chunk follows at line + historyLength.
    double* line (int channel, int which) noexcept
    {
        return storage.data() + alignOffset + historyPad - (std::size_t) historyLength +
               lineStride * (std::size_t) (3 * channel + which);
    }

    // Taps changed since prepare would read past the lines' history.
    bool isPreparedForTaps() const noexcept
    {
        return ! taps.empty() && lineStride == historyPad + chunkSize && historyLength == std::max (evenLength - 1, 0);
    }

    std::vector<double> taps;
    // Phase taps, newest sample first: h[2j] and h[2j + 1], and the same times 2 (exact) for the way up.
    std::vector<double> evenPhase, oddPhase, evenPhaseUp, oddPhaseUp;
    int evenLength = 0, oddLength = 0;
    int historyLength = 0; // samples of the past each line keeps in front of the chunk

    // Per channel three lines: the up input, the down odd-indexed inputs, the down even-indexed inputs.
    std::vector<double> storage;
    std::size_t lineStride = 0, historyPad = 0, alignOffset = 0;
    int numChannels = 0;
    Kernel kernel = bestKernel();
};

} // namespace k4748dsp
