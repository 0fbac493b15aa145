#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A rounded pill outline with the button's name inside ("reset").
class PhosphorPillButton : public juce::Button, private PhosphorTheme::Listener
{
public:
    PhosphorPillButton (const juce::String& name, PhosphorTheme& theme);
    ~PhosphorPillButton() override;

    std::function<void (const juce::String&)> onHoverHelp;
    PhosphorTheme& theme;
    juce::String helpText;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** The brightness level of outline and text for a button state. */
    static float levelFor (bool highlighted, bool down) noexcept { return down ? 0.85f : (highlighted ? 0.7f : 0.4f); }

private:
    void themeChanged() override { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorPillButton)
};
