#include "GlowLayer.h"

#include <cstdint>
#include <vector>

namespace
{
// JUCE's span interpolator: the fixed-point (1/256 px) source positions of count pixel centres
// from first to last, the error spread the way its renderer spreads it.
struct Bresenham
{
    Bresenham (int first, int last, int count, int offset) noexcept : numSteps (count)
    {
        step = (last - first) / numSteps;
        remainder = modulo = (last - first) % numSteps;
        n = first + offset;
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }
        modulo -= numSteps;
    }

    int next() noexcept
    {
        const auto value = n;
        modulo += remainder;
        n += step;
        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }
        return value;
    }

    int n, numSteps, step, modulo, remainder;
};

// One axis of the resampling: for each target pixel the first source pixel and the weight of
// the second (0..256); an edge pixel takes its clamped neighbour at full weight.
struct Tap
{
    int index;
    std::uint32_t weight;
};

Tap tapAt (int hiRes, int sourceSize) noexcept
{
    const auto index = hiRes >> 8;
    if (index >= 0 && index < sourceSize - 1)
        return {index, (std::uint32_t) (hiRes & 255)};
    return {juce::jlimit (0, sourceSize - 1, index), 0};
}

} // namespace

void resampleGlowImage (const juce::Image& source, juce::Image& target, juce::AffineTransform transform)
{
    if (! source.isValid() || ! target.isValid())
        return;

    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (target, juce::Image::BitmapData::writeOnly);
    jassert (in.pixelFormat == juce::Image::ARGB && out.pixelFormat == juce::Image::ARGB);
    const auto width = out.width, height = out.height;
    const auto inverse = transform.inverted();

    // Pixel centres through the inverse, as the renderer maps a row: its edge table for the image's
    // outline hands over the first and the last pixel of a row one by one and the middle as a run.
    const auto hiResX = [&inverse] (float x)
    {
        auto y = 0.5f;
        inverse.transformPoint (x, y);
        return (int)(x * 256.0f);
    };
    std::vector<Tap> columns ((size_t)width);
    for (const auto x : {0, width - 1})
        columns[(size_t)x] = tapAt (hiResX ((float)x + 0.5f) - 128, in.width);
    if (width > 2)
    {
        Bresenham run (hiResX (1.5f), hiResX (1.5f + (float)(width - 2)), width - 2, -128);
        for (size_t x = 1; x + 1 < columns.size(); ++x)
            columns[x] = tapAt (run.next(), in.width);
    }

    // The bilinear filter is separable without rounding in between: each target row first blends
    // two source rows (weights summing to 256), then two of those sums (rounded once, as the
    // renderer's four-pixel average rounds).
    std::vector<std::uint32_t> blended ((size_t)in.width * 4);
    for (int y = 0; y < height; ++y)
    {
        auto rx = 0.5f, ry = (float)y + 0.5f;
        inverse.transformPoint (rx, ry);
        const auto row = tapAt ((int) (ry * 256.0f) - 128, in.height);

        const auto* upper = in.getLinePointer (row.index);
        const auto* lower = in.getLinePointer (juce::jmin (row.index + 1, in.height - 1));
        const auto lowerWeight = row.weight, upperWeight = 256 - row.weight;
        for (size_t b = 0; b < blended.size(); ++b)
            blended[b] = upper[b] * upperWeight + lower[b] * lowerWeight;

        auto* dest = out.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            const auto& tap = columns[(size_t)x];
            const auto* left = blended.data() + (size_t)tap.index * 4;
            const auto* right = left + (tap.weight != 0 ? 4 : 0);
            for (int c = 0; c < 4; ++c)
                dest[x * 4 + c] = (juce::uint8) ((left[c] * (256 - tap.weight) + right[c] * tap.weight + 32768) >> 16);
        }
    }
}
