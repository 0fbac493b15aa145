/*
 * Measures loudness independently of the plug-in and recognises numbers on screen by redrawing
 * them. Audio passes through two K-weighting filters per channel into 100 ms energy sums, and the
 * last 30 of these give the LUFS value. For the screen, each candidate value is painted off-screen
 * and compared with the grabbed pixels, and the two nearest are kept so that a caller can judge
 * how clear the match is.
 */
#include "HostReadoutSupport.h"

#include <cmath>
#include <limits>

namespace readoutcheck
{
Biquad kWeightingShelf (double sampleRate)
{
    // The head's acoustic effect: a second-order shelf of about +4 dB above 1.7 kHz.
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    // The tangent pre-warps the corner, so the bilinear transform puts it at f0 for each sample
    // rate; dividing by a0 below normalises the feedback to a leading 1.
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
    const double vh = std::pow (10.0, gainDb / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    f.b0 = (vh + vb * k / q + k * k) / a0;
    f.b1 = 2.0 * (k * k - vh) / a0;
    f.b2 = (vh - vb * k / q + k * k) / a0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    return f;
}

Biquad kWeightingHighPass (double sampleRate)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    // The numerator 1, -2, 1 is a double zero at DC and stays undivided by a0, as in the published
    // coefficients.
    f.b0 = 1.0;
    f.b1 = -2.0;
    f.b2 = 1.0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    return f;
}

// At 48 kHz a step is 4800 samples. Each channel gets its own pair of filters because a biquad
// carries its history.
ShortTermLoudness::ShortTermLoudness (double sampleRate) : stepLength (juce::roundToInt (sampleRate / 10.0))
{
    for (auto& channel : filters)
        channel = {kWeightingShelf (sampleRate), kWeightingHighPass (sampleRate)};
}

void ShortTermLoudness::process (const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = filters[0][1].process (filters[0][0].process ((double) left[i]));
        const double r = filters[1][1].process (filters[1][0].process ((double) right[i]));
        stepSum += l * l + r * r; // both channels weigh 1
        if (++inStep == stepLength)
        {
            // The slots form a ring: with 30 steps done, the next one lands in slot 0 and replaces
            // the oldest.
            steps[(size_t) (stepsDone % (int) steps.size())] = stepSum;
            ++stepsDone;
            stepSum = 0.0;
            inStep = 0;
        }
    }
}

double ShortTermLoudness::lufs() const noexcept
{
    if (stepsDone < (int) steps.size())
        return -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (auto s : steps)
        sum += s;
    // Each step already holds the sum of both channels, so the divisor counts sample frames: 30 *
    // 4800 = 144000 at 48 kHz.
    const double meanSquare = sum / ((double) steps.size() * (double) stepLength);
    // The offset cancels the weighting's gain near 1 kHz. Complete silence gives log10 (0), hence
    // -inf.
    return -0.691 + 10.0 * std::log10 (meanSquare);
}

std::vector<std::uint32_t> pixelsOf (const juce::Image& image, juce::Rectangle<int> area)
{
    std::vector<std::uint32_t> pixels;
    pixels.reserve ((size_t) (area.getWidth() * area.getHeight()));
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            pixels.push_back (image.getPixelAt (x, y).getARGB() & 0xffffffu);
    return pixels;
}

double distance (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // Different sizes count as infinitely far apart, which identify can never take as a match.
    if (a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs ((int) ((a[i] >> shift) & 0xffu) - (int) ((b[i] >> shift) & 0xffu));
    return sum;
}

Match identify (const std::vector<std::uint32_t>& seen,
                juce::Component& component,
                juce::Colour background,
                juce::Rectangle<int> area,
                const std::vector<float>& candidates,
                const std::function<void (float)>& show)
{
    Match match;
    juce::Image image (juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    for (auto value : candidates)
    {
        show (value);
        {
            // The graphics context must end before the pixels are read, so that pending drawing
            // has reached the image.
            juce::Graphics g (image);
            g.fillAll (background);
            component.paintEntireComponent (g, true);
        }
        const double d = distance (seen, pixelsOf (image, area));
        // The old best becomes the runner-up. On a tie the earlier candidate stays best, and the
        // later one can only become second.
        if (d < match.bestDistance)
        {
            match.second = match.best;
            match.secondDistance = match.bestDistance;
            match.best = value;
            match.bestDistance = d;
        }
        else if (d < match.secondDistance)
        {
            match.second = value;
            match.secondDistance = d;
        }
    }
    return match;
}

std::vector<float> oneDecimalCandidates (float low, float high)
{
    std::vector<float> values;
    // Counting whole tenths avoids accumulated rounding: -40 to 3 runs from -400 to 30, which
    // gives 431 values.
    for (int tenth = juce::roundToInt (low * 10.0f); tenth <= juce::roundToInt (high * 10.0f); ++tenth)
        values.push_back ((float) tenth / 10.0f);
    return values;
}
} // namespace readoutcheck
