// Under Xvfb: the loudness panel paints only when a value changed or something animates, and a
// pending over keeps the TP MAX dot blinking until it is reset.
#include "MeterTestSupport.h"
#include "widgets/LoudnessPanel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using P = LoudnessPanel;

// Member order carries the setup. The clock comes first, so the override is in place for the
// panel's whole life. ShownWidget gives the panel its bounds before the counters ask for
// getLocalBounds and rowTop, and it is destroyed before the panel it refers to. The row counters
// are inset by 2 to 18 high, so painting that merely touches a neighbouring row's edge does not
// reach them.
struct RepaintRig
{
    RepaintRig()
        : panel (host.theme), shown (panel, panel, {0, 0, 200, 442}, &host.lookAndFeel),
          whole (shown.counterOver (panel.getLocalBounds())),
          tpMaxRow (shown.counterOver ({0, (int)panel.rowTop (P::tpMaxRow) + 2, 200, 18})),
          peakOutRow (shown.counterOver ({0, 2, 200, 18}))
    {
        // The timer callback runs this hook, so a test changes a reading on the rig and the next
        // tick carries it into the panel.
        panel.onUpdate = [this] (LoudnessPanel& p) { feed (p); };
    }

    /** The editor's update hook with the rig's current readings. */
    void feed (LoudnessPanel& p)
    {
        // Both flags derive from the name, so "MONO" passes false twice and gets neither the
        // correlation nor the LFE row.
        p.setChannelFormat (format, format == "STEREO", format == "5.1");
        p.setLufsI (lufsI);
        p.setMatch (match, false);
        p.setCorrelation (correlation);
        p.setTpMaxClear (tpMaxClear);
    }

    // Runs one timer callback by hand and returns how often the counter was painted because of it.
    // A result of 0 means that the loop ran for 80 ms without a paint.
    int tick (widgettest::PaintCounter& counter)
    {
        return shown.paintsNow (counter, [this] { panel.timerCallback(); });
    }
    int tick() { return tick (whole); }

    metertest::ManualClock clock;
    widgettest::ThemedParent host;
    LoudnessPanel panel;
    metertest::ShownWidget shown;
    widgettest::PaintCounter& whole;
    widgettest::PaintCounter& tpMaxRow;
    widgettest::PaintCounter& peakOutRow;

    juce::String format{"STEREO"};
    float lufsI = -14.0f;
    // NaN is unequal even to itself, so comparing the old and new MATCH with a bare != would see a
    // change on every tick.
    float match = std::numeric_limits<float>::quiet_NaN();
    float correlation = 0.8f;
    bool tpMaxClear = true;
};
} // namespace

TEST (LoudnessPanelRepaint, SteadyValuesDoNotRepaint)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    RepaintRig rig;
    // The first tick brings the rig's readings into a fresh panel and has to paint; the ticks
    // after it repeat the same readings.
    EXPECT_GT (rig.tick(), 0);
    // A steady NaN MATCH is steady too.
    for (auto i = 0; i < 5; ++i)
        EXPECT_EQ (rig.tick(), 0) << i;

    rig.lufsI = -13.9f;
    EXPECT_GT (rig.tick(), 0);
    EXPECT_EQ (rig.tick(), 0);
    rig.match = -2.0f;
    EXPECT_GT (rig.tick(), 0);
    EXPECT_EQ (rig.tick(), 0);
    rig.format = "MONO";
    EXPECT_GT (rig.tick(), 0);
    EXPECT_EQ (rig.tick(), 0);
}

TEST (LoudnessPanelRepaint, EachSnapshotValueRepaintsOnce)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    RepaintRig rig;
    // Left in place, the hook would overwrite each setter's value during the tick: LUFS-I set to
    // -9 would be back at -14 before the panel compared it.
    rig.panel.onUpdate = nullptr;
    rig.tick();
    rig.tick();
    auto& p = rig.panel;

    // The changes pile up on one panel, so each must differ from what the earlier ones left:
    // "matchHeld" repeats -1.0 and changes only the flag. Values count even while their row is
    // absent, as lfePeak does before the 5.1 format. tpOut and the group fields are plain members,
    // so only the tick can notice them. "reference" comes after "format", with 5.1 already set.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"lufsI", [&] { p.setLufsI (-9.0f); }},
        {"lufsS", [&] { p.setLufsS (-9.0f); }},
        {"lufsM", [&] { p.setLufsM (-9.0f); }},
        {"lra", [&] { p.setLra (5.0f); }},
        {"match", [&] { p.setMatch (-1.0f, false); }},
        {"matchHeld", [&] { p.setMatch (-1.0f, true); }},
        {"matchButton", [&] { p.setMatchButtonVisible (true); }},
        {"peakOut", [&] { p.setPeakOut (-1.0f); }},
        {"tpMax", [&] { p.setTpMax (-0.5f); }},
        {"plr", [&] { p.setPlr (8.0f); }},
        {"correlation", [&] { p.setCorrelation (0.9f); }},
        {"lfePeak", [&] { p.setLfePeak (-6.0f); }},
        {"tpOut", [&] { p.tpOut = -1.5f; }},
        {"groupLufsI", [&] { p.groupLufsI = -16.0f; }},
        {"groupTpMax", [&] { p.groupTpMax = -1.0f; }},
        {"groupLra", [&] { p.groupLra = 4.0f; }},
        {"groupShown", [&] { p.groupShown = true; }},
        {"groupDimmed", [&] { p.groupDimmed = true; }},
        {"trimPeak", [&] { p.setTrimPeak (-3.0f); }},
        {"grSlow", [&] { p.setGrSlow (-2.0f); }},
        {"grFast", [&] { p.setGrFast (-3.0f); }},
        {"grMax", [&] { p.setGrMax (-4.0f); }},
        {"format", [&] { p.setChannelFormat ("5.1", false, true); }},
        {"reference", [&] { p.setReferenceRows (true, true); }},
    };
    for (const auto& [name, change] : changes)
    {
        // The change is made outside the counted tick, which first lets pending paints finish. The
        // paint must therefore be requested by the timer callback; one requested by the setter
        // would be used up before counting starts.
        change();
        EXPECT_GT (rig.tick(), 0) << name;
        EXPECT_EQ (rig.tick(), 0) << name;
    }
}

TEST (LoudnessPanelRepaint, CorrelationWarningAnimatesAndHighlightsEndWithOneFrame)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    RepaintRig rig;
    rig.tick();
    rig.correlation = 0.0f; // weak: state 1
    // Correlation stays at 0.0 here, so after the first tick only the warning's animation can
    // cause the paints.
    for (auto i = 0; i < 4; ++i)
    {
        rig.clock.advance (50.0);
        EXPECT_GT (rig.tick(), 0) << i;
    }
    rig.correlation = 0.5f; // back to normal: one last frame, then nothing
    EXPECT_GT (rig.tick(), 0);
    EXPECT_EQ (rig.tick(), 0);

    // A click highlight: painting while it runs, once when it has ended, then nothing.
    rig.panel.onReset = [] (P::ResetTarget) {};
    // The y is 272 + 11 = 283, the middle of the 22 high LRA row.
    rig.panel.mouseDown (
        widgettest::mouseEvent (rig.panel, {120.0f, rig.panel.rowTop (P::lraRow) + 11.0f}, widgettest::leftButton));
    // Checked at 50 and 90 ms, while the highlight runs, and at 110 ms, when it is over and one
    // more frame must remove it. The clock then stands still, and nothing may be painted.
    rig.clock.advance (50.0);
    EXPECT_GT (rig.tick(), 0);
    rig.clock.advance (40.0);
    EXPECT_GT (rig.tick(), 0);
    rig.clock.advance (20.0); // 110 ms
    EXPECT_GT (rig.tick(), 0);
    EXPECT_EQ (rig.tick(), 0);
    EXPECT_EQ (rig.tick(), 0);
}

TEST (LoudnessPanelRepaint, PendingOverKeepsTheDotBlinking)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    RepaintRig rig;
    rig.tick();
    rig.tpMaxClear = false;
    EXPECT_GT (rig.tick(), 0);

    // Transport stopped, readings steady: the TP MAX row still changes phase every third of a second.
    auto rowPaints = 0;
    // Taken once the change to the pending over has been painted, so only the blinking that
    // follows is measured.
    const auto otherBefore = rig.peakOutRow.paints;
    for (auto i = 0; i < 40; ++i) // two seconds
    {
        rig.clock.advance (50.0);
        rowPaints += rig.tick (rig.tpMaxRow);
    }
    // Two seconds hold about six phase changes of a third of a second; asking for five leaves room
    // for where the first one falls.
    EXPECT_GE (rowPaints, 5);
    EXPECT_EQ (rig.peakOutRow.paints, otherBefore); // only the row is repainted

    // The reset ends the blink: one frame for the change, then silence.
    rig.tpMaxClear = true;
    EXPECT_GT (rig.tick(), 0);
    // A full second, about three blink phases, so a dot still blinking would be caught.
    for (auto i = 0; i < 20; ++i)
    {
        rig.clock.advance (50.0);
        EXPECT_EQ (rig.tick(), 0) << i;
    }
}
