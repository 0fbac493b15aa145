#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rounded face with an outline, filled or outlined, with a focus ring inside when focused. */
void drawEdgeButton (juce::Graphics& g,
                     juce::Rectangle<float> bounds,
                     juce::Colour face,
                     juce::Colour ring,
                     bool filled,
                     bool highlighted,
                     bool down,
                     bool focused);

// The look of the inline panels' OK (filled) and CANCEL (outline) buttons.
class EdgeButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit EdgeButtonLookAndFeel (bool filledForm) : filled (filledForm) {}

    void
    drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down) override;

    const bool filled;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeButtonLookAndFeel)
};
