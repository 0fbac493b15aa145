#pragma once

#include "EditableValueLabel.h"
#include "FineTuneSlider.h"
#include "TrimKnobLookAndFeel.h"
#include "editor/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The loudness column of the metering region: 22-pixel rows of the first engine's output
// loudness, peaks, correlation and gain reduction, the Match difference, the Key Link group
// readings, an inline TRIM control and a reset button. The editor pushes every value through
// the update hook that the panel's 50 ms timer calls; clicks leave through the other hooks.
// Interaction and layout here and in LoudnessPanel.cpp, drawing in LoudnessPanelPaint.cpp.
class LoudnessPanel : public juce::Component, public juce::Timer, public PhosphorTheme::Listener
{
public:
    enum class ResetTarget
    {
        TruePeakMax = 0,
        PeakOut = 1,
        LfePeak = 2,
        TrimPeak = 3,
        GainReductionMax = 4,
        IntegratedLoudness = 5,
        LoudnessRange = 6,
        OutputTruePeakMax = 7,
        All = 8
    };

    /** Row indices, in the order of the help texts. */
    enum Row
    {
        peakOutRow = 0,
        corrRow,
        grSlowRow,
        grFastRow,
        grMaxRow,
        trimRow,
        trimPeakRow,
        tpMaxRow,
        lufsIRow,
        matchRow,
        lufsSRow,
        lufsMRow,
        lraRow,
        plrRow,
        resetRow,
        lfePeakRow,
        tpOutRow,
        refRow,
        groupLufsIRow,
        groupTpMaxRow,
        groupLraRow,
        rowCount
    };

    static constexpr float rowHeight = 22.0f;
    static constexpr int tickMs = 50;
    static constexpr double clickFlashMs = 100.0;
    static constexpr double resetFlashMs = 150.0;
    static constexpr double driftSwellMs = 2000.0;

    explicit LoudnessPanel (PhosphorTheme& theme);
    ~LoudnessPanel() override;

    // Hooks, empty by default.
    std::function<void (bool)> onMeterReferenceChanged; // true = "5.1"
    std::function<void()> onMatchToTrim;
    std::function<void (const juce::String&)> onHoverHelp;
    std::function<void (ResetTarget)> onReset;
    std::function<void (LoudnessPanel&)> onUpdate;

    // Setters the update hook uses; plain values never repaint by themselves.
    void setChannelFormat (const juce::String& name, bool isStereo, bool withLfe);
    void setReferenceRows (bool available, bool want51);
    void setCorrelation (float value);
    void setMatch (float value, bool held);
    void startDriftSwell();
    void setMatchButtonVisible (bool visible);
    void setLufsI (float v) noexcept { lufsI = v; }
    void setLufsS (float v) noexcept { lufsS = v; }
    void setLufsM (float v) noexcept { lufsM = v; }
    void setLra (float v) noexcept { lra = v; }
    void setPeakOut (float v) noexcept { peakOut = v; }
    void setTpMax (float v) noexcept { tpMax = v; }
    void setPlr (float v) noexcept { plr = v; }
    void setLfePeak (float v) noexcept { lfePeak = v; }
    void setTrimPeak (float v) noexcept { trimPeak = v; }
    void setGrSlow (float v) noexcept { grSlow = v; }
    void setGrFast (float v) noexcept { grFast = v; }
    void setGrMax (float v) noexcept { grMax = v; }
    void setTpMaxClear (bool clear) noexcept { tpMaxClear = clear; }

    /** Top of a row, scaled to a panel shorter than its design height; -1 when absent. */
    float rowTop (int index) const noexcept;
    /** The row at a y position, -1 for none. */
    int rowAt (float y) const noexcept;
    static juce::String rowHelpText (int index, bool matchHeld);
    /** "−2.3" with a U+2212 minus below 0, else "+0.0"; empty when not finite (only the label shows). */
    static juce::String matchValueText (float value);
    /** Two decimals, "+" at 0 and above ("+0.50", "-1.30"). */
    static juce::String correlationText (float value);
    /** Places the TRIM knob and its label; also the body of resized(). */
    void layoutTrimControls();
    float designHeight() const noexcept;

    int getCorrelationState() const noexcept { return correlationState; }
    // What the rows show, for the editor's feed tests.
    float getLufsI() const noexcept { return lufsI; }
    float getLufsS() const noexcept { return lufsS; }
    float getLufsM() const noexcept { return lufsM; }
    float getPeakOut() const noexcept { return peakOut; }
    float getTpMax() const noexcept { return tpMax; }
    float getPlr() const noexcept { return plr; }
    float getGrSlow() const noexcept { return grSlow; }
    float getGrFast() const noexcept { return grFast; }
    float getGrMax() const noexcept { return grMax; }
    float getMatchValue() const noexcept { return matchValue; }
    bool isMatchHeld() const noexcept { return matchHeld; }
    bool isDriftSwelling() const noexcept;
    bool isStereo() const noexcept { return stereo; }
    bool hasLfeRow() const noexcept { return hasLfe; }
    bool isReferenceAvailable() const noexcept { return referenceAvailable; }
    bool isReference51() const noexcept { return reference51; }
    bool isTpMaxClear() const noexcept { return tpMaxClear; }
    bool isMatchButtonVisible() const noexcept { return matchButtonVisible; }
    bool isResetPressed() const noexcept { return resetPressed; }

    /** The "→ TRIM" box on the MATCH/DRIFT row. */
    juce::Rectangle<float> matchButtonBox() const noexcept;
    /** The REF row's LIVE | 5.1 toggle. */
    juce::Rectangle<float> referenceToggleBox() const noexcept;

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override { layoutTrimControls(); }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void themeChanged() override;

    PhosphorTheme& theme;

    // Written directly by the update hook.
    float tpOut = -140.0f;
    bool groupShown = false;
    bool groupDimmed = false;
    float groupLufsI = -140.0f;
    float groupTpMax = -140.0f;
    float groupLra = 0.0f;

    /** The TRIM knob keeps no modifier-click reset even after a parameter attachment sets one. */
    class TrimSlider : public FineTuneSlider
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
    };

    TrimKnobLookAndFeel trimLookAndFeel;
    TrimSlider trimSlider;
    EditableValueLabel trimLabel;

private:
    static constexpr int snapshotSize = 31;
    using Snapshot = std::array<float, snapshotSize>;

    float unscaledTop (int index) const noexcept;
    bool rowExists (int index) const noexcept;
    bool overMatchButton (juce::Point<float> position, int row) const noexcept;
    void updateCursor();
    Snapshot takeSnapshot() const noexcept;
    bool tpMaxDotLit (double now) const noexcept;
    juce::Rectangle<int> rowArea (int index) const noexcept;
    void clickRow (int row, juce::Point<float> position);
    void setUpTrimControls();
    void styleTrimLabel();
    void commitTypedTrim();
    juce::String trimText() const;

    // Drawing (LoudnessPanelPaint.cpp).
    void paintValueRow (juce::Graphics&,
                        int index,
                        const juce::String& label,
                        float value,
                        float labelLevel,
                        float valueLevel,
                        float valueSize,
                        double flashUntil,
                        double now,
                        int labelX = 4) const;
    void paintSeparator (juce::Graphics&, float y, bool dashed) const;
    void paintGainRows (juce::Graphics&, double now) const;
    void paintTrimRows (juce::Graphics&, double now) const;
    void paintTpMaxRow (juce::Graphics&, double now) const;
    void paintCorrelationRow (juce::Graphics&, double now) const;
    void paintReferenceRow (juce::Graphics&) const;
    void paintMatchRow (juce::Graphics&, double now) const;
    void paintGroupRows (juce::Graphics&) const;
    void paintResetButton (juce::Graphics&, double now) const;
    void paintGainBar (juce::Graphics&, float top, float value) const;

    float lufsI = -140.0f, lufsS = -140.0f, lufsM = -140.0f, lra = 0.0f;
    float matchValue;
    bool matchHeld = false;
    double driftSwellUntil = 0.0;
    bool matchButtonVisible = false;
    bool matchButtonHover = false;
    float peakOut = -140.0f, tpMax = -140.0f, plr = 0.0f;
    float correlation = 1.0f;
    juce::String channelFormat{"STEREO"};
    bool stereo = true;
    bool hasLfe = false;
    float lfePeak = -140.0f;
    bool referenceAvailable = false;
    bool reference51 = false;
    int correlationState = 0;
    float trimPeak = -140.0f;
    float grSlow = 0.0f, grFast = 0.0f, grMax = 0.0f;
    bool tpMaxClear = true;
    double tpMaxFlashUntil = 0.0, trimPeakFlashUntil = 0.0, grMaxFlashUntil = 0.0, lufsIFlashUntil = 0.0, lraFlashUntil = 0.0;
    bool resetHover = false;
    bool resetPressed = false;
    double resetFlashUntil = 0.0;
    Snapshot lastSnapshot{};
    bool wasAnimating = false;
    int hoverRow = -1;
    bool lastBlinkLit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessPanel)
};
