/*
 * Paints framed box buttons and a two-cell A/B toggle in the theme's colours, and hands other
 * styles, or a missing theme, to JUCE's own look. JUCE asks for background and text separately: a
 * box splits its work between the two, while the toggle paints everything in the background pass.
 * The button's toggle state decides what is filled.
 */
#include "ButtonLAF.h"

namespace LAFs
{
namespace
{
// Leaves a one-pixel margin on each side: a 40 by 22 button gives 38 by 20 at (1, 1). The clamp
// keeps tiny buttons from getting a negative size.
juce::Rectangle<float> innerArea (const juce::Component& c) noexcept
{
    return {1.0f,
            1.0f,
            static_cast<float> (juce::jmax (c.getWidth() - 2, 0)),
            static_cast<float> (juce::jmax (c.getHeight() - 2, 0))};
}

// Lit shows the state a click will leave: an off button lights while pressed, an on one darkens.
bool isLit (const juce::Button& b, bool down) noexcept
{
    return b.getToggleState() != down;
}
} // namespace

ButtonLAF::ButtonLAF (int s, PhosphorTheme* t) : style (s), theme (t) {}

void ButtonLAF::setReferenceSize (float width, float height) noexcept
{
    referenceSize = {width, height, width, height, width * 0.5f, height * 0.5f};
}

void ButtonLAF::drawButtonBackground (
    juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    if (! drawsOwnLook())
    {
        juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, highlighted, down);
        return;
    }

    if (style == box)
        drawBoxBackground (g, button, highlighted, down);
    else
        drawABToggle (g, button, highlighted);
}

void ButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (! drawsOwnLook())
    {
        juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
        return;
    }

    if (style != box)
        return; // the A/B toggle draws its letters with its cells

    const auto area = innerArea (button);
    // The font follows the full height, so a 22-pixel button gets text about 10 pixels high.
    g.setFont (theme->font (static_cast<float> (button.getHeight()) * 0.4545f));
    // Text on a lit box takes the background colour to stand out from the bright fill.
    g.setColour (isLit (button, down) ? theme->backgroundColour() : theme->colour (highlighted ? 0.7f : 0.3f));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, false);
}

void ButtonLAF::drawBoxBackground (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const auto area = innerArea (button);
    if (area.isEmpty())
        return;

    if (isLit (button, down))
    {
        g.setColour (theme->colour (0.85f));
        g.fillRect (area);
        g.drawRect (area, 1.0f);
        return;
    }

    g.setColour (theme->colour (highlighted ? 0.7f : 0.18f));
    g.drawRect (area, 1.0f);
}

void ButtonLAF::drawABToggle (juce::Graphics& g, juce::Button& button, bool highlighted)
{
    const float w = static_cast<float> (juce::jmax (button.getWidth() - 2, 0));
    const float h = static_cast<float> (juce::jmax (button.getHeight() - 2, 0));
    // The shared edge of the cells, offset by the margin: a 42-pixel button has w = 40 and split =
    // 21, so A spans 1 to 21 and B 21 to 41.
    const float split = w * 0.5f + 1.0f;

    g.setFont (theme->font (static_cast<float> (button.getHeight()) * 0.4545f));

    const juce::Rectangle<float> cellA (1.0f, 1.0f, juce::jmax (split - 1.0f, 0.0f), h);
    const juce::Rectangle<float> cellB (split, 1.0f, juce::jmax (w + 1.0f - split, 0.0f), h);
    const bool aSelected = button.getToggleState();

    auto drawCell = [&] (juce::Rectangle<float> cell, const char* letter, bool selected)
    {
        if (selected)
        {
            g.setColour (theme->colour (0.85f));
            g.fillRect (cell);
            g.setColour (theme->backgroundColour());
        }
        else
        {
            g.setColour (theme->colour (highlighted ? 0.7f : 0.3f));
        }
        g.drawText (letter, cell, juce::Justification::centred, false);
    };

    // B takes the opposite of A's state, so exactly one cell is lit.
    drawCell (cellA, "A", aSelected);
    drawCell (cellB, "B", ! aSelected);

    if (w <= 0.0f || h <= 0.0f)
        return;

    // Frame and divider come after the cells, as a selected cell's fill would cover them. The
    // divider takes the first pixel column of B.
    g.setColour (theme->colour (highlighted ? 0.7f : 0.18f));
    g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, w, h), 1.0f);
    g.fillRect (juce::Rectangle<float> (split, 1.0f, 1.0f, h));
}
} // namespace LAFs
