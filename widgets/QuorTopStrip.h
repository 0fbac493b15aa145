#pragma once

#include "FineTuneSlider.h"
#include "PhosphorMenuButton.h"
#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The top band of the second engine's page: the INTENSITY slider (display brightness only)
// with its gear and frame, the "Menu" button, and hover help for the channel-format area.
// An owner may take the slider and the button as its own children; the strip then neither
// places them nor draws the gear, but still gives their help and forwards their hooks.
class QuorTopStrip : public juce::Component, public PhosphorTheme::Listener
{
public:
    explicit QuorTopStrip (PhosphorTheme& theme);
    ~QuorTopStrip() override;

    std::function<void (float)> onIntensityChanged;
    std::function<void (const juce::String&)> onHoverHelp;
    std::function<void()> onMenu;
    /** Subtracted from the x of both children while the strip holds them; the editor sets 167. */
    int xOffset = 0;

    /** The slider's look: track, fill between the default 55 and the thumb, default tick, thumb. */
    class IntensityLaf : public juce::LookAndFeel_V4
    {
    public:
        explicit IntensityLaf (PhosphorTheme& t) : theme (t) {}

        void drawLinearSlider (juce::Graphics&,
                               int x,
                               int y,
                               int width,
                               int height,
                               float sliderPos,
                               float minSliderPos,
                               float maxSliderPos,
                               juce::Slider::SliderStyle,
                               juce::Slider&) override;

        PhosphorTheme& theme;
    };

    /** The gear left of a slider's rectangle and the frame around both. */
    static void drawGearIcon (juce::Graphics&, PhosphorTheme&, juce::Rectangle<float> sliderBounds);

    static constexpr double defaultIntensity = 55.0;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

private:
    PhosphorTheme& theme;
    IntensityLaf intensityLook;

public:
    FineTuneSlider intensitySlider;
    PhosphorMenuButton menuButton;

private:
    void forwardMenuHelp();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorTopStrip)
};
