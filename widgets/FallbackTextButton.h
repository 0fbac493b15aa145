#pragma once

#include "editor/PhosphorTextButton.h"

// A PhosphorTextButton whose text takes the characters its face lacks ("→") from the fallback
// face; frame, fill and colours are those of PhosphorTextButton.
class FallbackTextButton : public PhosphorTextButton
{
public:
    FallbackTextButton (PhosphorTheme& theme, const juce::String& buttonText);

private:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    PhosphorTheme& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTextButton)
};
