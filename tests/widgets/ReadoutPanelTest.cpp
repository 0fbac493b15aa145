// The readout panel over a real processor's "nv_k48_trim_s": texts and alarms, the rows a
// new record repaints, the MATCH flash, typed TRIM, hover cells and the layout flags.
#include "QuorTestSupport.h"
#include "editor/HelpTexts.h"
#include "support/TestClock.h"
#include "widgets/ReadoutPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using widgettest::GestureRecorder;
using Kind = GestureRecorder::Kind;

namespace
{
// Records the areas the panel asks to repaint.
class RecordingPanel : public ReadoutPanel
{
public:
    using ReadoutPanel::ReadoutPanel;
    std::vector<juce::Rectangle<int>> repainted;

protected:
    // Notes the area and passes it on, so the real repaint still happens and the panel behaves as
    // it would without the recording.
    void repaintArea (juce::Rectangle<int> area) override
    {
        repainted.push_back (area);
        ReadoutPanel::repaintArea (area);
    }
};

// A panel on a real processor's trim parameter. The processor sits in the base class, so it is
// built before the panel that binds to it and destroyed after it.
struct PanelRig : quortest::ProcessorRig
{
    explicit PanelRig (bool lfe = false, bool groups = false, bool height = false)
        : host (PhosphorThemeType::gold), panel (host.theme, trim(), lfe, groups, height)
    {
        // The panel is 185 x 370, and the coordinates in the tests are local to it, not to the
        // parent.
        host.hold (panel, {332, 80, 185, 370});
    }

    widgettest::ThemedParent host;
    RecordingPanel panel;
};

// Joins the rig, with its three flags off, to the test framework. Tests that need other flags
// build a PanelRig themselves.
struct QuorPanel : PanelRig, ::testing::Test
{
};

ReadoutPanel::Values validValues()
{
    ReadoutPanel::Values v;
    v.pkIn = -6.0f;
    v.clipDepth = 1.0f;
    v.clipPercent = 0.4f;
    v.tp = -1.0f;
    v.tpMax = -0.8f;
    v.lufsI = -10.0f;
    v.lra = 5.0f;
    v.valuesValid = true;
    return v;
}

// Stands for a finished edit of the trim label. The notification is synchronous, so the parameter
// has its new value on return.
void typeTrim (ReadoutPanel& panel, const juce::String& text)
{
    panel.trimLabel.setText (text, juce::sendNotificationSync);
}
} // namespace

TEST_F (QuorPanel, InitialTexts)
{
    // No record has been set yet. Peak values start as dashes, while LUFS and LFE start as their
    // lowest numbers.
    EXPECT_EQ (panel.pkInText(), "-- dB");
    EXPECT_EQ (panel.tpText(), "-- dB");
    EXPECT_EQ (panel.tpMaxText(), "-- dB");
    EXPECT_EQ (panel.lufsText(), "-100.0");
    EXPECT_EQ (panel.lfeText(), "-140.0 dB");
    EXPECT_EQ (panel.matchText(), "");
    EXPECT_EQ (panel.trimText(), "0.0 dB");
    EXPECT_FALSE (panel.anyAlarm());
}

TEST (QuorReadoutTexts, FormatsRoundHalfAwayFromZero)
{
    PanelRig rig;
    struct Case
    {
        std::function<void (ReadoutPanel::Values&)> set;
        std::function<juce::String (const ReadoutPanel&)> text;
        juce::String expected;
    };
    const auto pk = [] (const ReadoutPanel& p) { return p.pkInText(); };
    const auto tp = [] (const ReadoutPanel& p) { return p.tpText(); };
    // The dashes depend on the raw value, not on the rounded one: -120 gives dashes, while -119.96
    // still prints as -120.0. Values such as 2.25 and 0.0625 are exact in binary and so are true
    // ties, going to 2.3 and 0.063. 3.05f is stored slightly below 3.05 and therefore reads 3.0.
    // Zero has a plus sign for PK IN, and a match that is not valid has no text.
    const std::vector<Case> cases{
        {[] (auto& v) { v.pkIn = -120.0f; }, pk, "-- dB"},
        {[] (auto& v) { v.pkIn = -119.96f; }, pk, "-120.0 dB"},
        {[] (auto& v) { v.pkIn = -3.04f; }, pk, "-3.0 dB"},
        {[] (auto& v) { v.pkIn = 0.0f; }, pk, "+0.0 dB"},
        {[] (auto& v) { v.pkIn = 2.25f; }, pk, "+2.3 dB"},
        {[] (auto& v) { v.pkIn = std::numeric_limits<float>::quiet_NaN(); }, pk, "-- dB"},
        {[] (auto& v) { v.tp = -0.5f; }, tp, "-0.500 dB"},
        {[] (auto& v) { v.tp = 0.25f; }, tp, "+0.250 dB"},
        {[] (auto& v) { v.tp = -130.0f; }, tp, "-- dB"},
        {[] (auto& v) { v.tp = 0.0625f; }, tp, "+0.063 dB"},
        {[] (auto& v) { v.clipPercent = 0.25f; }, [] (const ReadoutPanel& p) { return p.clipPercentText(); }, "0.3 %"},
        {[] (auto& v) { v.lufsI = -14.25f; }, [] (const ReadoutPanel& p) { return p.lufsText(); }, "-14.3"},
        {[] (auto& v) { v.clipDepth = 3.05f; }, [] (const ReadoutPanel& p) { return p.clipDepthText(); }, "3.0 dB"},
        {[] (auto& v) { v.lra = 6.75f; }, [] (const ReadoutPanel& p) { return p.lraText(); }, "6.8 LU"},
        {[] (auto& v) { v.lfePeak = -140.0f; }, [] (const ReadoutPanel& p) { return p.lfeText(); }, "-140.0 dB"},
        {[] (auto& v) { v.trim = -4.0f; }, [] (const ReadoutPanel& p) { return p.trimText(); }, "-4.0 dB"},
        {[] (auto& v) { v.match = 1.25f, v.matchValid = true; }, [] (const ReadoutPanel& p) { return p.matchText(); }, "+1.3"},
        {[] (auto& v) { v.match = -0.25f, v.matchValid = true; }, [] (const ReadoutPanel& p) { return p.matchText(); }, "-0.3"},
        {[] (auto& v) { v.match = 2.0f, v.matchValid = false; }, [] (const ReadoutPanel& p) { return p.matchText(); }, ""},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a default record, so nothing carries over from the case before.
        ReadoutPanel::Values v;
        c.set (v);
        rig.panel.setValues (v);
        EXPECT_EQ (c.text (rig.panel), c.expected);
    }
}

TEST_F (QuorPanel, AlarmsLightStrictlyAboveThresholdsWhileValid)
{
    struct Case
    {
        std::function<void (ReadoutPanel::Values&)> set;
        bool valid, clip, tpMax, lufs;
    };
    // Each limit is tried at its exact value, just above it, and above it in a record that is not
    // valid. Clip depth 3.0 is quiet, 3.1 alarms, and 3.1 without valid values is quiet again.
    for (const auto& c : std::vector<Case>{{[] (auto& v) { v.clipDepth = 3.0f; }, true, false, false, false},
                                           {[] (auto& v) { v.clipDepth = 3.1f; }, true, true, false, false},
                                           {[] (auto& v) { v.clipDepth = 3.1f; }, false, false, false, false},
                                           {[] (auto& v) { v.tpMax = 0.0f; }, true, false, false, false},
                                           {[] (auto& v) { v.tpMax = 0.001f; }, true, false, true, false},
                                           {[] (auto& v) { v.tpMax = 0.5f; }, false, false, false, false},
                                           {[] (auto& v) { v.lufsI = -8.0f; }, true, false, false, false},
                                           {[] (auto& v) { v.lufsI = -7.9f; }, true, false, false, true},
                                           {[] (auto& v) { v.lufsI = -7.9f; }, false, false, false, false}})
    {
        auto v = validValues();
        c.set (v);
        // Applied after the setter, because validValues has already set the flag to true.
        v.valuesValid = c.valid;
        panel.setValues (v);
        EXPECT_EQ (panel.clipDepthAlarm(), c.clip);
        EXPECT_EQ (panel.tpMaxAlarm(), c.tpMax);
        EXPECT_EQ (panel.lufsAlarm(), c.lufs);
        EXPECT_EQ (panel.anyAlarm(), c.clip || c.tpMax || c.lufs);
    }
}

TEST_F (QuorPanel, AnAlarmedValueIsDrawnBrighterAndTheLampGlows)
{
    auto v = validValues();
    panel.setValues (v);
    const auto calm = widgettest::render (panel);
    v.tpMax = 0.4f;
    panel.setValues (v);
    const auto alarmed = widgettest::render (panel);

    // Finds the brightest fully opaque pixel in an area. Partly covered pixels are left out, so
    // soft edges do not count.
    const auto brightest = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        float best = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                    best = juce::jmax (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };
    // An alarm lifts the value from level 0.7 to 0.95 and the lamp from 0.3 to 0.7. The LUFS row
    // is the control: it has no alarm and must stay at 0.7 in the alarmed image.
    const juce::Rectangle<int> tpMaxValue (100, 168, 72, 18), lufsValue (90, 206, 82, 26), lamp (41, 13, 9, 9);
    EXPECT_NEAR (brightest (alarmed, tpMaxValue), host.theme.colour (0.95f).getBrightness(), 0.03f);
    EXPECT_NEAR (brightest (calm, tpMaxValue), host.theme.colour (0.7f).getBrightness(), 0.03f);
    EXPECT_NEAR (brightest (alarmed, lufsValue), host.theme.colour (0.7f).getBrightness(), 0.03f);
    EXPECT_NEAR (brightest (alarmed, lamp), host.theme.colour (0.7f).getBrightness(), 0.03f);
    EXPECT_NEAR (brightest (calm, lamp), host.theme.colour (0.3f).getBrightness(), 0.03f);
    // The lit lamp glows around its 8 px circle; the dark one has no glow.
    EXPECT_GT (widgettest::litPixels (alarmed, {35, 7, 20, 20}, 8), widgettest::litPixels (calm, {35, 7, 20, 20}, 8));
}

TEST_F (QuorPanel, RepaintsOnlyTheRowsThatChanged)
{
    const auto base = validValues();
    // The first record changes rows against the initial state, so what it repaints is dropped
    // before counting starts.
    panel.setValues (base);
    panel.repainted.clear();

    panel.setValues (base);
    EXPECT_TRUE (panel.repainted.empty());

    auto v = base;
    v.lufsI = -9.0f;
    panel.setValues (v);
    ASSERT_EQ (panel.repainted.size(), 1u);
    // The row's rectangle comes from the panel itself, and the third argument asks for the full
    // width of 185.
    const auto lufsRow = panel.rowRectangle (229.0f, 18.0f, true);
    EXPECT_EQ (panel.repainted[0], lufsRow);
    EXPECT_EQ (lufsRow.getX(), 0);
    EXPECT_EQ (lufsRow.getWidth(), 185);

    panel.repainted.clear();
    v.lufsI = -7.5f;
    panel.setValues (v);
    ASSERT_EQ (panel.repainted.size(), 2u);
    EXPECT_EQ (panel.repainted[0], lufsRow);
    // Going from -9 to -7.5 crosses the limit of -8, so the lamp needs a repaint besides the row.
    // Its area reaches 18 px to each side of the lamp's centre at (45, 17), which takes in the
    // glow and starts at y -1.
    EXPECT_EQ (panel.repainted[1], juce::Rectangle<int> (27, -1, 36, 36));

    // A value change below the shown precision repaints nothing, and a NaN never skips the check.
    panel.repainted.clear();
    // Prints as -7.5, just like the value before.
    v.lufsI = -7.51f;
    panel.setValues (v);
    EXPECT_TRUE (panel.repainted.empty());
    // NaN never equals itself, so comparing the numbers would repaint this row on every record.
    // The second call below repaints nothing because its text is the same.
    v.lra = std::numeric_limits<float>::quiet_NaN();
    panel.setValues (v);
    EXPECT_EQ (panel.repainted.size(), 1u);
    panel.repainted.clear();
    panel.setValues (v);
    EXPECT_TRUE (panel.repainted.empty()) << "the NaN row's text is unchanged";
}

TEST_F (QuorPanel, MatchFlashRepaintsItsRowUntilItEndsAndOnceAfter)
{
    auto v = validValues();
    v.match = 1.0f;
    v.matchValid = true;
    panel.setValues (v);
    // The test clock counts milliseconds. With the time set by hand, each point of the flash can
    // be hit exactly.
    testsupport::testclock::set (100000.0);
    panel.startMatchFlash();
    const auto matchRow = panel.rowRectangle (246.0f, 13.0f, false);

    // Sends the same record again and counts the repaints of the match row. As no value has
    // changed, each one counted comes from the flash.
    auto matchRepaints = [&]
    {
        panel.repainted.clear();
        panel.setValues (v);
        return (int)std::count (panel.repainted.begin(), panel.repainted.end(), matchRow);
    };
    // These are 10, 1000 and 1999 ms after the start, all inside the flash of 2 seconds.
    for (const auto at : {100010.0, 101000.0, 101999.0})
    {
        testsupport::testclock::set (at);
        EXPECT_EQ (matchRepaints(), 1) << at;
        EXPECT_TRUE (panel.isFlashing());
    }
    testsupport::testclock::set (102001.0);
    // The flash is over at 2001 ms, but the row still shows its last swell until it is painted
    // again. Without this final repaint the label could stay dimmed.
    EXPECT_EQ (matchRepaints(), 1) << "once more after the end";
    EXPECT_FALSE (panel.isFlashing());
    testsupport::testclock::set (102100.0);
    EXPECT_EQ (matchRepaints(), 0);

    // The swell: 0.7 + 0.3 sin (4 pi t) scales the label's alpha (level 0.85) between 0.4 and 1.0.
    const auto labelAlpha = [&] (double at)
    {
        // Renders at the given time and returns the highest alpha among the label's pixels. The
        // strongest pixel stands for the glyph's body, so thin edges do not lower the result.
        testsupport::testclock::set (at);
        const auto image = widgettest::render (panel);
        int best = 0;
        for (int y = 236; y < 248; ++y)
            for (int x = 5; x < 60; ++x)
                best = juce::jmax (best, (int)image.getPixelAt (x, y).getAlpha());
        return best;
    };
    testsupport::testclock::set (200000.0);
    panel.startMatchFlash();
    // The sine has a period of half a second, so 125 ms is a quarter of it: 4 pi * 0.125 = pi / 2
    // gives 0.7 + 0.3 = 1.0. At 375 ms it gives 0.7 - 0.3 = 0.4, which is alpha 102, and at 0 ms
    // it gives 0.7.
    EXPECT_NEAR (labelAlpha (200125.0), 255, 2);       // sin = 1 at t = 200.125 s
    EXPECT_NEAR (labelAlpha (200375.0), 0.4 * 255, 3); // sin = -1
    EXPECT_NEAR (labelAlpha (200000.0), 0.7 * 255, 3);
    testsupport::testclock::set (202001.0);
    // No new record was set after the flash, so painting itself has to see from the clock that it
    // is over.
    EXPECT_NEAR (labelAlpha (202001.0), 255, 2) << "level 0.4, opaque, once the flash is over";
}

TEST_F (QuorPanel, PaintClippedToTheTrimRowSkipsCulledRows)
{
    auto v = validValues();
    v.pkIn = -1.0f;
    panel.setValues (v);
    const auto full = widgettest::render (panel);

    const auto trimRow = panel.rowRectangle (136.0f, 13.0f, false);
    juce::Image clipped (juce::Image::ARGB, 185, 370, true);
    {
        juce::Graphics g (clipped);
        g.reduceClipRegion (trimRow);
        panel.paint (g);
    }
    // Inside the clip the row matches the full paint (the knob child aside).
    int differing = 0;
    // Starts at x 60 because the knob, a child ending at x 52, is in the full render but is not
    // drawn by a direct call of paint.
    for (int y = trimRow.getY(); y < trimRow.getBottom(); ++y)
        for (int x = 60; x < 185; ++x)
            differing += full.getPixelAt (x, y) != clipped.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);
    // The culled rows drew no glow layer: the PK IN row's layer was last rendered by the full paint.
    const auto* pkLayer = &panel.rowGlows[0];
    // Taken as the identity of the layer's pixel data. If it is still the same object after the
    // second paint, the layer was not rendered into a new image.
    const auto before = pkLayer->glowImage.getPixelData();
    // Changes the PK IN text, so a paint that did reach the row would need a new glow.
    v.pkIn = -2.0f;
    panel.setValues (v);
    {
        juce::Graphics g (clipped);
        g.reduceClipRegion (trimRow);
        panel.paint (g);
    }
    EXPECT_EQ (pkLayer->glowImage.getPixelData(), before) << "PK IN was culled, so its glow was not rendered again";
}

TEST_F (QuorPanel, TypedTrimSetsTheMagnitudeAsOneGesture)
{
    struct Case
    {
        juce::String text;
        float expected;
    };
    // The parameter holds a magnitude, so -4 and 4 both give 4. 45 stops at the limit of 30, and
    // .25 goes to 0.3 on the 0.1 grid. Text without a finite number, which includes nan, inf and
    // the overflowing 1e999, leaves the 7 set before each case.
    for (const auto& c : {Case{"-4", 4.0f},
                          Case{"4", 4.0f},
                          Case{" 4 ", 4.0f},
                          Case{"45", 30.0f},
                          Case{"+2.5 dB", 2.5f},
                          Case{".5", 0.5f},
                          Case{"-.25", 0.3f},
                          Case{"abc", 7.0f},
                          Case{"", 7.0f},
                          Case{"-", 7.0f},
                          Case{"nan", 7.0f},
                          Case{"inf", 7.0f},
                          Case{"1e999", 7.0f}})
    {
        set (ids::quorTrim, 7.0f);
        GestureRecorder recorder (*processor);
        panel.trimLabel.setText ("x", juce::dontSendNotification); // a prior text, so "" is a change
        typeTrim (panel, c.text);
        EXPECT_NEAR (get (ids::quorTrim), c.expected, 1.0e-4f) << c.text;
        // The label keeps no text after an edit; the trim the user sees comes from trimText.
        EXPECT_EQ (panel.trimLabel.getText(), "") << c.text;
        // An expected 7 marks a rejected entry. A new case that really types 7 would also count as
        // unchanged, as it has nothing to move.
        const auto changed = c.expected != 7.0f;
        EXPECT_EQ (recorder.count (Kind::begin, ids::quorTrim), changed ? 1 : 0) << c.text;
        EXPECT_EQ (recorder.count (Kind::end, ids::quorTrim), changed ? 1 : 0) << c.text;
        EXPECT_TRUE (recorder.changesInsideGestures (ids::quorTrim));
    }

    // The edit text is the shown trim without sign or unit added.
    set (ids::quorTrim, 3.0f);
    // The minus is there although the parameter holds +3, and the unit is left out. Confirming the
    // text as it stands gives 3 again, since typing drops the sign.
    EXPECT_EQ (panel.trimLabel.getEditText(), "-3.0");
}

TEST_F (QuorPanel, KnobMovesUpdateTheTrimRowAtOnce)
{
    panel.repainted.clear();
    // No record is sent here: the panel must follow the parameter by itself. The magnitude 6.5 is
    // shown as -6.5 dB, and zero is shown without a minus.
    set (ids::quorTrim, 6.5f);
    EXPECT_EQ (panel.trimText(), "-6.5 dB");
    EXPECT_FALSE (panel.repainted.empty());
    set (ids::quorTrim, 0.0f);
    EXPECT_EQ (panel.trimText(), "0.0 dB");
}

TEST_F (QuorPanel, HoverCellsInOrder)
{
    auto v = validValues();
    panel.setValues (v);
    struct Case
    {
        float x, y;
        juce::String expected;
    };
    // The lamp takes the hover within 8 px of its centre at x 45, so 52.9 still hits it and 53.1
    // falls through to the panel. LUFS and MATCH meet between y 233 and 235, MATCH and LRA between
    // 250 and 251. The points at 290 and 310 are empty because this panel has neither lower
    // section.
    for (const auto& c : {Case{45, 17, helptexts::readoutAlarmLight},
                          Case{52.9f, 17, helptexts::readoutAlarmLight},
                          Case{53.1f, 17, helptexts::readoutPanel},
                          Case{100, 30, ""},
                          Case{100, 50, helptexts::readoutPkIn},
                          Case{100, 70, helptexts::readoutClipDepth},
                          Case{100, 90, helptexts::readoutClipPercent},
                          Case{100, 110, ""},
                          Case{120, 130, helptexts::readoutTrim},
                          Case{100, 150, helptexts::readoutTp},
                          Case{100, 175, helptexts::readoutTpMax},
                          Case{100, 233, helptexts::readoutLufsI},
                          Case{100, 235, helptexts::readoutMatch},
                          Case{100, 250, helptexts::readoutMatch},
                          Case{100, 251, helptexts::readoutLra},
                          Case{100, 290, ""},
                          Case{100, 310, ""}})
        EXPECT_EQ (panel.helpTextForCell (panel.cellAt ({c.x, c.y})), c.expected) << c.x << "," << c.y;

    // The cells stay where they are, but their texts now depend on the state: three values are in
    // alarm, and a held match turns its help into the drift text.
    v.clipDepth = 4.0f;
    v.tpMax = 1.0f;
    v.lufsI = -6.0f;
    v.matchHeld = true;
    panel.setValues (v);
    EXPECT_EQ (panel.helpTextForCell (panel.cellAt ({45, 17})), "Alarm -- a readout has exceeded its limits  check the readout panel");
    EXPECT_EQ (panel.helpTextForCell (panel.cellAt ({100, 70})), "CLIP DEPTH alarm -- clipping deeper than 3 dB  ease DRIVE back");
    EXPECT_EQ (panel.helpTextForCell (panel.cellAt ({100, 175})), helptexts::readoutTpMaxAlarm);
    EXPECT_EQ (panel.helpTextForCell (panel.cellAt ({100, 220})), helptexts::readoutLufsAlarm);
    EXPECT_EQ (panel.helpTextForCell (panel.cellAt ({100, 240})), helptexts::readoutDrift);

    // Moves call the hook; the children forward theirs; the pill calls onReset.
    std::vector<juce::String> said;
    int resets = 0;
    panel.onHoverHelp = [&said] (const juce::String& text) { said.push_back (text); };
    panel.onReset = [&resets] { ++resets; };
    // The two children are entered through their own handlers, so their texts get here only if the
    // panel forwards them to its hook.
    panel.mouseMove (widgettest::mouseEvent (panel, {100, 50}, {}));
    panel.trimKnob.mouseEnter (widgettest::mouseEvent (panel.trimKnob, {20, 20}, {}));
    panel.resetButton.mouseEnter (widgettest::mouseEvent (panel.resetButton, {5, 5}, {}));
    panel.mouseExit (widgettest::mouseEvent (panel, {300, 50}, {}));
    EXPECT_EQ (said,
               (std::vector<juce::String>{helptexts::readoutPkIn,
                                          helptexts::trimKnob,
                                          "reset -- clears all accumulating readouts at once",
                                          ""}));
    panel.resetButton.triggerClick();
    // The click is posted, not run in place, so the loop has to turn before the count is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (resets, 1);
}

TEST (QuorReadoutLayout, FlagsPlaceThePillAndTheLowerSection)
{
    // The flags are, in order, LFE, groups and height. With all of them off the pill sits at y
    // 282; with all on it moves 48 px down to make room for the lower section.
    PanelRig plain (false, false, false);
    EXPECT_EQ (plain.panel.resetButton.getBounds(), juce::Rectangle<int> (122, 282, 52, 20));
    EXPECT_EQ (plain.panel.trimKnob.getBounds(), juce::Rectangle<int> (-4, 113, 56, 56));
    EXPECT_EQ (plain.panel.trimLabel.getBounds(), juce::Rectangle<int> (101, 124, 52, 15));
    EXPECT_EQ (plain.panel.helpTextForCell (plain.panel.cellAt ({100, 290})), "");
    EXPECT_EQ (plain.panel.helpTextForCell (plain.panel.cellAt ({100, 315})), "");
    // No lower section: nothing drawn below the LRA row apart from the pill.
    plain.panel.resetButton.setVisible (false);
    // The area runs from y 278 to the panel's bottom edge, 278 + 92 = 370. The pill lies inside it
    // and had to be hidden first.
    EXPECT_EQ (widgettest::litPixels (widgettest::render (plain.panel), {0, 278, 185, 92}, 1), 0);

    PanelRig full (true, true, true);
    EXPECT_EQ (full.panel.resetButton.getBounds(), juce::Rectangle<int> (122, 330, 52, 20));
    // The same two points that gave no help on the plain panel now hit the LFE row and the clip
    // balance.
    EXPECT_EQ (full.panel.helpTextForCell (full.panel.cellAt ({100, 290})), helptexts::readoutLfePeak);
    EXPECT_EQ (full.panel.helpTextForCell (full.panel.cellAt ({100, 315})), helptexts::readoutClipBalance);

    // Groups without height draw no "H" entry at x 132..171 minus the "%" sign.
    PanelRig noHeight (false, true, false);
    // Both panels have groups and differ in the height flag, and with it in the LFE row higher up.
    // The sampled area is therefore kept to the place of the "H" entry.
    const auto withH = widgettest::render (full.panel);
    const auto withoutH = widgettest::render (noHeight.panel);
    EXPECT_GT (widgettest::litPixels (withH, {130, 308, 28, 14}, 128), 0);
    EXPECT_EQ (widgettest::litPixels (withoutH, {130, 308, 28, 14}, 128), 0);

    // The LFE dot is drawn at every paint, whatever the level.
    PanelRig lfe (true, false, false);
    // One level at the bottom of the scale and one near the top: the dot's pixel must be opaque
    // and equally bright for both.
    for (const auto level : {-140.0f, -3.0f})
    {
        ReadoutPanel::Values v;
        v.lfePeak = level;
        lfe.panel.setValues (v);
        const auto dot = widgettest::render (lfe.panel).getPixelAt (66, 293);
        EXPECT_EQ (dot.getAlpha(), 255) << level;
        EXPECT_NEAR (dot.getBrightness(), lfe.host.theme.colour (0.95f).getBrightness(), 0.03f);
    }
}
