/*
 * Paints a filled circle with its glow, using a hash of everything that shapes the dot as the key
 * for the glow layer. drawGlowDot computes that key and hands it to drawGlow together with a
 * lambda that paints the plain circle.
 */
#include "GlowDot.h"

#include <cstring>

namespace
{
std::uint64_t floatBits (float value) noexcept
{
    // Copying the bytes reads the bit pattern without breaking aliasing rules; the upper 32 bits
    // of the result stay zero.
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

std::int64_t glowDotKey (juce::Point<float> centre, float radius, juce::Colour colour, int strength, float pixelScale) noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Each input is folded in as one whole 64-bit word, so the order of this list is part of the
    // key.
    for (const auto word : {floatBits (centre.x),
                            floatBits (centre.y),
                            floatBits (radius),
                            (std::uint64_t)colour.getARGB(),
                            (std::uint64_t) (std::int64_t)strength,
                            floatBits (pixelScale)})
        hash = (hash ^ word) * 0x100000001b3ull;

    return (std::int64_t)hash;
}

void drawGlowDot (juce::Graphics& g, GlowLayer& layer, juce::Point<float> centre, float radius, juce::Colour colour, int strength)
{
    const juce::Rectangle<float> bounds (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    const auto key = glowDotKey (centre, radius, colour, strength, g.getInternalContext().getPhysicalPixelScaleFactor());

    drawGlow (g,
              layer,
              key,
              bounds,
              strength,
              [bounds, colour] (juce::Graphics& dg)
              {
                  dg.setColour (colour);
                  dg.fillEllipse (bounds);
              });
}
