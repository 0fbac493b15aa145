#pragma once

#include "editor/GlowLayer.h"
#include "editor/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The three clipping flavours under the DRIVE dial: VINTAGE, MODERN and SHARP. The selection
// is the parameter itself; a click on another flavour writes it as one gesture.
class FlavorSelector : public juce::Component, public PhosphorTheme::Listener
{
public:
    FlavorSelector (PhosphorTheme& theme, juce::RangedAudioParameter& flavorParameter);
    ~FlavorSelector() override;

    /** Given the flavour index after every parameter change. */
    std::function<void (int)> onFlavorChanged;
    std::function<void (const juce::String&)> onHoverHelp;
    /** Given the previous and the new index before a click writes the parameter. */
    std::function<void (int, int)> onChange;
    /** Horizontal offset of the drawing frame; the editor sets 72. */
    float xOffset = 0.0f;

    /** The segment whose hit box holds a frame point, or -1. */
    static int segmentAt (juce::Point<int> framePoint) noexcept;
    /** The selected flavour 0..2 from the parameter. */
    int currentIndex() const;

    juce::Point<int> toFrame (juce::Point<int> local) const noexcept
    {
        return {local.x + juce::roundToInt (16.0f + xOffset), local.y + 380};
    }

    static constexpr std::array<float, 3> centres{126.0f, 236.0f, 346.0f};
    static const char* labelFor (int index) noexcept;
    static juce::String helpTextFor (int index);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void themeChanged() override { repaint(); }

private:
    void valueChanged (float value);

    PhosphorTheme& theme;
    juce::RangedAudioParameter& parameter;
    std::array<GlowLayer, 3> dotGlows, nameGlows;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlavorSelector)
};
