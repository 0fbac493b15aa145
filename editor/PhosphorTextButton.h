#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Phosphor display's text button: a one-pixel frame that fills completely while lit.
// Lit means the toggle state differs from the down flag, so a press shows what the click gives.
class PhosphorTextButton : public juce::TextButton
{
public:
    PhosphorTextButton (PhosphorTheme& theme, const juce::String& buttonText);
    ~PhosphorTextButton() override;

    std::function<void (const juce::String&)> onHoverHelp;
    float textHeight = 11.0f;
    /** Above 0: the text size is this fraction of the height, at least 6. */
    float textScale = 0.0f;
    juce::String helpText;

    /** The nominal size handed to the theme's font for the current height. */
    float textSize() const noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorTextButton)
};
