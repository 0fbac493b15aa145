#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

// Where a knob of size w x h puts its dial, its value label and its name band.
namespace knoblayout
{
inline juce::Rectangle<int> sliderBounds (int w, int h)
{
    const auto c = (int)std::lround (0.35 * h);
    const auto a = std::min (h, h - c);
    const auto s = std::min (a, w);
    return {(w - s) / 2, (a - s) / 2, s, s};
}

inline juce::Rectangle<int> labelBounds (int w, int h)
{
    const auto c = (int)std::lround (0.35 * h);
    return {w / 2 - 65, h - c / 4 - 20, 130, 40};
}

/** The band under the dial that holds the name (and the icon, a square of the band's height). */
inline juce::Rectangle<int> nameBand (int w, int h)
{
    const auto c = (int)std::lround (0.3 * h);
    const auto top = h - std::min (h, c);
    const auto height = std::min ({h, c, c / 2});
    return {0, top, w, height};
}

/** The icon square, 4 px left of a name of width nameWidth, the pair centred in the band. */
inline juce::Rectangle<float> iconSquare (juce::Rectangle<int> band, float nameWidth)
{
    const auto b = (float)band.getHeight();
    const auto x0 = ((float)band.getWidth() - (b + 4.0f + nameWidth)) / 2.0f;
    return {x0, (float)band.getY(), b, b};
}

/** The name's rectangle beside the icon square. */
inline juce::Rectangle<float> nameBesideIcon (juce::Rectangle<float> icon, float nameWidth)
{
    return {std::round (icon.getX() + icon.getWidth() + 4.0f), icon.getY(), std::ceil (nameWidth), icon.getHeight()};
}
} // namespace knoblayout
