#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The sky reference smoothing time, 0.3 to 3 s: an editor preference, not a parameter. A plain
// vertical slider with a rotated caption, the scale ends and a readout that brightens as the
// value leaves its starting point.
class SkyTauSlider : public juce::Component, public PhosphorTheme::Listener
{
public:
    SkyTauSlider (PhosphorTheme& theme, float initialValue);
    ~SkyTauSlider() override;

    std::function<void (float)> onTauChanged;
    std::function<void (const juce::String&)> onHoverHelp;
    PhosphorTheme& theme;
    juce::Slider slider;
    const float initialValue;

    /** Without notification: onTauChanged is not called. */
    void setValue (float newValue);

    /** Theme level of the readout: 0.3 at the initial value, up to 0.7 at the far end of the range. */
    float readoutLevel() const noexcept;
    juce::String readoutText() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

    static constexpr float minimumSeconds = 0.3f;
    static constexpr float maximumSeconds = 3.0f;

private:
    void applySliderColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkyTauSlider)
};
