/*
 * Paints a framed text button from the theme and reports its help text through a callback on
 * hover. Colours and font are fetched on each paint, so a repaint is enough after a theme change.
 */
#include "PhosphorTextButton.h"

PhosphorTextButton::PhosphorTextButton (PhosphorTheme& t, const juce::String& buttonText)
    : juce::TextButton (buttonText), theme (&t)
{
}

PhosphorTextButton::~PhosphorTextButton() = default;

float PhosphorTextButton::textSize() const noexcept
{
    // At scale 0.5 a height of 40 gives 20, while a height of 10 gives 5 and is raised to 6.
    if (textScale > 0.0f)
        return juce::jmax (static_cast<float> (getHeight()) * textScale, 6.0f);
    return textHeight;
}

void PhosphorTextButton::mouseEnter (const juce::MouseEvent& e)
{
    if (onHoverHelp)
        onHoverHelp (helpText);
    juce::TextButton::mouseEnter (e);
}

void PhosphorTextButton::mouseExit (const juce::MouseEvent& e)
{
    // The empty string tells the receiver that the hover has ended.
    if (onHoverHelp)
        onHoverHelp ({});
    juce::TextButton::mouseExit (e);
}

void PhosphorTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> frame (
        1.0f, 1.0f, static_cast<float> (juce::jmax (getWidth() - 2, 0)), static_cast<float> (juce::jmax (getHeight() - 2, 0)));
    // A button that is on and held down gives true != true, so it is drawn unlit.
    const bool lit = getToggleState() != down;

    juce::Colour textColour;
    if (lit)
    {
        const auto fill = theme->colour (0.85f);
        g.setColour (fill);
        if (! frame.isEmpty())
        {
            g.fillRect (frame);
            g.drawRect (frame, 1.0f);
        }
        textColour = theme->backgroundColour();
    }
    else
    {
        g.setColour (theme->colour (highlighted ? 0.7f : 0.18f));
        if (! frame.isEmpty())
            g.drawRect (frame, 1.0f);
        textColour = theme->colour (! isEnabled() ? 0.18f : (highlighted ? 0.7f : 0.3f));
    }

    g.setColour (textColour);
    g.setFont (theme->font (textSize()));
    g.drawText (getButtonText(), frame, juce::Justification::centred, false);
}
