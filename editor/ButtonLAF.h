#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
// The utility-row buttons: style 0 keeps JUCE's look, 1 is a framed box that fills while lit,
// 2 is the two-cell "A" | "B" slot toggle whose "A" cell is lit while the toggle is on.
class ButtonLAF : public juce::LookAndFeel_V4
{
public:
    enum Style
    {
        plain = 0,
        box = 1,
        abToggle = 2
    };

    ButtonLAF (int style, PhosphorTheme* theme);

    /** The size a compact layout gave the button, recorded as it lays the button out. */
    struct ReferenceSize
    {
        float width = 0.0f, height = 0.0f;
        float secondWidth = 0.0f, secondHeight = 0.0f;
        float halfWidth = 0.0f, halfHeight = 0.0f;
    };

    void setReferenceSize (float width, float height) noexcept;
    const ReferenceSize& getReferenceSize() const noexcept { return referenceSize; }

    int getStyle() const noexcept { return style; }

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    void
    drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool drawsOwnLook() const noexcept { return theme != nullptr && (style == box || style == abToggle); }
    void drawBoxBackground (juce::Graphics&, juce::Button&, bool highlighted, bool down);
    void drawABToggle (juce::Graphics&, juce::Button&, bool highlighted);

    const int style;
    PhosphorTheme* theme;
    ReferenceSize referenceSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLAF)
};
} // namespace LAFs
