/*
 * Draws a rotary slider from a layout 56 units wide, scaled by k and centred as a square in the
 * given bounds. The slider's position becomes a value, and angleDegrees turns that into the one
 * angle shared by the arc and the pointer. The slider's own start and end angles are ignored.
 * Later shapes paint over earlier ones, so the order of the drawing calls matters.
 */
#include "TrimKnobLookAndFeel.h"

#include <cmath>

TrimKnobLookAndFeel::Palette TrimKnobLookAndFeel::paletteFor (PhosphorThemeType type) noexcept
{
    if (type == PhosphorThemeType::green)
        return {0x4C3AB03Au, 0xD93AB03Au, 0xBF2A9A2Au, 0x4C4CC04Cu, 0xCCA8F0A8u, 0xFFA8F0A8u, 0xE6A8F0A8u};
    return {0x4CC49020u, 0xD9C49020u, 0xBFA87618u, 0x4CD4951Cu, 0xCCFFD181u, 0xFFFFD181u, 0xE6FFD181u};
}

// Scales each side of zero by its own end, so zero stays at the top in an uneven range: in
// -30..10, 5 gives 67.5 and -15 gives -67.5. A side with no extent gives 0 instead of dividing by
// zero, as does a value that isn't finite.
float TrimKnobLookAndFeel::angleDegrees (double value, double minimum, double maximum) noexcept
{
    if (! std::isfinite (value))
        return 0.0f;
    if (value >= 0.0)
        return maximum > 0.0 ? (float)(value / maximum * 135.0) : 0.0f;
    return minimum < 0.0 ? (float)(value / std::abs (minimum) * 135.0) : 0.0f;
}

void TrimKnobLookAndFeel::drawRotarySlider (
    juce::Graphics& g, int x, int y, int width, int height, float position, float, float, juce::Slider& slider)
{
    const auto palette = paletteFor (theme.getType());
    const auto side = (float)juce::jmin (width, height);
    const auto left = (float)x + ((float)width - side) / 2.0f;
    const auto top = (float)y + ((float)height - side) / 2.0f;
    const auto k = side / 56.0f;

    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    // Takes position as a linear share of the range: 0.75 of -30..10 is 0, straight up.
    const auto value = minimum + (maximum - minimum) * (double)position;
    const auto degrees = angleDegrees (value, minimum, maximum);
    const auto theta = juce::degreesToRadians (degrees);

    const auto circle = [] (float cx, float cy, float r) { return juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r); };

    const auto centre = juce::Point<float> (left + 28.0f * k, top + 28.0f * k);
    g.setColour (juce::Colour (palette.outerWide));
    // The lower limits on line widths here and below keep strokes visible when k is small.
    g.drawEllipse (circle (centre.x, centre.y, 23.0f * k), juce::jmax (2.5f * k, 1.0f));
    g.setColour (juce::Colour (palette.outerThin));
    g.drawEllipse (circle (centre.x, centre.y, 23.0f * k), juce::jmax (k, 0.8f));

    g.setColour (juce::Colour (palette.innerRing));
    g.drawEllipse (circle (left + 28.7f * k, top + 28.7f * k, 19.5f * k), juce::jmax (0.8f * k, 0.7f));

    if (std::abs (degrees) > 0.5f)
    {
        juce::Path arc;
        // Centre and radius lie midway between the two rings: 28.35 between 28 and 28.7, 21.25
        // between 23 and 19.5.
        arc.addCentredArc (left + 28.35f * k, top + 28.35f * k, 21.25f * k, 21.25f * k, 0.0f, 0.0f, theta, true);
        const auto stroke = [&] (juce::uint32 colour, float thickness)
        {
            g.setColour (juce::Colour (colour));
            g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        stroke (palette.arcGlow, juce::jmax (4.5f * k, 1.5f));
        stroke (palette.arcCore, juce::jmax (2.0f * k, 1.0f));
    }

    g.setColour (juce::Colour (palette.tick));
    g.drawLine (left + 28.0f * k, top + 3.5f * k, left + 28.0f * k, top + 7.0f * k, juce::jmax (1.4f * k, 1.0f));

    juce::Path pointer;
    pointer.startNewSubPath (centre);
    // The tip is measured from the inner ring's centre, so it lands on that ring although the line
    // starts at the outer one's. Cosine is subtracted because y grows downwards.
    pointer.lineTo (left + 28.7f * k + 19.5f * k * std::sin (theta), top + 28.7f * k - 19.5f * k * std::cos (theta));
    g.strokePath (
        pointer, juce::PathStrokeType (juce::jmax (1.5f * k, 1.0f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto d = juce::jmax (1.6f * k, 0.8f);
    g.setColour (juce::Colour (palette.dot));
    g.fillEllipse (circle (centre.x, centre.y, d));
}
