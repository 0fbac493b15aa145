#pragma once

// TEMPORARY STAND-IN: the bank browser's outward surface only, until the real browser lands.
// It draws a labelled outline in the chrome palette and keeps no bank of its own.

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

class NVBankBrowser : public juce::Component
{
public:
    explicit NVBankBrowser (PluginProcessor& processor);
    ~NVBankBrowser() override;

    std::function<void (const juce::String& name)> onPresetLoaded;
    std::function<void (const juce::String& name)> onPresetNameChanged;
    std::function<void (const juce::String&)> showMessage;
    std::function<bool (const juce::String&)> fitsHelpLine;

    void setOpen (bool show);
    void stepInFolder (int direction);
    void setLoadedPresetName (const juce::String& name);
    void closeSavePanel();
    void rereadBank();
    void applyThemeColours();

    juce::String getLoadedPresetName() const;
    int getThemeRestyles() const noexcept { return themeRestyles; }

    void paint (juce::Graphics&) override;

private:
    PluginProcessor& processor;
    juce::String loadedName;
    int themeRestyles = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NVBankBrowser)
};
