/*
 * Gives the browser's controls their colours from the current chrome palette and draws its button
 * text and toggles in proportion to the button's height. The colours are stored by value, so
 * applyPaletteColours has to run before they show and again when the palette changes.
 */
#include "browser/BrowserLAF.h"

#include "editor/UiPalette.h"

void BrowserLookAndFeel::applyPaletteColours()
{
    const auto& p = UiPalette::current();
    setColour (juce::TextButton::buttonColourId, p[13]);
    setColour (juce::TextButton::buttonOnColourId, p[14]);
    setColour (juce::TextButton::textColourOffId, p[28]);
    setColour (juce::TextButton::textColourOnId, p[28]);
    setColour (juce::ComboBox::outlineColourId, p[69]);
    setColour (juce::ToggleButton::textColourId, p[23]);
    setColour (juce::ToggleButton::tickColourId, p[50]);
    setColour (juce::ToggleButton::tickDisabledColourId, p[69]);
    setColour (juce::TextEditor::backgroundColourId, p[5]);
    setColour (juce::TextEditor::textColourId, p[23]);
    setColour (juce::TextEditor::outlineColourId, p[69]);
    setColour (juce::TextEditor::focusedOutlineColourId, p[48]);
    // 0x66 is 102 of 255, or 40 % opacity, so the field's background shows through the selection.
    setColour (juce::TextEditor::highlightColourId, p[48].withAlpha ((juce::uint8)0x66));
    setColour (juce::TextEditor::highlightedTextColourId, p[23]);
    setColour (juce::CaretComponent::caretColourId, p[50]);
    setColour (juce::ScrollBar::thumbColourId, p[69].brighter (0.15f));
    setColour (juce::ScrollBar::trackColourId, p[5].darker (0.25f));
    setColour (juce::ListBox::backgroundColourId, p[5]);
    setColour (juce::ListBox::outlineColourId, p[69]);
}

juce::Font BrowserLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A 25 px high button gets 15 px text.
    return juce::Font ((float)buttonHeight * 0.6f);
}

void BrowserLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // At a height of 24 the text is 18 px and the tick box 19.8 px, placed 2.1 px from the top.
    const float fontSize = (float)button.getHeight() * 0.75f;
    const float tick = fontSize * 1.1f;

    drawTickBox (g,
                 button,
                 4.0f,
                 ((float)button.getHeight() - tick) * 0.5f,
                 tick,
                 tick,
                 button.getToggleState(),
                 button.isEnabled(),
                 highlighted,
                 down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);
    // Has to follow setColour, which would set the opacity back.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // For the 19.8 px box this is 20 + 10 = 30, clear of the box's right edge at 23.8. The jmax
    // below keeps the width from going negative on a very narrow button.
    const int left = juce::roundToInt (tick) + 10;
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (left).withTrimmedRight (2).withWidth (
                          juce::jmax (0, button.getWidth() - left - 2)),
                      juce::Justification::centredLeft,
                      10);
}
