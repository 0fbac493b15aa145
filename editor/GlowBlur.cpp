#include "GlowLayer.h"

#include <cmath>
#include <cstdint>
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
// One running-sum box pass over count pixels of Channels bytes each, starting at first, stride
// bytes apart. Multiplying by the rounded-up reciprocal divides exactly while 255 x span^2 < 2^32.
template <int Channels> void boxPass (juce::uint8* first, int count, int stride, int radius, std::vector<juce::uint8>& scratch)
{
    scratch.resize ((size_t)count * Channels);
    auto* in = scratch.data();
    for (int i = 0; i < count; ++i)
        std::memcpy (in + (size_t)i * Channels, first + (size_t)i * (size_t)stride, Channels);

    const auto span = (std::uint32_t) (2 * radius + 1);
    const auto reciprocal = (std::uint64_t (1) << 32) / span + 1;
    const auto exact = span < 4096;
    std::uint32_t sums[Channels] = {};

    for (int i = 0; i <= radius && i < count; ++i)
        for (int c = 0; c < Channels; ++c)
            sums[c] += in[(size_t)i * Channels + (size_t)c];

    for (int x = 0; x < count; ++x)
    {
        auto* out = first + (size_t)x * (size_t)stride;
        for (int c = 0; c < Channels; ++c)
            out[c] = (juce::uint8) (exact ? (sums[c] * reciprocal) >> 32 : sums[c] / span);

        if (x + radius + 1 < count)
            for (int c = 0; c < Channels; ++c)
                sums[c] += in[(size_t)(x + radius + 1) * Channels + (size_t)c];
        if (x - radius >= 0)
            for (int c = 0; c < Channels; ++c)
                sums[c] -= in[(size_t)(x - radius) * Channels + (size_t)c];
    }
}

void boxPass (juce::uint8* first, int count, int stride, int channels, int radius, std::vector<juce::uint8>& scratch)
{
    switch (channels)
    {
        case 4:
            return boxPass<4> (first, count, stride, radius, scratch);
        case 3:
            return boxPass<3> (first, count, stride, radius, scratch);
        default:
            return boxPass<1> (first, count, stride, radius, scratch);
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
