#pragma once

#include "editor/OpenerLinkButton.h"
#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

// The About panel inside the editor: emblem, product and version, build date, format and
// system, and the maker's link. A click anywhere but the link hides it.
class VersionWindowGui : public juce::Component, public PhosphorTheme::Listener
{
public:
    VersionWindowGui (PluginProcessor& processor, PhosphorTheme& theme);
    ~VersionWindowGui() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void themeChanged() override;

    /** The theme's text colour lifted until it reads on the panel. */
    static juce::Colour textColour (const PhosphorTheme& theme);

    void drawEmblem (juce::Graphics& g, juce::Rectangle<float> box) const;

    /** Emblem left and text right in a parent wider than high, else emblem above the text. */
    bool isWideArrangement() const;
    juce::Rectangle<float> emblemBox() const;
    juce::Rectangle<int> textBox() const;
    juce::String infoText() const;

    OpenerLinkButton link;
    juce::String shownVersion{"1.0.2"};
    juce::String buildDate{__DATE__};
    int openFlag = 0; // set by the editor when it shows the window, cleared here by a click away
    int designWidth = 480, designHeight = 250;

private:
    PluginProcessor& processor;
    PhosphorTheme& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
