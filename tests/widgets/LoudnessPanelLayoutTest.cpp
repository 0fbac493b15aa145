// The loudness panel's rows: tops for each layout, the hit test, the correlation states and the
// help texts.
#include "MeterTestSupport.h"
#include "widgets/LoudnessPanel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using P = LoudnessPanel;

// Panels under test sit 200 wide in a themed parent. The default height of 442 exceeds the stereo
// design height of 408, so the tops come out unscaled unless a test asks for less room or a taller
// layout.
struct PanelRig
{
    explicit PanelRig (int height = 442) : panel (host.theme)
    {
        // With the timer off, nothing but the test's own calls can change the panel between two
        // checks.
        panel.stopTimer();
        host.hold (panel, {0, 0, 200, height});
    }

    // Must stay declared before panel: members are built in this order, and panel's constructor
    // takes host.theme. Destruction runs in reverse, so the theme also outlives the panel.
    widgettest::ThemedParent host;
    LoudnessPanel panel;
};

// Rows 2..14 of a plain stereo layout.
constexpr float stereoTops[] = {46, 68, 90, 116, 138, 160, 184, 206, 228, 250, 272, 294, 386};
} // namespace

TEST (LoudnessPanelLayout, StereoWithoutLfe)
{
    PanelRig rig;
    // The last row starts at 386 and is 22 high, which gives 408.
    EXPECT_FLOAT_EQ (rig.panel.designHeight(), 408.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::peakOutRow), 0.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::corrRow), 22.0f);
    // The table starts at row 2, hence the index row - 2: row 8, LUFS-I, reads stereoTops[6],
    // which is 184.
    for (auto row = 2; row <= 14; ++row)
        EXPECT_FLOAT_EQ (rig.panel.rowTop (row), stereoTops[row - 2]) << row;
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::lufsIRow), 184.0f);
    // The GROUP rows have their tops below PLR whether drawn or not.
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::groupLufsIRow), 316.0f);
    // Three rows of 22 follow PLR at 294: 316, 338 and 360. They end at 382, four above row 14 at
    // 386.
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::groupTpMaxRow), 338.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::groupLraRow), 360.0f);
    // A row that the layout leaves out and an index that is no row at all give the same answer,
    // -1. The valid indices are 0..20, so 21 is the first one past the end.
    for (auto absent : {(int)P::lfePeakRow, (int)P::tpOutRow, (int)P::refRow, -1, 21, 99})
        EXPECT_FLOAT_EQ (rig.panel.rowTop (absent), -1.0f) << absent;
}

TEST (LoudnessPanelLayout, MonoMovesTheLowerRowsUp)
{
    PanelRig rig;
    rig.panel.setChannelFormat ("MONO", false, false);
    // One row of 22 fewer than stereo: 408 - 22 = 386. Everything below the missing correlation
    // row closes the gap.
    EXPECT_FLOAT_EQ (rig.panel.designHeight(), 386.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::corrRow), -1.0f);
    for (auto row = 2; row <= 14; ++row)
        EXPECT_FLOAT_EQ (rig.panel.rowTop (row), stereoTops[row - 2] - 22.0f) << row;
}

TEST (LoudnessPanelLayout, FiveOnePutsLfePeakWhereCorrWas)
{
    PanelRig rig;
    rig.panel.setChannelFormat ("5.1", false, true);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::lfePeakRow), 22.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::corrRow), -1.0f);
    // LFE PEAK takes over the slot at 22, so the rows below it keep their stereo tops.
    for (auto row = 2; row <= 14; ++row)
        EXPECT_FLOAT_EQ (rig.panel.rowTop (row), stereoTops[row - 2]) << row;
    EXPECT_EQ (rig.panel.rowAt (30.0f), (int)P::lfePeakRow);
}

TEST (LoudnessPanelLayout, ReferenceRowsWithFiveOneOn)
{
    // Both reference rows bring the design height to 408 + 2 * 22 = 452, which would be scaled
    // down in the default 442. At 600 the tops can be compared unscaled.
    PanelRig rig (600);
    rig.panel.setChannelFormat ("5.1", false, true);
    rig.panel.setReferenceRows (true, true);
    EXPECT_FLOAT_EQ (rig.panel.designHeight(), 452.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::tpOutRow), 206.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::refRow), 228.0f);
    // The reference rows go in below LUFS-I (row 8, top 184) at 206 and 228. Rows up to 8
    // therefore stay, and the later ones move down by 2 * 22 = 44.
    for (auto row = 2; row <= 8; ++row)
        EXPECT_FLOAT_EQ (rig.panel.rowTop (row), stereoTops[row - 2]) << row;
    for (auto row = 9; row <= 14; ++row)
        EXPECT_FLOAT_EQ (rig.panel.rowTop (row), stereoTops[row - 2] + 44.0f) << row;

    // Available without 5.1: REF right below LUFS-I, no TP OUT, rows 9..14 down 22.
    rig.panel.setReferenceRows (true, false);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::tpOutRow), -1.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::refRow), 206.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::matchRow), 228.0f);

    // 5.1 asked for while the layout allows none: neither row.
    rig.panel.setReferenceRows (false, true);
    // The request for 5.1 is dropped when the first argument is false, so the getter reports what
    // is in force and not what was asked for.
    EXPECT_FALSE (rig.panel.isReference51());
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::tpOutRow), -1.0f);
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::refRow), -1.0f);
}

TEST (LoudnessPanelLayout, ShortPanelScalesTheTops)
{
    PanelRig rig (300);
    // Below the design height each top is multiplied by height / design height, here 300 / 408.
    // The next check states the result as a plain number, 135.3, so that it does not depend on the
    // same formula.
    EXPECT_NEAR (rig.panel.rowTop (P::lufsIRow), 184.0f * 300.0f / 408.0f, 1.0e-3f);
    EXPECT_NEAR (rig.panel.rowTop (P::lufsIRow), 135.3f, 0.05f);
    // The marker for an absent row must not be scaled with the tops, or callers comparing with -1
    // would miss it.
    EXPECT_FLOAT_EQ (rig.panel.rowTop (P::tpOutRow), -1.0f);
    // Rows stay 22 high: the hit test spans 22 from each scaled top of the group rows.
    const auto groupTop = rig.panel.rowTop (P::groupLufsIRow);
    // The group rows overlap once scaled: this one starts at about 232.4 and the next at 248.5,
    // while y is about 253.9. The upper row wins the overlap.
    EXPECT_EQ (rig.panel.rowAt (groupTop + 21.5f), (int)P::groupLufsIRow);
    // The first rows hit-test unscaled.
    EXPECT_EQ (rig.panel.rowAt (21.0f), (int)P::peakOutRow);
}

TEST (LoudnessPanelLayout, HitTest)
{
    PanelRig rig;
    struct Case
    {
        float y;
        int row;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // A row begins exactly at its top, and the gap under it still belongs to it: row 4 spans
    // 90..112 but also answers for 115. The group rows take 316..382 out of row 13, which gets the
    // last four back, so 382 gives 13 again. Negative, NaN and anything from 408 down is no row,
    // even inside the 442 high panel.
    const Case stereo[] = {{-1.0f, -1},  {nan, -1},    {0.0f, 0},    {21.9f, 0},   {22.0f, 1},   {45.9f, 1},
                           {46.0f, 2},   {100.0f, 4},  {115.0f, 4},  {116.0f, 5},  {150.0f, 6},  {170.0f, 7},
                           {190.0f, 8},  {205.9f, 8},  {206.0f, 9},  {300.0f, 13}, {316.0f, 18}, {340.0f, 19},
                           {381.9f, 20}, {382.0f, 13}, {386.0f, 14}, {407.9f, 14}, {408.0f, -1}, {441.0f, -1}};
    for (const auto& c : stereo)
        EXPECT_EQ (rig.panel.rowAt (c.y), c.row) << c.y;

    PanelRig tall (600);
    tall.panel.setChannelFormat ("5.1", false, true);
    tall.panel.setReferenceRows (true, true);
    // With both reference rows in place, 210 and 230 hit rows 16 and 17. Row 9 starts at 206 + 44
    // = 250 and row 14 at 386 + 44 = 430.
    const Case fiveOne[] = {
        {10.0f, 0}, {30.0f, 15}, {50.0f, 2}, {190.0f, 8}, {210.0f, 16}, {230.0f, 17}, {250.0f, 9}, {430.0f, 14}};
    for (const auto& c : fiveOne)
        EXPECT_EQ (tall.panel.rowAt (c.y), c.row) << c.y;
}

TEST (LoudnessPanelLayout, CorrelationStatesHaveHysteresis)
{
    PanelRig rig;
    struct Step
    {
        float value;
        int state;
    };
    // One panel runs through all steps, so their order matters. 0.12 keeps state 0 at the start
    // but also keeps state 1 after 0.05; 0.15 is enough to leave it. Likewise -0.07 keeps state 2
    // and -0.05 leaves it. State 2 can be entered straight from 0, but is left through state 1
    // even for 0.9, and the next value then reaches 0. NaN in state 0 changes nothing.
    const Step steps[] = {{0.12f, 0},
                          {0.05f, 1},
                          {0.12f, 1},
                          {0.15f, 0},
                          {-0.2f, 2},
                          {-0.07f, 2},
                          {-0.05f, 1},
                          {0.5f, 0},
                          {-0.11f, 2},
                          {0.9f, 1},
                          {0.2f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& step : steps)
    {
        rig.panel.setCorrelation (step.value);
        EXPECT_EQ (rig.panel.getCorrelationState(), step.state) << step.value;
    }
}

TEST (LoudnessPanelLayout, HelpTextsOfEveryRow)
{
    // Indexed by row number, so the order is that of the row constants. The second text is split
    // before "1.0" because a hex escape swallows all hex digits that follow it.
    const char* const texts[] = {
        "Sample peak at the engine output",
        "Stereo correlation \xe2\x80\x94 +1.0 mono, 0 decorrelated, \xe2\x88\x92"
        "1.0 out of phase",
        "Sustained gain reduction \xe2\x80\x94 addressable with Composure",
        "Peak-catching gain reduction \xe2\x80\x94 addressable with Grip",
        "Peak gain reduction since last reset (click to reset)",
        "Final output trim \xe2\x80\x94 use available headroom or pull down for delivery",
        "Sample peak after TRIM at the Borea output, before QUOR. Positive values mean it is above 0 dBFS.",
        "Inter-sample peak (true-peak) at the Borea output, before QUOR. Dot flashes above 0 dBFS. Click row to reset.",
        "Integrated loudness \xe2\x80\x94 the headline number",
        "Input minus output, integrated: negative when Borea is adding loudness. What MATCH captures if you press now.",
        "Short-term loudness \xe2\x80\x94 3 second window",
        "Momentary loudness \xe2\x80\x94 400 ms window",
        "Loudness range \xe2\x80\x94 long-term dynamic spread",
        "Peak-to-loudness ratio \xe2\x80\x94 a measure of dynamics",
        "Reset all time-integrated readouts (input peaks, LUFS, LRA, TP MAX, GR MAX, TRIM PEAK)",
        "LFE channel sample peak. LFE bypasses the skyhook and is not stabilised; this is for monitoring only. Click row to "
        "reset.",
        "True-peak max-hold at plugin output, post-TRIM. Click to reset",
        "Measurement reference for LUFS and TP: current layout or 5.1 folddown for Atmos delivery",
        "Integrated loudness of the whole linked group. The program-level delivery number.",
        "Highest true peak across all linked instances. Use RESET to clear.",
        "Loudness range of the whole linked group.",
    };
    // The table needs an entry for every row up to rowCount: a new row without a text here would
    // read past its end.
    for (auto row = 0; row < P::rowCount; ++row)
    {
        EXPECT_EQ (P::rowHelpText (row, false), metertest::utf8 (texts[row])) << row;
        // The second argument matters to the MATCH row alone, whose held text is checked after the
        // loop.
        if (row != P::matchRow)
        {
            EXPECT_EQ (P::rowHelpText (row, true), metertest::utf8 (texts[row])) << row;
        }
    }
    EXPECT_EQ (P::rowHelpText (P::matchRow, true),
               "How far the held match has drifted since press, short-term. Re-press to re-capture.");
    // Indices on either side of the valid range give an empty string, whatever the flag.
    EXPECT_EQ (P::rowHelpText (-1, false), juce::String());
    EXPECT_EQ (P::rowHelpText (21, true), juce::String());
}
