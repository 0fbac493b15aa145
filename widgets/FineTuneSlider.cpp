#include "FineTuneSlider.h"

#include "processor/ProcessFlags.h"

void FineTuneSlider::mouseDown (const juce::MouseEvent& e)
{
    // Written on every press: the swap modifier follows the button that pressed.
    if (e.mods.isLeftButtonDown())
        setVelocityModeParameters (fineSensitivity, fineThreshold, fineOffset, true, juce::ModifierKeys::ctrlModifier);
    else if (e.mods.isRightButtonDown())
        setVelocityModeParameters (fineSensitivity, fineThreshold, fineOffset, true, juce::ModifierKeys::rightButtonModifier);

    juce::Slider::mouseDown (e);
}

void FineTuneSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.isInertial || processflags::wheel.load (std::memory_order_relaxed) == 0)
        return;

    // The slider's own handling passes the event to the parent when it does not take it.
    juce::Slider::mouseWheelMove (e, wheel);
}
