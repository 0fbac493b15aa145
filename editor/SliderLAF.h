/*
 * Declares a look-and-feel that overrides only the drawing of linear sliders, so other controls
 * given it keep the LookAndFeel_V4 look. It holds a pointer to a theme.
 */
#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
// The header bar's brightness slider: the editor's centre-zero horizontal slider on its own.
class SliderLAF : public juce::LookAndFeel_V4
{
public:
    explicit SliderLAF (PhosphorTheme* theme);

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

private:
    // Not owned: the class declares no destructor that would delete it.
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLAF)
};
} // namespace LAFs
