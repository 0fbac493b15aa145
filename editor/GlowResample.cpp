#include "GlowLayer.h"

#include <cstdint>
#include <utility>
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

void resampleGlowImage (const juce::Image& source,
                        juce::Image& target,
                        juce::AffineTransform transform,
                        juce::Rectangle<int> region)
{
    if (! source.isValid() || ! target.isValid())
        return;

    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (target, juce::Image::BitmapData::writeOnly);
    jassert (in.pixelFormat == juce::Image::ARGB && out.pixelFormat == juce::Image::ARGB);
    const auto width = out.width, height = out.height;
    const auto inverse = transform.inverted();
    // Only the target pixels inside region are written; each is computed as in a whole pass.
    region = region.isEmpty() ? juce::Rectangle<int> (width, height) : region.getIntersection ({width, height});
    if (region.isEmpty())
        return;
    const auto firstColumn = (size_t) region.getX(), endColumn = (size_t) region.getRight();

    // Pixel centres through the inverse, as the renderer maps a row: its edge table for the image's
    // outline hands over the first and the last pixel of a row one by one and the middle as a run.
    const auto hiResX = [&inverse] (float x)
    {
        auto y = 0.5f;
        inverse.transformPoint (x, y);
        return (int) (x * 256.0f);
    };
    // One block for the column taps (index and weight per column) and two rows of blended values.
    const auto rowValues = (size_t) width * 4;
    std::vector<std::uint32_t> scratch ((size_t) width * 2 + rowValues * 2);
    const auto setColumn = [&scratch] (size_t x, Tap tap)
    {
        scratch[2 * x] = (std::uint32_t) tap.index;
        scratch[2 * x + 1] = tap.weight;
    };
    for (const auto x : {0, width - 1})
        setColumn ((size_t) x, tapAt (hiResX ((float) x + 0.5f) - 128, in.width));
    if (width > 2)
    {
        Bresenham run (hiResX (1.5f), hiResX (1.5f + (float) (width - 2)), width - 2, -128);
        for (size_t x = 1; x + 1 < (size_t) width; ++x)
            setColumn (x, tapAt (run.next(), in.width));
    }

    // The bilinear filter is separable without rounding in between: each source row is blended
    // across (two pixels, weights summing to 256) once, then each target row blends two of those
    // rows and rounds once, as the renderer's four-pixel average rounds.
    std::uint32_t* rows[2] = {scratch.data() + (size_t) width * 2, scratch.data() + (size_t) width * 2 + rowValues};
    int rowHeld[2] = {-1, -1};

    // The blended-across values of a source row, kept for the next target row; keep is the row
    // that must stay.
    const auto acrossRow = [&] (int sourceRow, const std::uint32_t* keep) -> const std::uint32_t*
    {
        for (int k = 0; k < 2; ++k)
            if (rowHeld[k] == sourceRow)
                return rows[k];

        const auto k = rows[0] == keep ? 1 : (rows[1] == keep ? 0 : (rowHeld[0] < rowHeld[1] ? 0 : 1));
        const auto* line = in.getLinePointer (sourceRow);
        auto* values = rows[k];
        for (size_t x = firstColumn; x < endColumn; ++x)
        {
            const auto weight = scratch[2 * x + 1];
            const auto* left = line + (size_t) scratch[2 * x] * 4;
            const auto* right = left + (weight != 0 ? 4 : 0);
            for (size_t c = 0; c < 4; ++c)
                values[x * 4 + c] = left[c] * (256 - weight) + right[c] * weight;
        }
        rowHeld[k] = sourceRow;
        return values;
    };

    // The image's outline, in 1/256 of a pixel: the first and the last column and row are only
    // partly covered where the outline falls inside them, and are faded by that coverage.
    const auto edge = [] (float from, float size)
    {
        const auto first = 256 - juce::roundToInt (from * 256.0f);
        const auto last = juce::roundToInt ((from + size) * 256.0f) & 255;
        return std::pair<int, int> (juce::jlimit (0, 256, first), last == 0 ? 256 : last);
    };
    const auto columnEdge = edge (transform.getTranslationX(), transform.mat00 * (float) in.width);
    const auto rowEdge = edge (transform.getTranslationY(), transform.mat11 * (float) in.height);
    const auto fade = [] (juce::uint8* pixel, int coverage)
    {
        if (coverage >= 255)
            return;
        for (int c = 0; c < 4; ++c)
            pixel[c] = (juce::uint8) ((pixel[c] * coverage) >> 8);
    };

    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        auto rx = 0.5f, ry = (float) y + 0.5f;
        inverse.transformPoint (rx, ry);
        const auto row = tapAt ((int) (ry * 256.0f) - 128, in.height);

        const auto* upper = acrossRow (row.index, nullptr);
        const auto* lower = row.weight != 0 ? acrossRow (row.index + 1, upper) : upper;
        const auto lowerWeight = row.weight, upperWeight = 256 - row.weight;
        auto* dest = out.getLinePointer (y);
        for (size_t b = firstColumn * 4; b < endColumn * 4; ++b)
            dest[b] = (juce::uint8) ((upper[b] * upperWeight + lower[b] * lowerWeight + 32768) >> 16);

        const auto rowCoverage = y == 0 ? rowEdge.first : (y == height - 1 ? rowEdge.second : 256);
        if (firstColumn == 0)
            fade (dest, columnEdge.first * rowCoverage / 256);
        if (width > 1 && endColumn == (size_t) width)
            fade (dest + (size_t) (width - 1) * 4, columnEdge.second * rowCoverage / 256);
        if (rowCoverage < 255)
            for (auto x = juce::jmax ((size_t) 1, firstColumn); x < juce::jmin ((size_t) width - 1, endColumn); ++x)
                fade (dest + x * 4, rowCoverage);
    }
}
