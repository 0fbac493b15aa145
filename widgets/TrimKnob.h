#pragma once

#include "editor/GlowLayer.h"
#include "editor/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The second engine's small TRIM knob (0..30 dB of attenuation): a ring, an arc that fills
// towards full attenuation and a glowing pointer. The DRIVE dial's linked drag runs on its
// attachment, so the attachment and the dragging flag are the owner's to use.
class TrimKnob : public juce::Component, public PhosphorTheme::Listener
{
public:
    TrimKnob (PhosphorTheme& theme, juce::RangedAudioParameter& trimParameter);
    ~TrimKnob() override;

    /** Given the parameter value in dB after every change. */
    std::function<void (float)> onValueChanged;
    std::function<void (const juce::String&)> onHoverHelp;

    /** The knob's value in dB: the normalised value clamped to 0..1, mapped through the range and
        snapped. A host may send a value outside 0..1; a NaN reads as the default. Changes nothing. */
    float valueFromProportion() const;

    /** Pointer angle in degrees: 150 at 0 dB, -150 at 30 dB. */
    static float pointerAngle (float db) noexcept { return 150.0f - db / 30.0f * 300.0f; }

    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    /** A gesture on the attachment is open (a press, or the owner's linked drag). */
    bool dragging = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void themeChanged() override { repaint(); }

private:
    PhosphorTheme& theme;
    float dragStartValue = 0.0f;
    juce::Point<int> dragStart;
    GlowLayer pointerGlow, centreGlow, endGlow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrimKnob)
};
