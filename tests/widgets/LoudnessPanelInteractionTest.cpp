// The loudness panel's clicks and hover: which reset each row sends, the REF toggle, "→ TRIM",
// the reset button's pressed look, help texts and cursors.
#include "MeterTestSupport.h"
#include "editor/HelpTexts.h"
#include "widgets/LoudnessPanel.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using P = LoudnessPanel;
using Target = LoudnessPanel::ResetTarget;

// Calls a LoudnessPanel's mouse handlers directly and records what its hooks report: resets in
// sent, reference choices in references and a count in matchToTrim. No desktop window is needed
// for this. Tests take their positions from rowTop and the box getters, so the clicks follow the
// layout when rows appear or move.
struct ClickRig
{
    ClickRig() : panel (host.theme)
    {
        panel.stopTimer();
        host.hold (panel, {0, 0, 200, 600});
        // The hooks capture this, so a ClickRig must stay where it was constructed; a copied or
        // moved rig would leave them recording into the old one.
        panel.onReset = [this] (Target t) { sent.push_back (t); };
        panel.onMeterReferenceChanged = [this] (bool want51) { references.push_back (want51); };
        panel.onMatchToTrim = [this] { ++matchToTrim; };
    }

    void down (juce::Point<float> p) { panel.mouseDown (widgettest::mouseEvent (panel, p, widgettest::leftButton)); }
    void up (juce::Point<float> p) { panel.mouseUp (widgettest::mouseEvent (panel, p, {})); }
    void click (juce::Point<float> p)
    {
        down (p);
        up (p);
    }
    /** A click in the middle of a row, right of the labels. */
    void clickRow (int row, float x = 120.0f) { click ({x, panel.rowTop (row) + 11.0f}); }

    // Returns the last help text the panel sent for this move, or an empty string if it sent none,
    // so the two cases of an empty result look alike. The hook refers to a local variable and must
    // be cleared before the return; any hook the test had installed is lost as well.
    juce::String hoverAt (juce::Point<float> p)
    {
        juce::String text;
        panel.onHoverHelp = [&text] (const juce::String& t) { text = t; };
        panel.mouseMove (widgettest::mouseEvent (panel, p, {}));
        panel.onHoverHelp = nullptr;
        return text;
    }

    metertest::ManualClock clock;
    widgettest::ThemedParent host;
    LoudnessPanel panel;
    std::vector<Target> sent;
    std::vector<bool> references;
    int matchToTrim = 0;
};
} // namespace

TEST (LoudnessPanelClicks, EachClickableRowSendsItsTarget)
{
    ClickRig rig;
    // This layout contains the LFE PEAK row, and the reference rows switched on next include TP
    // OUT, so every row in the table is there to be clicked.
    rig.panel.setChannelFormat ("5.1", false, true);
    rig.panel.setReferenceRows (true, true);

    struct Case
    {
        int row;
        Target target;
    };
    const Case cases[] = {{P::grMaxRow, Target::GainReductionMax},
                          {P::trimPeakRow, Target::TrimPeak},
                          {P::tpMaxRow, Target::TruePeakMax},
                          {P::lufsIRow, Target::IntegratedLoudness},
                          {P::lraRow, Target::LoudnessRange},
                          {P::lfePeakRow, Target::LfePeak},
                          {P::tpOutRow, Target::OutputTruePeakMax},
                          {P::resetRow, Target::All}};
    for (const auto& c : cases)
    {
        rig.sent.clear();
        rig.clickRow (c.row);
        // Exactly one reset per click is required, and the ASSERT also keeps sent[0] from being
        // read when nothing arrived.
        ASSERT_EQ (rig.sent.size(), 1u) << c.row;
        EXPECT_EQ (rig.sent[0], c.target) << c.row;
    }

    // No other row sends anything, and nothing anywhere sends PeakOut.
    rig.sent.clear();
    for (auto row : {P::peakOutRow,
                     P::grSlowRow,
                     P::grFastRow,
                     P::matchRow,
                     P::lufsSRow,
                     P::lufsMRow,
                     P::plrRow,
                     P::groupLufsIRow,
                     P::groupTpMaxRow,
                     P::groupLraRow})
        rig.clickRow (row);
    EXPECT_TRUE (rig.sent.empty());

    // The sweep starts above the panel at y = -5. Steps of 3 pixels hit a 22-pixel row at least
    // seven times in each of the four columns.
    for (auto y = -5.0f; y < 600.0f; y += 3.0f)
        for (auto x : {2.0f, 60.0f, 120.0f, 190.0f})
            rig.click ({x, y});
    for (auto t : rig.sent)
        EXPECT_NE (t, Target::PeakOut);
}

TEST (LoudnessPanelClicks, TpMaxClickStopsTheBlinkAtOnce)
{
    ClickRig rig;
    rig.panel.setTpMaxClear (false);
    // The rig's onReset only records the target and never touches the flag, so the flag turning
    // clear is the panel's own doing and does not wait for an answer.
    rig.clickRow (P::tpMaxRow);
    EXPECT_TRUE (rig.panel.isTpMaxClear());

    // Without the reset hook the row does nothing, the blink included.
    rig.panel.onReset = nullptr;
    rig.panel.setTpMaxClear (false);
    rig.clickRow (P::tpMaxRow);
    EXPECT_FALSE (rig.panel.isTpMaxClear());
}

TEST (LoudnessPanelClicks, ResetKeepsItsPressedLookUntilRelease)
{
    ClickRig rig;
    const juce::Point<float> reset{170.0f, rig.panel.rowTop (P::resetRow) + 11.0f};
    rig.down (reset);
    EXPECT_TRUE (rig.panel.isResetPressed());
    // The pressed look has no time limit, unlike the value rows, whose highlight ends after 100
    // ms.
    rig.clock.advance (500.0);
    EXPECT_TRUE (rig.panel.isResetPressed());
    rig.up (reset);
    EXPECT_FALSE (rig.panel.isResetPressed());

    // Without onReset the reset row still shows its look, and sends nothing.
    rig.panel.onReset = nullptr;
    rig.sent.clear();
    rig.down (reset);
    EXPECT_TRUE (rig.panel.isResetPressed());
    rig.up (reset);
    // Clicks with a null hook must be checked for before the call, since calling an empty
    // std::function throws std::bad_function_call.
    for (auto row : {P::grMaxRow, P::trimPeakRow, P::lufsIRow, P::lraRow})
        rig.clickRow (row);
    EXPECT_TRUE (rig.sent.empty());
}

TEST (LoudnessPanelClicks, ReferenceToggle)
{
    ClickRig rig;
    // Shows the REF row with the live reference as the current choice. The panel sends a choice
    // only when it differs from the current one.
    rig.panel.setReferenceRows (true, false);
    const auto box = rig.panel.referenceToggleBox();
    const auto y = box.getCentreY();
    const auto live = box.getX() + 10.0f;
    const auto fiveOne = box.getX() + 40.0f;

    rig.click ({live, y}); // the current choice: nothing sent
    EXPECT_TRUE (rig.references.empty());
    rig.click ({box.getX() - 4.0f, y}); // outside the box
    EXPECT_TRUE (rig.references.empty());
    rig.click ({fiveOne, y});
    EXPECT_EQ (rig.references, std::vector<bool> ({true}));
    EXPECT_TRUE (rig.panel.isReference51());

    // The REF row has moved down by the TP OUT row that 5.1 shows.
    const auto movedBox = rig.panel.referenceToggleBox();
    // The move is one row height. The box has to be asked for again after the toggle, because a
    // click at the old y would miss it.
    EXPECT_FLOAT_EQ (movedBox.getY(), box.getY() + 22.0f);
    // 5.1 is now the current choice, so the count stays at one. The old x still fits because only
    // y has changed.
    rig.click ({fiveOne, movedBox.getCentreY()});
    EXPECT_EQ (rig.references.size(), 1u);
    rig.click ({live, movedBox.getCentreY()});
    EXPECT_EQ (rig.references, std::vector<bool> ({true, false}));
    EXPECT_TRUE (rig.sent.empty());
}

TEST (LoudnessPanelClicks, MatchButtonOnlyWhileShownAndInsideItsBox)
{
    ClickRig rig;
    // The box can be read while the button is hidden, so the same point is clicked with the button
    // hidden, shown and hidden again.
    const auto box = rig.panel.matchButtonBox();
    rig.click (box.getCentre());
    EXPECT_EQ (rig.matchToTrim, 0);

    rig.panel.setMatchButtonVisible (true);
    rig.click (box.getCentre());
    EXPECT_EQ (rig.matchToTrim, 1);
    // Three near misses, one pixel beyond the left, right and top edges.
    rig.click ({box.getX() - 1.0f, box.getCentreY()});
    rig.click ({box.getRight() + 1.0f, box.getCentreY()});
    rig.click ({box.getCentreX(), box.getY() - 1.0f});
    EXPECT_EQ (rig.matchToTrim, 1);

    // It has its own hook: it works without onReset.
    rig.panel.onReset = nullptr;
    rig.click (box.getCentre());
    EXPECT_EQ (rig.matchToTrim, 2);
    EXPECT_TRUE (rig.sent.empty());

    rig.panel.setMatchButtonVisible (false);
    rig.click (box.getCentre());
    EXPECT_EQ (rig.matchToTrim, 2);
}

TEST (LoudnessPanelHover, HelpTextsAndCursors)
{
    ClickRig rig;
    rig.panel.setChannelFormat ("5.1", false, true);
    rig.panel.setReferenceRows (true, true);
    const juce::MouseCursor hand (juce::MouseCursor::PointingHandCursor), normal (juce::MouseCursor::NormalCursor);

    for (auto row = 0; row < P::rowCount; ++row)
    {
        if (row == P::corrRow || row == P::trimRow)
            continue; // CORR is absent in 5.1; TRIM is checked below
        const auto text = rig.hoverAt ({190.0f, rig.panel.rowTop (row) + 11.0f});
        EXPECT_EQ (text, P::rowHelpText (row, false)) << row;
        // The clickable rows are written out as numbers, independent of the panel's own decision.
        // If the row constants are renumbered, this list has to follow.
        const auto pointing =
            row == 4 || row == 6 || row == 7 || row == 8 || row == 12 || row == 14 || row == 15 || row == 16 || row == 17;
        EXPECT_EQ (rig.panel.getMouseCursor(), pointing ? hand : normal) << row;
    }

    // The GROUP rows speak even while not drawn.
    EXPECT_FALSE (rig.panel.groupShown);
    EXPECT_EQ (rig.hoverAt ({100.0f, rig.panel.rowTop (P::groupTpMaxRow) + 5.0f}), helptexts::loudnessGroupTpMax);

    // Held Match swaps the MATCH text for the DRIFT one.
    rig.panel.setMatch (-1.0f, true);
    EXPECT_EQ (rig.hoverAt ({20.0f, rig.panel.rowTop (P::matchRow) + 11.0f}), helptexts::loudnessDrift);

    // Over "→ TRIM": its own text and the hand.
    rig.panel.setMatchButtonVisible (true);
    EXPECT_EQ (rig.hoverAt (rig.panel.matchButtonBox().getCentre()), helptexts::loudnessApplyTrim);
    EXPECT_EQ (rig.panel.getMouseCursor(), hand);
    // Away from the button the row's own text and the normal cursor come back, so the hand does
    // not stick.
    EXPECT_EQ (rig.hoverAt ({20.0f, rig.panel.rowTop (P::matchRow) + 11.0f}), helptexts::loudnessDrift);
    EXPECT_EQ (rig.panel.getMouseCursor(), normal);

    // The TRIM row's text shows over the rest of that row.
    EXPECT_EQ (rig.hoverAt ({100.0f, rig.panel.rowTop (P::trimRow) + 11.0f}), helptexts::loudnessTrim);

    // Leaving clears the help line and the cursor.
    juce::String last = "x";
    rig.panel.onHoverHelp = [&last] (const juce::String& t) { last = t; };
    rig.hoverAt ({170.0f, rig.panel.rowTop (P::lufsIRow) + 5.0f});
    // hoverAt has replaced the hook and then cleared it, so it is installed again to catch what
    // mouseExit sends.
    rig.panel.onHoverHelp = [&last] (const juce::String& t) { last = t; };
    rig.panel.mouseExit (widgettest::mouseEvent (rig.panel, {250.0f, 10.0f}, {}));
    EXPECT_EQ (last, juce::String());
    EXPECT_EQ (rig.panel.getMouseCursor(), normal);
}

TEST (LoudnessPanelHover, MovingOntoTheTrimControlsIsAnExitUnderXvfb)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    widgettest::ThemedParent host;
    LoudnessPanel panel (host.theme);
    juce::StringArray sent;
    panel.onHoverHelp = [&sent] (const juce::String& t) { sent.add (t); };
    // The test needs a shown window and real pointer moves: JUCE itself sends the panel a
    // mouseExit when the pointer enters one of its child components, which direct calls to the
    // handlers would not exercise.
    metertest::ShownWidget shown (panel, panel, {0, 0, 200, 442}, &host.lookAndFeel);

    const auto trimTop = panel.rowTop (P::trimRow);
    shown.desktop->moveMouse ({100.0f, trimTop + 11.0f});
    ASSERT_FALSE (sent.isEmpty());
    EXPECT_EQ (sent[sent.size() - 1], helptexts::loudnessTrim);

    shown.desktop->moveMouse (panel.trimSlider.getBounds().getCentre().toFloat());
    EXPECT_EQ (sent[sent.size() - 1], juce::String());
    // Remembered so that the check after the label move can show that more texts arrived after the
    // slider move.
    const auto count = sent.size();

    shown.desktop->moveMouse ({100.0f, trimTop + 11.0f});
    EXPECT_EQ (sent[sent.size() - 1], helptexts::loudnessTrim);
    // The label is a second child beside the slider, so entering it must clear the help text in
    // the same way.
    shown.desktop->moveMouse (panel.trimLabel.getBounds().getCentre().toFloat());
    EXPECT_EQ (sent[sent.size() - 1], juce::String());
    EXPECT_GT (sent.size(), count);

    // Over the label the panel's row cursor no longer applies; the hand comes back on a clickable row.
    shown.desktop->moveMouse ({100.0f, panel.rowTop (P::lufsIRow) + 11.0f});
    EXPECT_EQ (sent[sent.size() - 1], helptexts::loudnessIntegrated);
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}
