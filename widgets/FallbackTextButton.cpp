/*
 * Paints a framed button whose label can mix the theme font with the fallback face. The colour
 * left set by the lit or unlit branch is the one the text is drawn with.
 */
#include "FallbackTextButton.h"

#include "FallbackText.h"

FallbackTextButton::FallbackTextButton (PhosphorTheme& t, const juce::String& buttonText)
    : PhosphorTextButton (t, buttonText), theme (t)
{
}

void FallbackTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> frame (
        1.0f, 1.0f, static_cast<float> (juce::jmax (getWidth() - 2, 0)), static_cast<float> (juce::jmax (getHeight() - 2, 0)));
    // A press flips the look, so an unselected button is painted filled while it is held down.
    const bool lit = getToggleState() != down;

    if (lit)
    {
        g.setColour (theme.colour (0.85f));
        if (! frame.isEmpty())
        {
            g.fillRect (frame);
            g.drawRect (frame, 1.0f);
        }
        g.setColour (theme.backgroundColour());
    }
    else
    {
        g.setColour (theme.colour (highlighted ? 0.7f : 0.18f));
        // Very small buttons give an empty frame, since its size is clamped at zero; then no
        // outline is drawn.
        if (! frame.isEmpty())
            g.drawRect (frame, 1.0f);
        g.setColour (theme.colour (! isEnabled() ? 0.18f : (highlighted ? 0.7f : 0.3f)));
    }

    g.setFont (theme.font (textSize()));
    fallbacktext::drawText (g, getButtonText(), frame, juce::Justification::centred);
}
