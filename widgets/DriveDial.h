#pragma once

#include "editor/GlowLayer.h"
#include "editor/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The second engine's DRIVE dial, also a meter: a 300-degree arc shows the peak reaching the
// clipper (-30..0 dBFS) and an inner ring how deep it goes into the clipper (0..6 dB). A Shift
// drag is a linked drag that reports the drive change, so the owner can move TRIM with it.
class DriveDial : public juce::Component, public PhosphorTheme::Listener
{
public:
    DriveDial (PhosphorTheme& theme, juce::RangedAudioParameter& driveParameter);
    ~DriveDial() override;

    std::function<void()> onLinkedDragStart;
    /** Given the drive change in dB since the press. */
    std::function<void (float)> onLinkedDrag;
    std::function<void()> onLinkedDragEnd;
    std::function<void (const juce::String&)> onHoverHelp;
    /** Horizontal offset of the drawing frame; the editor sets 72. */
    float xOffset = 0.0f;

    /** Stores and repaints only on a change of 0.02 dB or more. */
    void setPeakLevel (float dbfs);
    /** Stores and repaints only on a change of 0.01 dB or more. */
    void setClipDepth (float db);
    float getPeakLevel() const noexcept { return peakLevel; }
    float getClipDepth() const noexcept { return clipDepth; }

    /** The drive in dB: the normalised value clamped, mapped through the range and snapped. */
    float driveDb() const;

    /** The hover text for a point of the dial's frame. */
    juce::String helpTextAt (juce::Point<float> framePoint) const;

    /** The frame point of a point in the dial's own coordinates. */
    juce::Point<float> toFrame (juce::Point<float> local) const noexcept
    {
        return local + juce::Point<float> (16.0f + xOffset, 80.0f);
    }

    bool isDragging() const noexcept { return dragging; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void themeChanged() override { repaint(); }

    /** The arc's colour at a position 0..1 along the level scale. */
    static juce::Colour levelRampColour (float position) noexcept;

    /** The glow layers: level arc, clip ring, value, 0 dBFS mark, "0 dBFS". */
    std::array<const GlowLayer*, 5> glowLayers() const noexcept;

    static constexpr float centreX = 236.0f, centreY = 250.0f;

    /** The value text and its font, as painted. */
    juce::String valueText() const;
    static juce::Font valueFont (const PhosphorTheme& theme) { return theme.font (30.0f).boldened(); }

protected:
    /** Where the feed's setters ask for a repaint; tests record it. */
    virtual void repaintFromFeed() { repaint(); }

private:
    void paintScale (juce::Graphics&);
    void paintLevel (juce::Graphics&);
    void paintCentre (juce::Graphics&);
    float snapped (float normalised) const;

    PhosphorTheme& theme;
    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float peakLevel = -140.0f;
    float clipDepth = 0.0f;
    float levelGlowLit = -1.0f; // the lit fraction the level glow was last rendered for
    float dragStartNormalised = 0.0f, dragStartDb = 0.0f;
    int dragStartY = 0;
    bool linked = false, dragging = false;
    GlowLayer levelGlow, clipGlow, valueGlow, markGlow, markTextGlow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveDial)
};
