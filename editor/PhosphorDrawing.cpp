/*
 * Draws a centre-zero slider and a rotary dial in theme colours. Both work out their pixel
 * geometry from the box they are given, paint the guide line or ring first and the value and
 * handle over it, and leave out parts that a small box has no room for.
 */
#include "PhosphorDrawing.h"

#include <cmath>

namespace phosphordrawing
{
void drawCentreZeroSlider (juce::Graphics& g, const PhosphorTheme& theme, int x, int y, int width, int height, float sliderPos)
{
    const float left = static_cast<float> (x);
    const float right = static_cast<float> (x + width);
    const float cy = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    const float cx = left + static_cast<float> (width) * 0.5f;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.setColour (theme.colour (0.3f));
    g.drawLine (left, cy, right, cy, 1.0f);

    // sliderPos is a pixel position on the same axis as x. With x = 10 and width = 100 the centre
    // is 60, so 85 draws the bar from 60 to 85; within half a pixel of the centre there is no bar.
    if (std::abs (sliderPos - cx) > 0.5f)
    {
        g.setColour (theme.colour (0.7f));
        g.drawLine (juce::jmin (sliderPos, cx), cy, juce::jmax (sliderPos, cx), cy, 1.5f);
    }

    g.setColour (theme.colour (0.4f));
    g.drawLine (cx, cy - 2.5f, cx, cy + 2.5f, 1.0f);

    // A height of 20 gives a stem of 18 and a block of 8; at 8 both are 6, and at 2 or less the
    // handle is left out.
    const float stemHeight = static_cast<float> (height) - 2.0f;
    const float blockHeight = juce::jmin (stemHeight, 8.0f);
    g.setColour (theme.colour (0.85f));
    if (stemHeight > 0.0f)
    {
        g.fillRect (juce::Rectangle<float> (sliderPos - 0.75f, cy - stemHeight * 0.5f, 1.5f, stemHeight));
        g.fillRect (juce::Rectangle<float> (sliderPos - 2.5f, cy - blockHeight * 0.5f, 5.0f, blockHeight));
    }
}

DialRadii dialRadii (int width, int height) noexcept
{
    // A 40 by 40 box gives 20 - 4 = 16 and min(2.4, 4) = 2.4. When the shorter side is 8 or less,
    // the first value is no longer positive.
    const float outer = static_cast<float> (juce::jmin (width, height)) * 0.5f;
    return {outer - 4.0f, juce::jmin (0.12f * outer, 4.0f)};
}

void drawDial (juce::Graphics& g,
               const PhosphorTheme& theme,
               int x,
               int y,
               int width,
               int height,
               float proportion,
               float startAngle,
               float endAngle)
{
    const auto radii = dialRadii (width, height);
    const float cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const float cy = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    const float angle = startAngle + proportion * (endAngle - startAngle);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (radii.ring > 0.0f)
    {
        const float r = radii.ring;
        g.setColour (theme.colour (0.18f));
        g.drawEllipse (cx - r, cy - r, r * 2.0f, r * 2.0f, 2.0f);

        const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Path track;
        track.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
        g.setColour (theme.colour (0.3f));
        g.strokePath (track, arcStroke);

        juce::Path value;
        value.addCentredArc (cx, cy, r, r, 0.0f, startAngle, angle, true);
        g.setColour (theme.colour (0.7f));
        g.strokePath (value, arcStroke);

        g.setColour (theme.colour (0.85f));
        // Angles run clockwise from twelve o'clock, hence sin for x and minus cos for y: angle 0
        // points straight up.
        g.drawLine (cx, cy, cx + std::sin (angle) * r, cy - std::cos (angle) * r, 2.0f);
    }

    const float d = radii.dot;
    if (d > 0.0f)
    {
        g.setColour (theme.colour (0.85f));
        g.fillEllipse (cx - d, cy - d, d * 2.0f, d * 2.0f);
    }
}
} // namespace phosphordrawing
