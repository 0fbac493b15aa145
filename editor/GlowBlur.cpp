#include "GlowLayer.h"

#include <cmath>
#include <cstring>
#include <vector>

std::array<int, 3> glowBoxWidths (float sigma) noexcept
{
    const auto variance12 = 12.0 * (double)sigma * (double)sigma;
    const auto ideal = std::sqrt (variance12 / 3.0 + 1.0);
    auto lower = (int)std::floor (ideal);
    if (lower % 2 == 0)
        --lower;

    const auto wl = (double)lower;
    const auto smallerPasses = (int)std::round ((variance12 - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0));

    std::array<int, 3> widths{};
    for (int k = 0; k < 3; ++k)
        widths[(size_t)k] = k < smallerPasses ? lower : lower + 2;
    return widths;
}

namespace
{
// One running-sum box pass over count pixels of channels bytes each, starting at first, stride bytes apart.
void boxPass (juce::uint8* first, int count, int stride, int channels, int radius, std::vector<juce::uint8>& scratch)
{
    const auto bytes = (size_t)channels;
    scratch.resize ((size_t)count * bytes);
    for (int i = 0; i < count; ++i)
        std::memcpy (scratch.data() + (size_t)i * bytes, first + (size_t)i * (size_t)stride, bytes);

    const auto span = (unsigned)(2 * radius + 1);

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto at = [&] (int i) { return (unsigned)scratch[(size_t)i * bytes + (size_t)channel]; };

        unsigned sum = 0;
        for (int i = 0; i <= radius && i < count; ++i)
            sum += at (i);

        for (int x = 0; x < count; ++x)
        {
            first[(size_t)x * (size_t)stride + (size_t)channel] = (juce::uint8) (sum / span);
            if (x + radius + 1 < count)
                sum += at (x + radius + 1);
            if (x - radius >= 0)
                sum -= at (x - radius);
        }
    }
}
} // namespace

void boxBlurGlow (juce::Image& image, float sigma)
{
    if (! (sigma >= 0.5f) || ! image.isValid())
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const auto width = data.width;
    const auto height = data.height;
    const auto channels = data.pixelStride;
    std::vector<juce::uint8> scratch;

    for (const auto boxWidth : glowBoxWidths (sigma))
    {
        const auto radius = (boxWidth - 1) / 2;
        if (radius < 1)
            continue;

        if (width > 1)
            for (int y = 0; y < height; ++y)
                boxPass (data.getLinePointer (y), width, data.pixelStride, channels, radius, scratch);

        if (height > 1)
            for (int x = 0; x < width; ++x)
                boxPass (data.getPixelPointer (x, 0), height, data.lineStride, channels, radius, scratch);
    }
}
