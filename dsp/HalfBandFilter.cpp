/*
 * Runs a FIR filter at twice the sample rate without computing unneeded products. The taps are
 * split into even and odd phases, and interpolate() and decimate() apply them to input histories
 * kept in separate rings for each channel and direction. Call setCoefficients() before prepare(),
 * which sizes the rings from the phase lengths; a new tap count needs prepare() again. The
 * histories carry over between calls, so a stream may be cut into blocks, and reset() clears them.
 */
#include "dsp/HalfBandFilter.h"

#include <algorithm>

namespace
{
// Four accumulators let the adds overlap; the sum order differs from a plain loop
// only by rounding.
inline double dot (const double* a, const double* b, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s2) + (s1 + s3);
}
} // namespace

void HalfBandFilter::setCoefficients (const double* newTaps, int count)
{
    // The taps are copied. A count of zero or less leaves none, and both processing methods then
    // return without touching the output.
    taps.assign (newTaps, newTaps + std::max (count, 0));
    buildPhases();
}

void HalfBandFilter::buildPhases()
{
    const int n = (int) taps.size();
    // The even phase gets the extra tap of an odd count: 7 taps split into 4 and 3, stored oldest
    // sample first as h6 h4 h2 h0 and h5 h3 h1.
    evenLength = (n + 1) / 2;
    oddLength = n / 2;
    evenPhase.assign ((size_t) evenLength, 0.0);
    oddPhase.assign ((size_t) std::max (oddLength, 1), 0.0);

    // Window index i holds the sample j = length - 1 - i steps old.
    for (int j = 0; j < evenLength; ++j)
        evenPhase[(size_t) (evenLength - 1 - j)] = taps[(size_t) (2 * j)];
    for (int j = 0; j < oddLength; ++j)
        oddPhase[(size_t) (oddLength - 1 - j)] = taps[(size_t) (2 * j + 1)];

    // Interpolation spreads one input over two outputs, which halves the level, so its taps are
    // doubled. With taps 0.25, 0.5, 0.25 the phases become 0.5, 0.5 and 1.0, and a steady 1 comes
    // out as 1 on both.
    evenPhaseUp = evenPhase;
    oddPhaseUp = oddPhase;
    for (auto& v : evenPhaseUp)
        v *= 2.0;
    for (auto& v : oddPhaseUp)
        v *= 2.0;
}

void HalfBandFilter::prepare (int channels)
{
    numChannels = std::max (channels, 0);
    const int even = std::max (evenLength, 1);
    const int odd = std::max (oddLength, 1);
    // Two directions, with twice the window length for each ring: 7 taps need 2 * (8 + 6) = 28
    // values per channel.
    const size_t perChannel = (size_t) (2 * (2 * even + 2 * odd));
    storage.assign (perChannel * (size_t) numChannels, 0.0);

    upEven.assign ((size_t) numChannels, {});
    upOdd.assign ((size_t) numChannels, {});
    downOddInputs.assign ((size_t) numChannels, {});
    downEvenInputs.assign ((size_t) numChannels, {});

    // The rings point into storage, so it must have its final size before they are set up and must
    // not be resized afterwards.
    double* p = storage.data();
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        // Both up phases read the same input history; the odd one reads its newest oddLength values.
        upEven[c] = { p, even, 0 };
        p += 2 * even;
        upOdd[c] = { p, odd, 0 };
        p += 2 * odd;
        downOddInputs[c] = { p, even, 0 };
        p += 2 * even;
        downEvenInputs[c] = { p, odd, 0 };
        p += 2 * odd;
    }
}

void HalfBandFilter::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0);
    for (auto* rings : { &upEven, &upOdd, &downOddInputs, &downEvenInputs })
        for (auto& r : *rings)
            r.position = 0;
}

void HalfBandFilter::interpolate (const double* const* input, int numSamples, double* const* output, int channels) noexcept
{
    // Channels beyond the prepared count are left unwritten.
    channels = std::min (channels, numChannels);
    if (taps.empty())
        return;

    for (int c = 0; c < channels; ++c)
    {
        auto& even = upEven[(size_t) c];
        auto& odd = upOdd[(size_t) c];
        const double* in = input[c];
        double* out = output[c];

        // Two outputs are written per input, so output needs room for 2 * numSamples and must not
        // overlap input: the first step would already overwrite in[1].
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = in[i];
            even.push (x);
            out[2 * i] = dot (evenPhaseUp.data(), even.window(), evenLength);
            if (oddLength > 0)
            {
                odd.push (x);
                out[2 * i + 1] = dot (oddPhaseUp.data(), odd.window(), oddLength);
            }
            else
            {
                // A single tap has no odd phase, which leaves these outputs at zero.
                out[2 * i + 1] = 0.0;
            }
        }
    }
}

void HalfBandFilter::decimate (const double* const* input, int numSamples, double* const* output, int channels) noexcept
{
    channels = std::min (channels, numChannels);
    if (taps.empty())
        return;

    // An odd last sample is dropped and doesn't enter the history, so a continuous stream needs
    // even block lengths.
    const int outSamples = numSamples / 2;
    for (int c = 0; c < channels; ++c)
    {
        // Output m = sum h[2j] y[2m + 1 - 2j] + sum h[2j + 1] y[2m - 2j].
        auto& oddInputs = downOddInputs[(size_t) c];
        auto& evenInputs = downEvenInputs[(size_t) c];
        const double* in = input[c];
        double* out = output[c];

        for (int m = 0; m < outSamples; ++m)
        {
            // Output m belongs to the later input of its pair, so the even taps meet the
            // odd-numbered inputs and the odd taps the even ones. With three taps, out[0] is h0 *
            // in[1] + h1 * in[0] + h2 times the last input of the previous block. Both inputs are
            // read before out[m] is written, so output may be the same buffer as input.
            evenInputs.push (in[2 * m]);
            oddInputs.push (in[2 * m + 1]);
            double y = dot (evenPhase.data(), oddInputs.window(), evenLength);
            if (oddLength > 0)
                y += dot (oddPhase.data(), evenInputs.window(), oddLength);
            out[m] = y;
        }
    }
}
