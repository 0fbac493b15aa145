#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's look-and-feel: colours from the chrome palette, button text sized to the
// button, toggle text without the toolkit's size cap.
class BrowserLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BrowserLookAndFeel() = default;

    /** Sets the colour ids from UiPalette::current(); again after every theme change. */
    void applyPaletteColours();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserLookAndFeel)
};
