#pragma once

// TEMPORARY STAND-IN: the bank bar's outward surface only, until the real bar lands.
// It shows the preset name in a labelled outline in the chrome palette.

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;
class NVBankBrowser;

class NVBankBar : public juce::Component, private juce::Timer
{
public:
    /** The browser must outlive the bar. */
    NVBankBar (PluginProcessor& processor, NVBankBrowser* browser);
    ~NVBankBar() override;

    std::function<void()> onNameClicked;
    std::function<void (int)> onStep;
    std::function<void()> onWentBack;
    std::function<void (const juce::String&)> showMessage;

    /** Draws a dot beside the name while set; the editor sets and clears it. */
    bool modified = false;

    void setPresetName (const juce::String& name);
    const juce::String& getShownName() const noexcept { return shownName; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void timerCallback() override {}

    PluginProcessor& processor;
    NVBankBrowser* browser;
    juce::String shownName{"INIT"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NVBankBar)
};
