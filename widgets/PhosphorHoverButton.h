#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A themed button that reports its help text on hover and repaints on every theme change.
class PhosphorHoverButton : public juce::Button, private PhosphorTheme::Listener
{
public:
    PhosphorHoverButton (const juce::String& name, PhosphorTheme& theme);
    ~PhosphorHoverButton() override;

    std::function<void (const juce::String&)> onHoverHelp;
    PhosphorTheme& theme;
    juce::String helpText;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void themeChanged() override { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorHoverButton)
};
