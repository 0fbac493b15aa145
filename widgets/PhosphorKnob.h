#pragma once

#include "EditableValueLabel.h"
#include "FineTuneSlider.h"
#include "editor/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// A rotary knob bound to one parameter: the dial (drawn by the parent's look-and-feel), a
// value label that takes typed values, and the name letter-spaced under the dial, optionally
// with a small icon before it.
class PhosphorKnob : public juce::Component, public PhosphorTheme::Listener
{
public:
    using IconPainter = std::function<void (juce::Graphics&, juce::Rectangle<float>, PhosphorTheme&)>;

    PhosphorKnob (PhosphorTheme& theme,
                  juce::AudioProcessorValueTreeState& tree,
                  const juce::String& parameterId,
                  const juce::String& name,
                  const juce::String& suffix,
                  const juce::String& tooltip,
                  IconPainter iconPainter);
    ~PhosphorKnob() override;

    std::function<void (const juce::String&)> onHoverHelp;
    PhosphorTheme& theme;
    FineTuneSlider slider;
    EditableValueLabel label;

    /** The theme level of the value text. */
    virtual float labelLevel() const { return 0.7f; }

    /** The label's text for the slider's current value. */
    juce::String valueText() const;

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getSuffix() const noexcept { return suffix; }
    const juce::String& getTooltip() const noexcept { return tooltip; }
    bool hasIcon() const noexcept { return static_cast<bool> (iconPainter); }
    bool isAttached() const noexcept { return attachment != nullptr; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void themeChanged() override;

    static constexpr float rotaryStart = 3.6651917f; // 210 degrees
    static constexpr float rotaryEnd = 8.9011793f;   // 510 degrees
    static constexpr float nameSpacing = 2.0f;

protected:
    /** Re-applies the label's font and colours from the theme. */
    void styleLabel();

private:
    void commitTypedValue();
    void refreshValue();
    /** A typed value clamped to the slider's range and on its interval's grid. */
    double snapToRange (double value) const;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::String name, suffix, tooltip;
    IconPainter iconPainter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorKnob)
};
