#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProcessor;
class NVBankBrowser;

// The editor's strip with the loaded preset's name between a previous and a next arrow. It acts
// only through the editor's hooks; a one-second timer marks the name when its file is gone.
class NVBankBar : public juce::Component, private juce::Timer
{
public:
    /** The browser must outlive the bar. */
    NVBankBar (PluginProcessor& processor, NVBankBrowser* browser);
    ~NVBankBar() override;

    std::function<void (int)> onStep;
    std::function<void()> onNameClicked;
    std::function<void()> onWentBack;
    std::function<void (const juce::String&)> showMessage;

    PluginProcessor& processor;
    NVBankBrowser* browser;
    juce::String presetName{"INIT"};
    /** Written by the editor while the settings differ from the loaded preset; only drawn here. */
    bool modified = false;
    bool presetGone = false;
    juce::Rectangle<int> prevArea, nameArea, nextArea;

    void setPresetName (const juce::String& name);
    const juce::String& getShownName() const noexcept { return presetName; }

    /** The gone check, also run by the browser at once after it deleted the loaded preset. */
    void timerCallback() override;

    /** The text the name box shows: the name, or the shortened name with " (deleted)". */
    juce::String displayText (const juce::Font& font, int areaWidth) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NVBankBar)
};
