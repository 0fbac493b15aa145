#pragma once

#include "PhosphorHoverButton.h"

// A rounded pill outline with the button's name inside ("reset").
class PhosphorPillButton : public PhosphorHoverButton
{
public:
    using PhosphorHoverButton::PhosphorHoverButton;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The brightness level of outline and text for a button state. */
    static float levelFor (bool highlighted, bool down) noexcept { return down ? 0.85f : (highlighted ? 0.7f : 0.4f); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorPillButton)
};
