/*
 * Builds a star path and fills it over a button in place of its text, in the colour for the toggle
 * state.
 */
#include "browser/GlyphFitLAF.h"

juce::Path makeStarPath (float w, float h)
{
    const float cx = w * 0.5f, cy = h * 0.5f;
    const float outer = juce::jmin (w, h) * 0.36f;
    const float inner = outer * 0.42f;

    juce::Path star;
    for (int i = 0; i < 10; ++i)
    {
        // Points lie 36 degrees apart from -90 degrees, which is straight up since y grows
        // downward. Point 5 lands at +90 on the inner radius, the notch at the bottom.
        const double angle = ((double)i / 5.0 - 0.5) * juce::MathConstants<double>::pi;
        const float radius = (i % 2 == 0) ? outer : inner;
        const juce::Point<float> p (cx + radius * (float)std::cos (angle), cy + radius * (float)std::sin (angle));
        if (i == 0)
            star.startNewSubPath (p);
        else
            star.lineTo (p);
    }
    star.closeSubPath();
    return star;
}

void GlyphFitLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (g.getClipBounds().isEmpty())
        return;

    g.setColour (
        button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.fillPath (makeStarPath ((float)button.getWidth(), (float)button.getHeight()));
}
