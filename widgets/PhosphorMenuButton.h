#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A small framed button with three lines (a menu symbol); draws no text.
class PhosphorMenuButton : public juce::Button, private PhosphorTheme::Listener
{
public:
    PhosphorMenuButton (const juce::String& name, PhosphorTheme& theme);
    ~PhosphorMenuButton() override;

    std::function<void (const juce::String&)> onHoverHelp;
    PhosphorTheme& theme;
    juce::String helpText;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void themeChanged() override { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorMenuButton)
};
