#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The five-pointed star filling a w x h button: outer radius 0.36 min(w, h), inner 0.42 of it. */
juce::Path makeStarPath (float w, float h);

// The star button's look: a filled star in place of the "★" text.
class GlyphFitLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GlyphFitLookAndFeel() = default;

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlyphFitLookAndFeel)
};
