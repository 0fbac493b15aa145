/*
 * Paints a rounded button face with its outline and focus ring, and offers it as a button
 * background. The override resolves the face from the button's buttonColourId and the ring from
 * its textColourOffId, so colours are set on the button, while the form is fixed at construction.
 */
#include "browser/EdgeButtonLAF.h"

void drawEdgeButton (juce::Graphics& g,
                     juce::Rectangle<float> bounds,
                     juce::Colour face,
                     juce::Colour ring,
                     bool filled,
                     bool highlighted,
                     bool down,
                     bool focused)
{
    constexpr float corner = 3.0f;
    // The half pixel inset keeps the stroke inside the bounds: a width of 40 spans 0.5 to 39.5.
    const juce::Rectangle<float> r (bounds.getX() + 0.5f,
                                    bounds.getY() + 0.5f,
                                    juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                    juce::jmax (0.0f, bounds.getHeight() - 1.0f));

    if (filled)
    {
        g.setColour (down ? face.darker (0.25f) : highlighted ? face.brighter (0.12f) : face);
        g.fillRoundedRectangle (r, corner);
    }
    else if (down || highlighted)
    {
        // The outlined form has no fill at rest, a quarter-strength one under the pointer and the
        // full face when pressed.
        g.setColour (down ? face : face.withAlpha ((juce::uint8)0x40));
        g.fillRoundedRectangle (r, corner);
    }

    g.setColour (face);
    g.drawRoundedRectangle (r, corner, down ? 1.6f : 1.2f);

    if (focused)
    {
        // Height 24 gives an inset of 3; height 12 would give 1.5 and is raised to 2.
        const float k = juce::jmax (0.125f * r.getHeight(), 2.0f);
        const juce::Rectangle<float> inner (
            r.getX() + k, r.getY() + k, juce::jmax (0.0f, r.getWidth() - 2.0f * k), juce::jmax (0.0f, r.getHeight() - 2.0f * k));
        g.setColour (ring);
        g.drawRoundedRectangle (inner, 2.0f, juce::jmax (0.0625f * r.getHeight(), 1.0f));
    }
}

void EdgeButtonLookAndFeel::drawButtonBackground (
    juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    drawEdgeButton (g,
                    button.getLocalBounds().toFloat(),
                    button.findColour (juce::TextButton::buttonColourId),
                    button.findColour (juce::TextButton::textColourOffId),
                    filled,
                    highlighted,
                    down,
                    button.hasKeyboardFocus (false));
}
