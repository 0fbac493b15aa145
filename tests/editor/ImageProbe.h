/*
 * Draws through a callback into an off-screen image and judges the result pixel by pixel, so no
 * window is needed. render makes the image, and the other functions read it.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Small helpers for the drawing tests: paint into a transparent ARGB image and read it back.
namespace imageprobe
{
inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Clips the area to the image first, so parts outside add nothing: a 10 by 10 area at (-5, 0) in a
// 20 by 20 image visits 5 by 10, or 50, pixels.
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& match)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (match (image.getPixelAt (x, y)))
                ++count;
    return count;
}

// Alpha must match too, so a half-covered edge pixel does not count.
inline int countExactly (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return countPixels (image, area, [colour] (juce::Colour c) { return c.getARGB() == colour.getARGB(); });
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

// Blank means one uniform colour, not transparent: a fully red image counts as blank too.
inline bool isBlank (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0).getARGB();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != first)
                return false;
    return true;
}
} // namespace imageprobe
