#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The layer between the lists and an open inline panel: no click reaches the lists through it.
class BrowserSaveScrim : public juce::Component
{
public:
    BrowserSaveScrim();

    void paint (juce::Graphics& g) override;

    /** The shadow around the open panel widens with it. */
    static int shadowRadius (juce::Rectangle<int> panel) { return juce::jmax (6, panel.getWidth() / 30); }

    juce::Image snapshot;
    juce::Rectangle<int> hole;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserSaveScrim)
};
