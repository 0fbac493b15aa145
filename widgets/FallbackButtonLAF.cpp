/*
 * Draws the text of box-style buttons with per-character font fallback when the theme font lacks
 * one of the characters, and leaves all other button text to the base class.
 */
#include "FallbackButtonLAF.h"

#include "FallbackText.h"

FallbackButtonLAF::FallbackButtonLAF (int lookStyle, PhosphorTheme& t) : LAFs::ButtonLAF (lookStyle, &t), theme (t) {}

void FallbackButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto font = theme.font (static_cast<float> (button.getHeight()) * 0.4545f);
    if (getStyle() != box || ! fallbacktext::needsFallback (font, button.getButtonText()))
    {
        LAFs::ButtonLAF::drawButtonText (g, button, highlighted, down);
        return;
    }

    // As the base box look: centred in the frame, background-coloured while lit.
    const juce::Rectangle<float> area (1.0f,
                                       1.0f,
                                       static_cast<float> (juce::jmax (button.getWidth() - 2, 0)),
                                       static_cast<float> (juce::jmax (button.getHeight() - 2, 0)));
    // Holding the button inverts its look: an unselected button lights up while pressed, and a
    // selected one goes dark until the mouse is released.
    const auto lit = button.getToggleState() != down;
    g.setFont (font);
    g.setColour (lit ? theme.backgroundColour() : theme.colour (highlighted ? 0.7f : 0.3f));
    fallbacktext::drawText (g, button.getButtonText(), area, juce::Justification::centred);
}
