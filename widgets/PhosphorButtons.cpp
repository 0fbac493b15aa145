/*
 * Implements the shared hover behaviour of the themed buttons and the drawing of the two concrete
 * kinds. The base class joins the theme's listeners on construction and leaves them on
 * destruction, while the subclasses only paint from the current theme.
 */
#include "PhosphorMenuButton.h"
#include "PhosphorPillButton.h"

#include "FallbackText.h"
#include "WidgetConventions.h"

PhosphorHoverButton::PhosphorHoverButton (const juce::String& name, PhosphorTheme& t) : juce::Button (name), theme (t)
{
    theme.addListener (this);
}

PhosphorHoverButton::~PhosphorHoverButton()
{
    theme.removeListener (this);
}

void PhosphorHoverButton::mouseEnter (const juce::MouseEvent& e)
{
    widgetrules::hoverEnter (onHoverHelp, helpText);
    // The base call must stay, since juce::Button tracks its over state here and paintButton gets
    // its highlighted flag from that.
    juce::Button::mouseEnter (e);
}

void PhosphorHoverButton::mouseExit (const juce::MouseEvent& e)
{
    widgetrules::hoverExit (onHoverHelp);
    juce::Button::mouseExit (e);
}

//==============================================================================
void PhosphorMenuButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto lit = highlighted || down;

    g.setColour (theme.colour (lit ? 0.7f : 0.18f));
    // The half-pixel inset puts the 1 px stroke on whole pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);

    g.setColour (theme.colour (lit ? 0.7f : 0.3f));
    // The lines sit 18% of the height apart: at height 24, y is 7.68, 12 and 16.32.
    for (const auto y : {0.5f * h - 0.18f * h, 0.5f * h, 0.5f * h + 0.18f * h})
        g.drawLine (0.25f * w, y, 0.75f * w, y, 1.5f);
}

//==============================================================================
void PhosphorPillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = juce::jmax ((float)getWidth() - 2.0f, 0.0f);
    const auto h = juce::jmax ((float)getHeight() - 2.0f, 0.0f);
    const juce::Rectangle<float> pill (1.0f, 1.0f, w, h);

    g.setColour (theme.colour (levelFor (highlighted, down)));
    // A radius of half the height turns the ends into semicircles.
    g.drawRoundedRectangle (pill, h / 2.0f, 1.2f);

    g.setFont (theme.font (9.0f));
    fallbacktext::drawText (g, getName(), pill, juce::Justification::centred);
}

