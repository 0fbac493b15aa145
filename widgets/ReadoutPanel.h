#pragma once

#include "EditableValueLabel.h"
#include "PhosphorPillButton.h"
#include "TrimKnob.h"
#include "editor/GlowLayer.h"
#include "editor/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The second engine's readout column: clipper input peak, clip depth and share, the output
// TRIM (knob and typed field), true peak and its maximum, integrated loudness, MATCH/DRIFT,
// loudness range and, for larger layouts, the LFE peak and the clip balance. It measures
// nothing: the owner pushes a Values record, and only rows whose text changed are repainted.
class ReadoutPanel : public juce::Component, public PhosphorTheme::Listener
{
public:
    struct Values
    {
        float pkIn = -140.0f;
        float clipDepth = 0.0f;
        float clipPercent = 0.0f;
        float trim = 0.0f; // a gain: the negative of the TRIM attenuation
        float tp = -140.0f;
        float tpMax = -140.0f;
        float lufsI = -100.0f;
        float lra = 0.0f;
        float lfePeak = -140.0f;
        float clipBalFront = 0.0f;
        float clipBalSurround = 0.0f;
        float clipBalHeight = 0.0f;
        float match = 0.0f;
        bool matchHeld = false;
        bool matchValid = false;
        bool valuesValid = false;

        /** Field by field; a NaN is equal to nothing. */
        bool operator== (const Values& other) const noexcept;
    };

    /** The hover cells, in the order they are tested. */
    enum class Cell
    {
        none,
        lamp,
        heading,
        pkIn,
        clipDepth,
        clipPercent,
        trim,
        tp,
        tpMax,
        lufsI,
        match,
        lra,
        lfePeak,
        clipBalance
    };

    ReadoutPanel (PhosphorTheme& theme, juce::RangedAudioParameter& quorTrim, bool hasLfe, bool hasGroups, bool hasHeight);
    ~ReadoutPanel() override;

    std::function<void()> onReset;
    std::function<void (const juce::String&)> onHoverHelp;

    void setValues (const Values& newValues);
    /** The MATCH/DRIFT row flashes for 2000 ms. */
    void startMatchFlash();

    const Values& getValues() const noexcept { return values; }
    bool clipDepthAlarm() const noexcept { return values.valuesValid && values.clipDepth > 3.0f; }
    bool tpMaxAlarm() const noexcept { return values.valuesValid && values.tpMax > 0.0f; }
    bool lufsAlarm() const noexcept { return values.valuesValid && values.lufsI > -8.0f; }
    bool anyAlarm() const noexcept { return clipDepthAlarm() || tpMaxAlarm() || lufsAlarm(); }
    bool isFlashing() const noexcept;
    bool hasLowerSectionShown() const noexcept { return hasLowerSection; }

    Cell cellAt (juce::Point<float> position) const noexcept;
    juce::String helpTextForCell (Cell cell) const;

    /** The repaint and culling rectangle of a row: value baseline, font size, bold. */
    juce::Rectangle<int> rowRectangle (float baseline, float fontSize, bool bold) const;

    /** The shown texts: value texts of the rows. */
    juce::String pkInText() const;
    juce::String clipDepthText() const;
    juce::String clipPercentText() const;
    juce::String trimText() const;
    juce::String tpText() const;
    juce::String tpMaxText() const;
    juce::String lufsText() const;
    juce::String matchText() const;
    juce::String lraText() const;
    juce::String lfeText() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

protected:
    /** Every repaint the panel asks for goes through here; tests record the areas. */
    virtual void repaintArea (juce::Rectangle<int> area) { repaint (area); }

private:
    struct RowKey
    {
        juce::String text;
        juce::Rectangle<int> area;
        bool flashes;
    };

    void styleLabel();
    void commitTypedTrim();
    void buildRowKeys (std::vector<RowKey>& keys) const;
    void paintRow (juce::Graphics&, GlowLayer&, const char* label, float labelX, float labelBaseline, const juce::String& value,
                   float valueBaseline, float fontSize, bool bold, bool alarm);
    void paintMatchRow (juce::Graphics&);
    void paintClipBalance (juce::Graphics&);
    static void paintSeparator (juce::Graphics&, float y, bool dashed, juce::Colour colour);

public:
    // Glow layers of the value texts: PK IN, CLIP DEPTH, CLIP %, TRIM, TP, TP MAX, LUFS-I, MATCH,
    // LRA, LFE PEAK, CLIP BAL front, surround, height, the "%" sign.
    std::array<GlowLayer, 14> rowGlows;
    GlowLayer lampGlow, lfeDotGlow;

private:
    bool flashWasRunning = false;
    PhosphorTheme& theme;

public:
    TrimKnob trimKnob;
    PhosphorPillButton resetButton;

private:
    Values values;

public:
    EditableValueLabel trimLabel;

private:
    bool hasLfe, hasGroups, hasHeight, hasLowerSection;
    double flashUntil = 0.0;
    std::vector<RowKey> oldKeys, newKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadoutPanel)
};
