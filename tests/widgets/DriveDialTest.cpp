// The DRIVE dial over a real processor's "nv_k48_drive_s": hover zones, drags, the linked
// drag, the wheel, and the meter's arc, ring and repaint gating.
#include "widgets/DriveDial.h"
#include "QuorTestSupport.h"
#include "editor/HelpTexts.h"
#include "editor/K4748FontLookAndFeel.h"
#include "processor/ProcessFlags.h"
#include "widgets/TrimKnob.h"

#include <gtest/gtest.h>

#include <cmath>

using widgettest::GestureRecorder;
using Kind = GestureRecorder::Kind;

namespace
{
// Counts the repaints the feed's setters ask for.
class CountingDial : public DriveDial
{
public:
    using DriveDial::DriveDial;
    // The tests read this as a difference from an earlier reading, since a first setter call may
    // already have counted.
    int feedRepaints = 0;

protected:
    // Counts and then forwards to the real repaint, so the dial behaves as usual. The gate sits in
    // the setters: a value they ignore does not reach this hook, and the count stays put.
    void repaintFromFeed() override
    {
        ++feedRepaints;
        DriveDial::repaintFromFeed();
    }
};

// Holds one dial bound to the rig processor's drive parameter. The tests send it mouse events
// directly and then read the parameter, the recorded gestures or a rendered image, so no window is
// needed.
struct QuorDial : quortest::ProcessorRig, ::testing::Test
{
    // The dial keeps to the host's theme and to a parameter from the rig, so both have to exist
    // before it is built. The rig is a base class and host is declared ahead of dial, which gives
    // that order.
    QuorDial() : host (PhosphorThemeType::gold), dial (host.theme, drive())
    {
        // With the bounds set next, the offset puts the dial's local origin at frame x 16 + 72 =
        // 88 and y 80. local() and alphaAt() subtract that same (88, 80), so a change here has to
        // be made there too.
        dial.xOffset = 72.0f;
        host.hold (dial, {16, 80, 300, 300});
    }

    /** The dial's local point at a frame angle and distance from the centre. */
    juce::Point<float> local (double degrees, double distance)
    {
        // Angles run clockwise from straight up. For 135 degrees at distance 120 both offsets are
        // 84.9, so the frame point (320.9, 334.9) becomes local (232.9, 254.9). Distance 0 gives
        // the centre, (148, 170).
        return quortest::polar ({236.0f, 250.0f}, degrees, distance) - juce::Point<float> (88.0f, 80.0f);
    }

    // Returns the help text that a plain mouse move to p produces. The starting value "(nothing)"
    // tells a hook that was not called from one called with an empty text, which is what the gaps
    // between zones report.
    juce::String hoverAt (juce::Point<float> p)
    {
        juce::String said = "(nothing)";
        dial.onHoverHelp = [&said] (const juce::String& text) { said = text; };
        dial.mouseMove (widgettest::mouseEvent (dial, p, {}));
        return said;
    }

    /** The plain drive for a normalised value on the skewed range, snapped to 0.1 dB. */
    static float expectedDrive (double normalised)
    {
        // Clamping comes first because a negative base with a fractional exponent would make pow
        // return NaN, and callers do pass values below 0 and above 1.
        normalised = juce::jlimit (0.0, 1.0, normalised);
        // Half way, 0.5 to the power 1/0.465 is about 0.225, times 18 is 4.05, and snapping gives
        // 4.1 dB. The curve is flat near 0 and steep near the top.
        return (float) (std::round (18.0 * std::pow (normalised, 1.0 / 0.465) * 10.0) / 10.0);
    }

    // Declared before the dial so that it is built first and destroyed last, as the dial uses its
    // theme.
    widgettest::ThemedParent host;
    CountingDial dial;
};

// Builds a wheel report with vertical movement alone. The flags are parameters because the dial
// treats reversed and inertial reports differently from plain ones.
juce::MouseWheelDetails wheel (float deltaY, bool reversed = false, bool inertial = false)
{
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = reversed;
    w.isSmooth = false;
    w.isInertial = inertial;
    return w;
}
} // namespace

TEST_F (QuorDial, HoverZonesFollowTheFrameGeometry)
{
    // Checks the coordinate mapping itself before relying on it, so a wrong offset fails here and
    // not as a puzzling hover text.
    const auto at135 = local (135.0, 120.0);
    EXPECT_NEAR (at135.x, 232.9f, 0.05f);
    EXPECT_NEAR (at135.y, 254.9f, 0.05f);
    EXPECT_EQ (hoverAt (at135), "0 dBFS -- the quor  anything above this line is shaped by the clipper");
    // Ten degrees before the 0 dBFS mark at the same radius, the text is already that of the arc,
    // so the mark's zone is narrow.
    EXPECT_EQ (hoverAt (local (125.0, 120.0)), "Signal arc -- peak level approaching the quor  0 dBFS is the quor itself");
    EXPECT_EQ (hoverAt (local (-60.0, 130.0)), helptexts::driveSignalArc);

    // The clip ring's text follows the depth; the setter needs a real change to store it.
    dial.setClipDepth (1.0f);
    dial.setClipDepth (0.001f);
    EXPECT_EQ (hoverAt (local (-90.0, 80.0)), "Clip ring -- dark until the signal crosses the quor, then shows the depth");
    dial.setClipDepth (1.0f);
    // Going straight from 0.001 to 0.002 would be too small a change for the setter to store,
    // hence the 1.0 in between. The two depths sit on either side of the point where the text
    // switches.
    dial.setClipDepth (0.002f);
    EXPECT_EQ (hoverAt (local (-90.0, 80.0)), "Clip ring -- how deep the signal is into the clipper  2-3 dB is a strong setting");

    set (ids::drive, 0.0f);
    EXPECT_EQ (hoverAt (local (30.0, 70.0)), "DRIVE -- no drive added  a hot program is still clipped at its peaks");
    // One 0.1 dB step above zero is enough to switch from the "no drive" text to the push text.
    set (ids::drive, 0.1f);
    EXPECT_EQ (hoverAt (local (30.0, 70.0)), "DRIVE -- push peaks into the clipper, aim 2-3 dB  Shift drag holds level");
    EXPECT_EQ (hoverAt (local (0.0, 0.0)), helptexts::drivePush);

    // These distances fall between the zones tested above and outside the arc: 72 and 76 lie
    // between body and ring, 92 to 107 between ring and arc, 145 and 150 beyond the arc. The dial
    // has to say an empty text there, which clears the previous help.
    for (const auto distance : {72.0, 76.0, 92.0, 100.0, 107.0, 145.0, 150.0})
        EXPECT_EQ (hoverAt (local (20.0, distance)), "") << distance;

    // A new hook is needed because the one set by hoverAt writes to that function's own local.
    juce::String said = "(nothing)";
    dial.onHoverHelp = [&said] (const juce::String& text) { said = text; };
    dial.mouseExit (widgettest::mouseEvent (dial, {0, 0}, {}));
    EXPECT_EQ (said, "");
}

TEST_F (QuorDial, DragsMoveTheNormalisedValueAsOneGesture)
{
    struct Case
    {
        // pixelsUp is positive for an upward drag, while screen y grows downwards, so it is
        // negated when the drag is made.
        float startNormalised, pixelsUp;
        juce::ModifierKeys mods;
        double expectedNormalised;
    };
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    // A plain drag covers the whole range in 200 px, so 100 px is 0.5. With Ctrl or the right
    // button it is ten times finer: 100 px is 0.05. The last three cases run into or past an end,
    // such as 0.5 - 300/200 = -1, which has to stop at 0.
    for (const auto& c : {Case{0.0f, 100.0f, widgettest::leftButton, 0.5},
                          Case{0.5f, 100.0f, ctrlLeft, 0.55},
                          Case{0.5f, 100.0f, widgettest::rightButton, 0.55},
                          Case{0.5f, 200.0f, widgettest::leftButton, 1.0},
                          Case{0.5f, -300.0f, widgettest::leftButton, 0.0},
                          Case{0.2f, -50.0f, widgettest::leftButton, 0.0}})
    {
        drive().setValueNotifyingHost (c.startNormalised);
        // Read back instead of reusing startNormalised, so the expected value builds on what the
        // parameter really holds.
        const auto start = drive().getValue();
        // Created after the starting value is set, so that change is not among the recorded ones.
        GestureRecorder recorder (*processor);
        quortest::dragBy (dial, {150, 170}, {0, -c.pixelsUp}, c.mods);

        // Adds the wanted distance to the real start and lets expectedDrive clamp and snap the
        // sum.
        const auto expected = expectedDrive (start + (c.expectedNormalised - c.startNormalised));
        EXPECT_NEAR (get (ids::drive), expected, 1.0e-4f) << c.startNormalised << " " << c.pixelsUp;
        EXPECT_EQ (recorder.count (Kind::begin, ids::drive), 1);
        EXPECT_EQ (recorder.count (Kind::end, ids::drive), 1);
        EXPECT_TRUE (recorder.changesInsideGestures (ids::drive));
        EXPECT_FALSE (dial.isDragging());
    }
}

// A Shift drag with the left button reports to three hooks so that another control can follow.
// This checks their order, the meaning of the reported change and that the right button leaves
// them alone.
TEST_F (QuorDial, ShiftLeftIsALinkedDragAndShiftRightIsNot)
{
    set (ids::drive, 2.0f);
    std::vector<juce::String> calls;
    std::vector<float> moves;
    int endsBeforeClose = -1;
    GestureRecorder recorder (*processor);
    dial.onLinkedDragStart = [&] { calls.push_back ("start"); };
    dial.onLinkedDrag = [&] (float change)
    {
        calls.push_back ("move");
        moves.push_back (change);
    };
    dial.onLinkedDragEnd = [&]
    {
        calls.push_back ("end");
        // Reads the number of closed gestures at the moment the hook runs; a later reading would
        // not show which came first. The initial -1 marks a hook that did not run.
        endsBeforeClose = recorder.count (Kind::end, ids::drive);
    };

    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> from (150, 170);
    dial.mouseDown (widgettest::mouseEvent (dial, from, shiftLeft, 1, from));
    // The pointer goes up 40 px and then back to 20 px, so a change measured from the previous
    // move would differ from one measured from the press.
    for (const auto dy : {-10.0f, -40.0f, -20.0f})
        dial.mouseDrag (widgettest::mouseEvent (dial, from + juce::Point<float> (0, dy), shiftLeft, 1, from, true));
    // The release is back at the press point, yet no further move is reported: letting go ends the
    // drag without setting a value.
    dial.mouseUp (widgettest::mouseEvent (dial, from, juce::ModifierKeys::shiftModifier, 1, from, true));

    ASSERT_EQ (calls, (std::vector<juce::String>{"start", "move", "move", "move", "end"}));
    EXPECT_EQ (endsBeforeClose, 0) << "the end hook runs before the gesture closes";
    EXPECT_EQ (recorder.count (Kind::end, ids::drive), 1);
    // Each report is the drive now minus the drive at the press; the last is -20 px worth.
    const auto startNormalised = testsupport::parameter (*processor, ids::drive).convertTo0to1 (2.0f);
    // 2.0 dB is about 0.36 normalised. Twenty pixels add 0.1, and 0.46 gives 3.4 dB, so the report
    // is 1.4. The 40 px move before it reaches 0.56, or 5.2 dB, and reports 3.2.
    EXPECT_NEAR (moves.back(), expectedDrive (startNormalised + 0.1) - 2.0f, 1.0e-4f);
    EXPECT_NEAR (moves[1], expectedDrive (startNormalised + 0.2) - 2.0f, 1.0e-4f);

    calls.clear();
    const juce::ModifierKeys shiftRight (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::rightButtonModifier);
    // The calls were cleared first, so an empty list means that this drag reached none of the
    // hooks.
    quortest::dragBy (dial, from, {0, -100}, shiftRight);
    EXPECT_TRUE (calls.empty());

    // Without hooks a Shift drag is a plain drag.
    dial.onLinkedDragStart = nullptr;
    dial.onLinkedDrag = nullptr;
    dial.onLinkedDragEnd = nullptr;
    // Starting from 0 makes the result easy to name: 100 px is 0.5, which is 4.1 dB.
    drive().setValueNotifyingHost (0.0f);
    quortest::dragBy (dial, from, {0, -100}, shiftLeft);
    EXPECT_NEAR (get (ids::drive), expectedDrive (0.5), 1.0e-4f);
}

TEST_F (QuorDial, DoubleClickAndDestructionCloseTheirGestures)
{
    set (ids::drive, 6.0f);
    {
        GestureRecorder recorder (*processor);
        // The reset to 0 dB must be one complete gesture with a single change, so that a host
        // records it as one edit.
        dial.mouseDoubleClick (widgettest::mouseEvent (dial, {150, 170}, widgettest::leftButton, 2));
        EXPECT_EQ (get (ids::drive), 0.0f);
        EXPECT_EQ (recorder.count (Kind::begin, ids::drive), 1);
        EXPECT_EQ (recorder.count (Kind::change, ids::drive), 1);
        EXPECT_EQ (recorder.count (Kind::end, ids::drive), 1);
    }

    GestureRecorder recorder (*processor);
    {
        // A second dial on the same parameter, destroyed in the middle of a drag. Its destructor
        // has to end the open gesture, or the host would go on believing that the parameter is
        // being held.
        DriveDial doomed (host.theme, drive());
        doomed.mouseDown (widgettest::mouseEvent (doomed, {150, 170}, widgettest::leftButton));
        doomed.mouseDrag (widgettest::mouseEvent (doomed, {150, 120}, widgettest::leftButton, 1, {150, 170}, true));
        // Still open here, which shows that the end counted after the block comes from the
        // destructor and not from the drag.
        EXPECT_EQ (recorder.count (Kind::end, ids::drive), 0);
    }
    EXPECT_EQ (recorder.count (Kind::begin, ids::drive), 1);
    EXPECT_EQ (recorder.count (Kind::end, ids::drive), 1);
    EXPECT_TRUE (recorder.changesInsideGestures (ids::drive));
}

TEST_F (QuorDial, LinkedDragMovesTrimInItsOwnGesture)
{
    TrimKnob knob (host.theme, trim());
    int trimReports = 0;
    knob.onValueChanged = [&trimReports] (float) { ++trimReports; };

    // Wired as the editor wires it.
    float startTrim = 0.0f;
    dial.onLinkedDragStart = [&]
    {
        // The reported change is the total since the press, so TRIM is computed from its value at
        // the press. Adding it to the current value would count earlier moves again.
        startTrim = knob.valueFromProportion();
        knob.attachment->beginGesture();
        knob.dragging = true;
    };
    dial.onLinkedDrag = [&] (float change)
    { knob.attachment->setValueAsPartOfGesture (juce::jlimit (0.0f, 30.0f, startTrim + change)); };
    dial.onLinkedDragEnd = [&]
    {
        knob.attachment->endGesture();
        knob.dragging = false;
    };

    set (ids::drive, 2.0f);
    set (ids::quorTrim, 5.0f);
    // Setting TRIM above may already have reported to the knob, so counting starts afresh together
    // with the recorder.
    trimReports = 0;
    GestureRecorder recorder (*processor);
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> from (150, 170);
    dial.mouseDown (widgettest::mouseEvent (dial, from, shiftLeft, 1, from));
    for (const auto dy : {-20.0f, -60.0f, -100.0f})
        dial.mouseDrag (widgettest::mouseEvent (dial, from + juce::Point<float> (0, dy), shiftLeft, 1, from, true));
    dial.mouseUp (widgettest::mouseEvent (dial, from, {}, 1, from, true));

    const auto driveNow = get (ids::drive);
    EXPECT_GT (driveNow, 2.0f);
    // Both values move by the same number of decibels, not by the same share of their ranges. Here
    // 100 px takes drive from 2.0 to 13.0 dB, so TRIM goes from 5.0 to 16.0.
    EXPECT_NEAR (get (ids::quorTrim), 5.0f + (driveNow - 2.0f), 1.0e-3f);
    for (const auto& id : {ids::drive, ids::quorTrim})
    {
        EXPECT_EQ (recorder.count (Kind::begin, id), 1) << id;
        EXPECT_EQ (recorder.count (Kind::end, id), 1) << id;
        EXPECT_TRUE (recorder.changesInsideGestures (id)) << id;
    }
    // The knob hears about each recorded TRIM change once, although the dial is what the mouse is
    // dragging.
    EXPECT_EQ (trimReports, recorder.count (Kind::change, ids::quorTrim));
    EXPECT_GE (trimReports, 3);
    EXPECT_FALSE (knob.dragging);

    // The TRIM change is clamped at 0.
    set (ids::quorTrim, 0.5f);
    drive().setValueNotifyingHost (1.0f);
    dial.mouseDown (widgettest::mouseEvent (dial, from, shiftLeft, 1, from));
    // Down 150 px is -0.75, so drive falls from 18 to 0.9 dB, a change of -17.1. TRIM would be 0.5
    // - 17.1 = -16.6 without the limit.
    dial.mouseDrag (widgettest::mouseEvent (dial, from + juce::Point<float> (0, 150), shiftLeft, 1, from, true));
    dial.mouseUp (widgettest::mouseEvent (dial, from, {}, 1, from, true));
    EXPECT_EQ (get (ids::quorTrim), 0.0f);
}

TEST_F (QuorDial, WheelIsGatedAndMovesAtLeastOneStep)
{
    set (ids::drive, 6.0f);
    GestureRecorder recorder (*processor);
    const juce::Point<float> at (150, 170);

    // The flag is shared by the whole process, so it has to be set to 1 again before the remaining
    // cases can show their own reasons for being ignored.
    processflags::wheel.store (0);
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, {}), wheel (0.2f));
    processflags::wheel.store (1);
    // With the flag on, four reports are still ignored: an inertial one, one with the left button
    // held, one with the middle button held and one without movement. None may open even an empty
    // gesture.
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, {}), wheel (0.2f, false, true));
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, widgettest::leftButton), wheel (0.2f));
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, juce::ModifierKeys::middleButtonModifier), wheel (0.2f));
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, {}), wheel (0.0f));
    EXPECT_EQ (get (ids::drive), 6.0f);
    EXPECT_TRUE (recorder.events.empty());

    set (ids::drive, 18.0f);
    recorder.events.clear();
    // At the top of the range an upward turn has nowhere to go, and no change is sent for a value
    // that stays the same.
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, {}), wheel (0.5f));
    EXPECT_EQ (get (ids::drive), 18.0f);
    EXPECT_EQ (recorder.count (Kind::change, ids::drive), 0);

    set (ids::drive, 0.0f);
    recorder.events.clear();
    // Near 0 the curve is so flat that even 0.05 normalised rounds to 0.0 dB. Without a minimum of
    // one 0.1 dB step, small turns would be lost there.
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, {}), wheel (0.0005f));
    EXPECT_NEAR (get (ids::drive), 0.1f, 1.0e-5f);
    EXPECT_EQ (recorder.count (Kind::begin, ids::drive), 1);
    EXPECT_EQ (recorder.count (Kind::end, ids::drive), 1);

    // A downward turn at 0 stays at 0; a reversed upward report turns down.
    set (ids::drive, 0.0f);
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, {}), wheel (-0.5f));
    EXPECT_EQ (get (ids::drive), 0.0f);
    drive().setValueNotifyingHost (0.5f);
    const auto start = drive().getValue();
    // A report of 0.25 is worth 0.01 normalised, and the reversed flag turns it downwards: from
    // about 0.5 the drive drops to 3.9 dB.
    dial.mouseWheelMove (widgettest::mouseEvent (dial, at, {}), wheel (0.25f, true));
    EXPECT_NEAR (get (ids::drive), expectedDrive (start - 0.01), 1.0e-4f);
}

TEST_F (QuorDial, FeedRepaintsOnlyOnARealChange)
{
    dial.setPeakLevel (-20.0f);
    const auto base = dial.feedRepaints;
    // The difference of 0.01 is ignored and the old level stays stored. The next value is
    // therefore compared with -20.0, not with -20.01, so a slow drift adds up until it is drawn.
    dial.setPeakLevel (-20.01f);
    EXPECT_EQ (dial.feedRepaints, base);
    EXPECT_EQ (dial.getPeakLevel(), -20.0f);
    dial.setPeakLevel (-20.03f);
    EXPECT_EQ (dial.feedRepaints, base + 1);

    dial.setClipDepth (2.0f);
    const auto clipBase = dial.feedRepaints;
    dial.setClipDepth (2.005f);
    EXPECT_EQ (dial.feedRepaints, clipBase);
    // 2.011 is 0.011 from the stored 2.0 but just 0.006 from the ignored 2.005; it counts because
    // the stored value is the reference.
    dial.setClipDepth (2.011f);
    EXPECT_EQ (dial.feedRepaints, clipBase + 1);

    // Comparisons with NaN are false, so a test for "difference too small" does not hold it back.
    dial.setPeakLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (dial.feedRepaints, clipBase + 2) << "a NaN counts as a change";
}

namespace
{
/** Alpha of the dial's image at a frame angle and radius. */
int alphaAt (const juce::Image& image, double degrees, double radius)
{
    // The same mapping as the fixture's local(), repeated because this is a free function. The
    // point is rounded to the nearest pixel, so callers keep a few degrees away from an edge.
    const auto p = quortest::polar ({236.0f, 250.0f}, degrees, radius) - juce::Point<float> (88.0f, 80.0f);
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)).getAlpha();
}
} // namespace

TEST_F (QuorDial, LevelArcAndClipRingEndWhereTheirValuesSay)
{
    // Inside a lit stretch the sharp, opaque stroke lies on top of its glow; beyond its end only
    // the faint track and the fading glow remain.
    struct Case
    {
        float peak;
        // The arc spans 9.5 degrees per dB from -150 degrees at -30 dBFS: -15 dBFS gives -150 +
        // 142.5 = -7.5, and 0 dBFS gives 135. Louder peaks stop there, as the 3 dB case shows.
        double litTo;
    };
    for (const auto& c : {Case{-15.0f, -7.5}, Case{0.0f, 135.0}, Case{3.0f, 135.0}, Case{-27.0f, -121.5}})
    {
        dial.setPeakLevel (c.peak);
        const auto image = widgettest::render (dial);
        EXPECT_EQ (alphaAt (image, -148.0, 122.0), 255) << c.peak;
        EXPECT_EQ (alphaAt (image, c.litTo - 4.0, 122.0), 255) << c.peak;
        EXPECT_LT (alphaAt (image, c.litTo + 4.0, 122.0), 200) << c.peak;
        // Back to silence, so that the next case draws its arc from nothing.
        dial.setPeakLevel (-140.0f);
    }
    dial.setPeakLevel (-140.0f);
    const auto silent = widgettest::render (dial);
    dial.setPeakLevel (-30.5f);
    EXPECT_TRUE (widgettest::sameImage (widgettest::render (dial), silent)) << "below -30 dBFS nothing lights";
    EXPECT_LT (alphaAt (silent, -148.0, 122.0), 100);

    struct Ring
    {
        float depth;
        // The ring grows by 45 degrees per dB: 1.5 dB more depth moves its end from -67.5 to 0.
        double filledTo;
    };
    for (const auto& r : {Ring{3.0f, 0.0}, Ring{1.5f, -67.5}})
    {
        dial.setClipDepth (r.depth);
        const auto image = widgettest::render (dial);
        EXPECT_EQ (alphaAt (image, -130.0, 84.0), 255) << r.depth;
        EXPECT_EQ (alphaAt (image, r.filledTo - 6.0, 84.0), 255) << r.depth;
        EXPECT_LT (alphaAt (image, r.filledTo + 12.0, 84.0), 230) << r.depth;
    }
    // Far deeper than the ring can show; it has to stay filled to its end instead of failing or
    // wrapping.
    dial.setClipDepth (9.0f);
    const auto full = widgettest::render (dial);
    EXPECT_EQ (alphaAt (full, 130.0, 84.0), 255);
    dial.setClipDepth (0.0f);
    EXPECT_LT (alphaAt (widgettest::render (dial), 130.0, 84.0), 200);
}

TEST_F (QuorDial, ValueTextAndCachedGlows)
{
    const SharedFontLookAndFeel fonts; // resolves the bold value font as the window does
    set (ids::drive, 0.0f);
    EXPECT_EQ (dial.valueText(), "+0.0");
    set (ids::drive, 6.3f);
    EXPECT_EQ (dial.valueText(), "+6.3");
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (laf.getTypefaceForFont (DriveDial::valueFont (host.theme))->getName(), host.theme.typeface()->getName());

    dial.setPeakLevel (-10.0f);
    dial.setClipDepth (2.0f);
    // The picture is not needed; painting is what fills the glow images examined below.
    widgettest::render (dial);
    const auto images = [this]
    {
        std::vector<juce::ImagePixelData*> held;
        // Compares the addresses of the pixel data, not their content. An equal address means the
        // layer still holds the same image.
        for (const auto* layer : dial.glowLayers())
            held.push_back (layer->glowImage.getPixelData());
        return held;
    };
    const auto first = images();
    for (auto* image : first)
        EXPECT_NE (image, nullptr);

    // Same inputs: every glow is the image already held.
    widgettest::render (dial);
    EXPECT_EQ (images(), first);

    // A peak change renders the level arc's glow again (in place) and nothing else.
    const auto levelBefore = dial.glowLayers()[0]->glowImage.createCopy();
    dial.setPeakLevel (-5.0f);
    widgettest::render (dial);
    const auto after = images();
    EXPECT_FALSE (widgettest::sameImage (dial.glowLayers()[0]->glowImage, levelBefore));
    // Starts at 1 because layer 0 is the level arc, the one that was meant to change.
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ (after[i], first[i]) << i;
}

TEST_F (QuorDial, LevelGlowFollowingThePeakDrawsWhatAFreshDialDraws)
{
    // Each move renders only the stretch of arc between the old and the new end again; the
    // paint must be the one a dial drawing that level for the first time makes, at each scale.
    // Small moves either way, a move within one segment, jumps, the ends and silence between.
    dial.setClipDepth (2.5f);
    // The fractional scale makes arc ends fall between pixels, where joining an old and a new
    // stretch would most easily leave a seam.
    for (const auto scale : {1.0f, 1.2413127f, 2.0f})
    {
        for (const auto peak : {-6.0f, -5.5f, -5.96f, -6.4f, -20.0f, -19.3f, 0.0f, 3.0f, -29.9f, -40.0f, -10.0f, -2.2f})
        {
            dial.setPeakLevel (peak);
            const auto moved = widgettest::render (dial, scale);

            // Has to match the tested dial in parameter, offset, bounds and clip depth, so that
            // the history of peaks is the sole difference between the two pictures.
            DriveDial fresh (host.theme, drive());
            fresh.xOffset = 72.0f;
            host.hold (fresh, {16, 80, 300, 300});
            fresh.setClipDepth (2.5f);
            fresh.setPeakLevel (peak);
            const auto ref = widgettest::render (fresh, scale);
            EXPECT_TRUE (widgettest::sameImage (moved, ref)) << scale << " at " << peak;
        }
        // Each scale then begins from silence instead of from the last peak of the one before.
        dial.setPeakLevel (-140.0f);
    }
}
