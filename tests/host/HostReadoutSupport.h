#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// What the readout test compares the editor's screen against: a plain short-term loudness meter
// and the search for the number a widget row shows.
namespace readoutcheck
{
/** One biquad in direct form I, run in double precision. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** The K-weighting's high shelf and high pass, designed for a sample rate from their analogue prototypes. */
Biquad kWeightingShelf (double sampleRate);
Biquad kWeightingHighPass (double sampleRate);

/** Short-term loudness of a stereo signal: K-weighted mean square over the last 3 s, in 100 ms steps. */
class ShortTermLoudness
{
public:
    explicit ShortTermLoudness (double sampleRate);

    void process (const float* left, const float* right, int numSamples) noexcept;

    /** LUFS over the last 30 finished steps; -inf until 3 s have passed. */
    double lufs() const noexcept;

private:
    std::array<std::array<Biquad, 2>, 2> filters; // [channel][stage]
    int stepLength;
    int inStep = 0;
    double stepSum = 0.0;
    std::array<double, 30> steps{};
    int stepsDone = 0;
};

/** RGB pixels of a rectangle of an image, row by row, in the screen grab's layout. */
std::vector<std::uint32_t> pixelsOf (const juce::Image& image, juce::Rectangle<int> area);

/** Sum over pixels of the absolute differences of the three colour channels. */
double distance (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

struct Match
{
    float best = 0.0f, second = 0.0f;
    double bestDistance = 1.0e300, secondDistance = 1.0e300;
};

/** Paints component once per candidate value (set by show) and finds the values whose pixels in
    area are closest to seen; the component is painted on background, at its own bounds. */
Match identify (const std::vector<std::uint32_t>& seen,
                juce::Component& component,
                juce::Colour background,
                juce::Rectangle<int> area,
                const std::vector<float>& candidates,
                const std::function<void (float)>& show);

/** Every tenth from low to high, the values a one-decimal display can show. */
std::vector<float> oneDecimalCandidates (float low, float high);
} // namespace readoutcheck
