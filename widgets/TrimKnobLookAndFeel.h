#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The loudness panel's inline TRIM knob: two rings, a value arc from the top, a zero tick, a
// pointer and a centre dot, in a green or an amber palette by theme type.
class TrimKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit TrimKnobLookAndFeel (PhosphorTheme& t) : theme (t) {}

    struct Palette
    {
        juce::uint32 outerWide, outerThin, innerRing, arcGlow, arcCore, tick, dot;
    };

    static Palette paletteFor (PhosphorThemeType type) noexcept;

    /** Degrees from the top, clockwise: +135 at the maximum, -135 at the minimum, 0 at 0 dB. */
    static float angleDegrees (double value, double minimum, double maximum) noexcept;

    void drawRotarySlider (
        juce::Graphics&, int x, int y, int width, int height, float position, float startAngle, float endAngle, juce::Slider&)
        override;

    PhosphorTheme& theme;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrimKnobLookAndFeel)
};
