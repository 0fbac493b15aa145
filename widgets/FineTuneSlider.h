#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A juce::Slider with slow fine adjustment: Ctrl with the left button, or the right button,
// drags in velocity mode. The wheel obeys the process-wide wheel option; inertial wheel
// events and wheel events while the option is off are swallowed, never passed to the parent.
class FineTuneSlider : public juce::Slider
{
public:
    FineTuneSlider() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    static constexpr double fineSensitivity = 0.01;
    static constexpr int fineThreshold = 0;
    static constexpr double fineOffset = 0.1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FineTuneSlider)
};
