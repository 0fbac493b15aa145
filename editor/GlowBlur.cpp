#include "GlowLayer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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
// The window mean of one box pass: sum / span rounded down. Multiplying by the rounded-up
// reciprocal of 2^24 divides exactly while 255 x span^2 < 2^24, in 32 bits (so loops over many
// sums vectorise); wider spans take the reciprocal of 2^32, exact while 255 x span^2 < 2^32, and
// wider still divide.
struct BoxDivider
{
    explicit BoxDivider (int radius) noexcept
        : span ((std::uint32_t) (2 * radius + 1)),
          narrow (span < 256),
          reciprocal24 (((std::uint32_t)1 << 24) / span + 1),
          reciprocal32 ((std::uint64_t (1) << 32) / span + 1),
          exact (span < 4096)
    {
        // In 16 bits: (sum x m) >> (16 + s) with m the rounded-up reciprocal of 2^(16 + s), exact
        // while 255 x span^2 < 2^(16 + s), usable while m fits in 16 bits (spans up to about 128).
        if (span <= 257)
            for (int s = 0; s < 16; ++s)
                if (const auto limit = std::uint64_t (1) << (16 + s); 255u * span * span < limit)
                {
                    if (const auto m = limit / span + 1; m < 65536)
                    {
                        shift16 = s;
                        reciprocal16 = (std::uint16_t)m;
                    }
                    break;
                }
    }

    juce::uint8 operator() (std::uint32_t sum) const noexcept
    {
        if (narrow)
            return (juce::uint8) ((sum * reciprocal24) >> 24);
        return (juce::uint8) (exact ? (sum * reciprocal32) >> 32 : sum / span);
    }

    /** out[i] = the mean of sums[i], for count sums. */
    void divideAll (const std::uint32_t* sums, juce::uint8* out, int count) const noexcept
    {
        if (narrow)
        {
            const auto r = reciprocal24;
            for (int i = 0; i < count; ++i)
                out[i] = (juce::uint8) ((sums[i] * r) >> 24);
            return;
        }
        for (int i = 0; i < count; ++i)
            out[i] = (*this) (sums[i]);
    }

    std::uint32_t span;
    bool narrow;
    std::uint32_t reciprocal24;
    std::uint64_t reciprocal32;
    bool exact;
    int shift16 = -1; // -1 while the 16-bit form does not hold
    std::uint16_t reciprocal16 = 0;
};

#if defined(__SSE2__)
// The four-channel row pass with the four sums side by side in 16-bit lanes (a sum stays below
// 255 x span), divided by a high-half multiply: the running sum is sequential along the row, so
// the channels are what can go side by side.
void rowPass4Lanes (juce::uint8* row, const juce::uint8* in, int count, int radius, const BoxDivider& divide) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto reciprocal = _mm_set1_epi16 ((short)divide.reciprocal16);
    const auto shift = _mm_cvtsi32_si128 (divide.shift16);
    const auto load = [in, zero] (int i)
    {
        int bytes;
        std::memcpy (&bytes, in + i * 4, 4);
        return _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (bytes), zero);
    };

    auto sums = zero;
    for (int i = 0; i <= radius && i < count; ++i)
        sums = _mm_add_epi16 (sums, load (i));

    const auto emit = [&] (int x)
    {
        const auto means = _mm_srl_epi16 (_mm_mulhi_epu16 (sums, reciprocal), shift);
        const auto bytes = _mm_cvtsi128_si32 (_mm_packus_epi16 (means, means));
        std::memcpy (row + x * 4, &bytes, 4);
    };

    const auto addEnd = count - radius - 1, subtractStart = radius;
    int x = 0;
    for (; x < count && x < addEnd && x < subtractStart; ++x)
    {
        emit (x);
        sums = _mm_add_epi16 (sums, load (x + radius + 1));
    }
    for (; x < count && x < addEnd; ++x)
    {
        emit (x);
        sums = _mm_sub_epi16 (_mm_add_epi16 (sums, load (x + radius + 1)), load (x - radius));
    }
    for (; x < count && x < subtractStart; ++x)
        emit (x);
    for (; x < count; ++x)
    {
        emit (x);
        sums = _mm_sub_epi16 (sums, load (x - radius));
    }
}
#endif

// One running-sum pass along a row of count pixels of Channels bytes, in place; in is a copy of
// the row. The window is split into its ramp-in, full and ramp-out parts so the loop has no tests.
template <int Channels>
void rowPass (juce::uint8* row, const juce::uint8* in, int count, int radius, const BoxDivider& divide) noexcept
{
    std::uint32_t sums[Channels] = {};
    const auto pixel = [in] (int i, int c) { return (std::uint32_t)in[i * Channels + c]; };

    for (int i = 0; i <= radius && i < count; ++i)
        for (int c = 0; c < Channels; ++c)
            sums[c] += pixel (i, c);

    int x = 0;
    const auto emit = [&] (bool add, bool subtract)
    {
        for (int c = 0; c < Channels; ++c)
        {
            row[x * Channels + c] = divide (sums[c]);
            if (add)
                sums[c] += pixel (x + radius + 1, c);
            if (subtract)
                sums[c] -= pixel (x - radius, c);
        }
        ++x;
    };

    // Adding while x + radius + 1 < count, subtracting once x >= radius.
    const auto addEnd = count - radius - 1, subtractStart = radius;
    while (x < count && x < addEnd && x < subtractStart)
        emit (true, false);
    while (x < count && x < addEnd)
        emit (true, true);
    while (x < count && x < subtractStart)
        emit (false, false);
    while (x < count)
        emit (false, true);
}

void rowPass (juce::uint8* row, const juce::uint8* in, int count, int channels, int radius, const BoxDivider& divide) noexcept
{
#if defined(__SSE2__)
    if (channels == 4 && divide.shift16 >= 0)
        return rowPass4Lanes (row, in, count, radius, divide);
#endif
    switch (channels)
    {
        case 4:
            return rowPass<4> (row, in, count, radius, divide);
        case 3:
            return rowPass<3> (row, in, count, radius, divide);
        default:
            return rowPass<1> (row, in, count, radius, divide);
    }
}

// One running-sum pass down every column at once: a sum per byte of the row, moved one row at a
// time, so the image is read in rows rather than one strided column after another. It runs over
// rows [top, bottom) and the bytes [left, right) of each; what lies outside counts as zero.
void columnPass (juce::Image::BitmapData& data,
                 juce::Range<int> rows,
                 juce::Range<int> bytes,
                 int radius,
                 const BoxDivider& divide,
                 juce::uint8* copy,
                 std::uint32_t* sums) noexcept
{
    const auto height = rows.getLength();
    const auto count = bytes.getLength();
    const auto line = [&] (int y) { return data.getLinePointer (rows.getStart() + y) + bytes.getStart(); };
    for (int y = 0; y < height; ++y)
        std::memcpy (copy + (size_t)y * (size_t)count, line (y), (size_t)count);

    std::memset (sums, 0, sizeof (std::uint32_t) * (size_t)count);
    for (int y = 0; y <= radius && y < height; ++y)
    {
        const auto* in = copy + (size_t)y * (size_t)count;
        for (int b = 0; b < count; ++b)
            sums[b] += in[b];
    }

    for (int y = 0; y < height; ++y)
    {
        divide.divideAll (sums, line (y), count);

        if (y + radius + 1 < height)
        {
            const auto* in = copy + (size_t)(y + radius + 1) * (size_t)count;
            for (int b = 0; b < count; ++b)
                sums[b] += in[b];
        }
        if (y - radius >= 0)
        {
            const auto* in = copy + (size_t)(y - radius) * (size_t)count;
            for (int b = 0; b < count; ++b)
                sums[b] -= in[b];
        }
    }
}

// The columns and the rows holding any non-zero byte; both empty for an empty image.
std::pair<juce::Range<int>, juce::Range<int>> inkBounds (const juce::Image::BitmapData& data) noexcept
{
    const auto channels = data.pixelStride;
    auto left = data.width, right = 0, top = data.height, bottom = 0;
    const auto rowBytes = data.width * channels;
    for (int y = 0; y < data.height; ++y)
    {
        // From the left to the first non-zero byte, then from the right to the last one.
        const auto* row = data.getLinePointer (y);
        int first = 0;
        while (first < rowBytes && row[first] == 0)
            ++first;
        if (first == rowBytes)
            continue;
        int last = rowBytes - 1;
        while (row[last] == 0)
            --last;

        left = juce::jmin (left, first / channels);
        right = juce::jmax (right, last / channels + 1);
        top = juce::jmin (top, y);
        bottom = y + 1;
    }
    if (top >= bottom)
        return {};
    return {{left, right}, {top, bottom}};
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
    const auto rowBytes = width * channels;

    // One block: the column sums, then a copy of the image (which also serves the row passes).
    std::vector<std::uint32_t> scratch ((size_t)rowBytes + ((size_t)rowBytes * (size_t)height + 3) / 4);
    auto* sums = scratch.data();
    auto* copy = reinterpret_cast<juce::uint8*> (scratch.data() + rowBytes);

    // A window that reaches no ink leaves zero, so each pass runs only over the ink's bounds grown
    // by the radius along its axis (clamped to the image, whose edges stay zero-padded).
    auto [columns, rows] = inkBounds (data);
    if (columns.isEmpty())
        return;
    const auto grown = [] (juce::Range<int> range, int radius, int size)
    { return juce::Range<int> (juce::jmax (0, range.getStart() - radius), juce::jmin (size, range.getEnd() + radius)); };

    for (const auto boxWidth : glowBoxWidths (sigma))
    {
        const auto radius = (boxWidth - 1) / 2;
        if (radius < 1)
            continue;
        const BoxDivider divide (radius);

        if (width > 1)
        {
            columns = grown (columns, radius, width);
            const auto offset = (size_t)columns.getStart() * (size_t)channels;
            const auto bytes = (size_t)columns.getLength() * (size_t)channels;
            for (int y = rows.getStart(); y < rows.getEnd(); ++y)
            {
                auto* row = data.getLinePointer (y) + offset;
                std::memcpy (copy, row, bytes);
                rowPass (row, copy, columns.getLength(), channels, radius, divide);
            }
        }

        if (height > 1)
        {
            rows = grown (rows, radius, height);
            const juce::Range<int> bytes (columns.getStart() * channels, columns.getEnd() * channels);
            columnPass (data, rows, bytes, radius, divide, copy, sums);
        }
    }
}
