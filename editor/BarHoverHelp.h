#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginEditor;

// Listens to the bank bar and its children so the help line explains the bar wherever the
// pointer is on it.
class BarHoverHelp : public juce::MouseListener
{
public:
    explicit BarHoverHelp (PluginEditor& owner) noexcept : editor (&owner) {}

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    PluginEditor* editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarHoverHelp)
};
