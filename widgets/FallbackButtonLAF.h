#pragma once

#include "editor/ButtonLAF.h"

// LAFs::ButtonLAF whose box text takes the characters its face lacks ("→") from the fallback
// face; every other drawing, and text the face covers, is the base look's own.
class FallbackButtonLAF : public LAFs::ButtonLAF
{
public:
    FallbackButtonLAF (int lookStyle, PhosphorTheme& theme);

    void
    drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    PhosphorTheme& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackButtonLAF)
};
