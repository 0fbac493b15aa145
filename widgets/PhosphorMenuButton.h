#pragma once

#include "PhosphorHoverButton.h"

// A small framed button with three lines (a menu symbol); draws no text.
class PhosphorMenuButton : public PhosphorHoverButton
{
public:
    using PhosphorHoverButton::PhosphorHoverButton;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorMenuButton)
};
