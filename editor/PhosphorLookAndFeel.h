#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own look-and-feel: JUCE colour ids from theme levels, the theme's button font,
// centre-zero horizontal sliders and the phosphor dial.
class PhosphorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit PhosphorLookAndFeel (PhosphorTheme& theme);

    /** Again after every theme type or intensity change, before the repaint. */
    void applyThemeColours();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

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

    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override;

private:
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorLookAndFeel)
};
