// The flavour selector and the TRIM knob over a real processor's "nv_k48_flavor_s" and
// "nv_k48_trim_s".
#include "QuorTestSupport.h"
#include "editor/HelpTexts.h"
#include "processor/ProcessFlags.h"
#include "widgets/FlavorSelector.h"
#include "widgets/TrimKnob.h"

#include <gtest/gtest.h>

using widgettest::GestureRecorder;
using Kind = GestureRecorder::Kind;

namespace
{
// The processor rig is a base class, so the parameter exists before the selector is built on it
// and outlives it. The host comes before the selector for the same reason, as it supplies the
// theme.
struct QuorFlavor : quortest::ProcessorRig, ::testing::Test
{
    QuorFlavor() : host (PhosphorThemeType::gold), selector (host.theme, flavor())
    {
        // With the bounds at (16, 380), a local point plus (88, 380) gives the frame point that
        // segmentAt takes: local (83, 16) is frame (171, 396).
        selector.xOffset = 72.0f;
        host.hold (selector, {16, 380, 300, 55});
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = widgettest::leftButton)
    {
        selector.mouseDown (widgettest::mouseEvent (selector, p, mods, 1, p));
    }

    widgettest::ThemedParent host;
    FlavorSelector selector;
};
} // namespace

TEST_F (QuorFlavor, PressesSelectByHitBox)
{
    struct Case
    {
        juce::Point<float> local;
        float expected;
    };
    for (const auto& c : {Case{{38, 16}, 0.0f}, Case{{128, 16}, 1.0f}, Case{{83, 16}, 1.0f}, Case{{38, 55}, 1.0f}, Case{{258, 30}, 2.0f}})
    {
        // A press that misses leaves this 1 in place, so 1 is the expected result for the gap and
        // below the boxes as well as for the middle segment.
        set (ids::flavor, 1.0f);
        press (c.local);
        EXPECT_EQ (get (ids::flavor), c.expected) << c.local.toString();
    }
    // The left segment still includes x 170, and 171 is already in the gap. The rows 396 and 434
    // both belong to a segment, while 395 lies above it.
    EXPECT_EQ (FlavorSelector::segmentAt ({171, 396}), -1);
    EXPECT_EQ (FlavorSelector::segmentAt ({170, 396}), 0);
    EXPECT_EQ (FlavorSelector::segmentAt ({191, 434}), 1);
    EXPECT_EQ (FlavorSelector::segmentAt ({191, 395}), -1);
}

TEST_F (QuorFlavor, OnlyAChangeOpensAGestureAndAnyButtonSelects)
{
    set (ids::flavor, 1.0f);
    std::vector<std::pair<int, int>> changes;
    float valueWhenAsked = -1.0f;
    selector.onChange = [&] (int from, int to)
    {
        changes.push_back ({from, to});
        valueWhenAsked = get (ids::flavor);
    };
    std::vector<int> reported;
    // Installed after the set above, so the list holds only what the presses cause.
    selector.onFlavorChanged = [&reported] (int index) { reported.push_back (index); };

    GestureRecorder recorder (*processor);
    press ({128, 16});
    EXPECT_TRUE (recorder.events.empty()) << "the selected flavour opens no gesture";
    EXPECT_TRUE (changes.empty());

    press ({258, 16}, widgettest::rightButton);
    EXPECT_EQ (get (ids::flavor), 2.0f);
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (changes[0], std::make_pair (1, 2));
    EXPECT_EQ (valueWhenAsked, 1.0f) << "onChange runs before the write";
    EXPECT_EQ (recorder.count (Kind::begin, ids::flavor), 1);
    EXPECT_EQ (recorder.count (Kind::end, ids::flavor), 1);
    EXPECT_TRUE (recorder.changesInsideGestures (ids::flavor));
    EXPECT_EQ (reported, std::vector<int>{2});
}

TEST_F (QuorFlavor, AutomationIsDrawnAsTheRoundedFlavour)
{
    // Written to the parameter as a host would, between the legal steps.
    flavor().setValueNotifyingHost (0.8f); // 1.6 of 0..2
    // 1.6 rounds up to 2; cutting off the fraction would give 1.
    EXPECT_EQ (selector.currentIndex(), 2);

    // Taken while the parameter still stands at 1.6, then compared with the exact 2 and with 1, so
    // the drawing is checked as well as the index.
    const auto automated = widgettest::render (selector);
    set (ids::flavor, 2.0f);
    EXPECT_TRUE (widgettest::sameImage (widgettest::render (selector), automated)) << "1.6 draws SHARP";
    set (ids::flavor, 1.0f);
    EXPECT_FALSE (widgettest::sameImage (widgettest::render (selector), automated));

    // The selected dot is lit at SHARP's centre: local (258, 28) is frame (346, 408).
    set (ids::flavor, 2.0f);
    const auto image = widgettest::render (selector);
    EXPECT_EQ (image.getPixelAt (258, 28).getAlpha(), 255);
    EXPECT_LT (image.getPixelAt (38, 28).getAlpha(), 64) << "unselected rings are hollow";
}

TEST_F (QuorFlavor, HoverNamesTheSegmentAndTheGapIsSilent)
{
    std::vector<juce::String> said;
    selector.onHoverHelp = [&said] (const juce::String& text) { said.push_back (text); };
    // The third point is in the gap and the fifth is one row below the boxes (55 + 380 = 435).
    // Both report an empty text, and so does the exit, although the text before it was empty
    // already.
    for (const auto& p : {juce::Point<float> (38, 16), {128, 16}, {83, 16}, {258, 16}, {258, 55}})
        selector.mouseMove (widgettest::mouseEvent (selector, p, {}));
    selector.mouseExit (widgettest::mouseEvent (selector, {0, 0}, {}));
    EXPECT_EQ (said,
               (std::vector<juce::String>{"VINTAGE -- asymmetric warmth and harmonic richness  reach for body and width",
                                          helptexts::flavorModern,
                                          "",
                                          "SHARP -- defined edge, presence and transient focus  reach for snap and energy",
                                          "",
                                          ""}));
}

//==============================================================================
namespace
{
struct QuorTrim : quortest::ProcessorRig, ::testing::Test
{
    QuorTrim() : host (PhosphorThemeType::gold), knob (host.theme, trim()) { host.hold (knob, {0, 0, 56, 56}); }

    widgettest::ThemedParent host;
    TrimKnob knob;
};

// Clears the other fields, so the event is neither inertial nor reversed. A negative deltaY gives
// a step down.
juce::MouseWheelDetails wheelUp (float deltaY)
{
    juce::MouseWheelDetails w{};
    w.deltaY = deltaY;
    return w;
}
} // namespace

TEST_F (QuorTrim, DragsAddBothAxesAndClamp)
{
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    struct Case
    {
        float start;
        juce::Point<float> offset;
        juce::ModifierKeys mods;
        float expected;
    };
    // The result is start + (dy - dx) x 0.3 dB, or x 0.03 with Ctrl or the right button, held
    // within 0 to 30. So (10, 10) cancels out, (-20, 60) gives 10 + 24 = 34 and stops at 30, and
    // (50, 0) gives 10 - 15 = -5 and stops at 0.
    for (const auto& c : {Case{10.0f, {10, 10}, widgettest::leftButton, 10.0f},
                          Case{10.0f, {0, -10}, widgettest::leftButton, 7.0f},
                          Case{10.0f, {0, -10}, ctrlLeft, 9.7f},
                          Case{10.0f, {-10, 0}, widgettest::rightButton, 10.3f},
                          Case{10.0f, {-20, 60}, widgettest::leftButton, 30.0f},
                          Case{10.0f, {50, 0}, widgettest::leftButton, 0.0f}})
    {
        set (ids::quorTrim, c.start);
        // Created after the start value is set, so only the drag's own gesture is counted.
        GestureRecorder recorder (*processor);
        quortest::dragBy (knob, {28, 28}, c.offset, c.mods);
        EXPECT_NEAR (get (ids::quorTrim), c.expected, 1.0e-4f) << c.offset.toString();
        EXPECT_EQ (recorder.count (Kind::begin, ids::quorTrim), 1);
        EXPECT_EQ (recorder.count (Kind::end, ids::quorTrim), 1);
        EXPECT_TRUE (recorder.changesInsideGestures (ids::quorTrim));
        EXPECT_FALSE (knob.dragging);
    }
}

TEST_F (QuorTrim, DoubleClickWheelAndDestruction)
{
    set (ids::quorTrim, 12.0f);
    {
        GestureRecorder recorder (*processor);
        knob.mouseDoubleClick (widgettest::mouseEvent (knob, {28, 28}, widgettest::leftButton, 2));
        EXPECT_EQ (get (ids::quorTrim), 0.0f);
        EXPECT_EQ (recorder.count (Kind::begin, ids::quorTrim), 1);
        EXPECT_EQ (recorder.count (Kind::end, ids::quorTrim), 1);
    }

    // Up lowers the attenuation, by at least one step.
    set (ids::quorTrim, 10.0f);
    // However small the delta, the step is 0.1 dB, and its sign alone picks the direction: 10 goes
    // to 9.9 and back to 10.
    knob.mouseWheelMove (widgettest::mouseEvent (knob, {28, 28}, {}), wheelUp (0.001f));
    EXPECT_NEAR (get (ids::quorTrim), 9.9f, 1.0e-4f);
    knob.mouseWheelMove (widgettest::mouseEvent (knob, {28, 28}, {}), wheelUp (-0.001f));
    EXPECT_NEAR (get (ids::quorTrim), 10.0f, 1.0e-4f);
    // A larger delta is scaled instead: 0.2 takes off 0.9 dB.
    knob.mouseWheelMove (widgettest::mouseEvent (knob, {28, 28}, {}), wheelUp (0.2f));
    EXPECT_NEAR (get (ids::quorTrim), 9.1f, 1.0e-4f);
    // Ignored because a button is held. The check below covers this step and the next one
    // together: either of them would have taken the value to 8.2.
    knob.mouseWheelMove (widgettest::mouseEvent (knob, {28, 28}, widgettest::leftButton), wheelUp (0.2f));
    processflags::wheel.store (0);
    knob.mouseWheelMove (widgettest::mouseEvent (knob, {28, 28}, {}), wheelUp (0.2f));
    // The flag belongs to the whole process, so a 0 left here would reach later tests.
    processflags::wheel.store (1);
    EXPECT_NEAR (get (ids::quorTrim), 9.1f, 1.0e-4f);

    GestureRecorder recorder (*processor);
    {
        // Destroyed at the end of this block with the button still down. The one end event counted
        // below therefore comes from its destruction; without it the host would be left with an
        // open gesture.
        TrimKnob doomed (host.theme, trim());
        doomed.mouseDown (widgettest::mouseEvent (doomed, {28, 28}, widgettest::leftButton));
    }
    EXPECT_EQ (recorder.count (Kind::begin, ids::quorTrim), 1);
    EXPECT_EQ (recorder.count (Kind::end, ids::quorTrim), 1);
}

TEST_F (QuorTrim, HoverAndValueReports)
{
    std::vector<juce::String> said;
    knob.onHoverHelp = [&said] (const juce::String& text) { said.push_back (text); };
    knob.mouseEnter (widgettest::mouseEvent (knob, {28, 28}, {}));
    knob.mouseExit (widgettest::mouseEvent (knob, {80, 28}, {}));
    EXPECT_EQ (said, (std::vector<juce::String>{"TRIM -- attenuate output after the clipper  moves with Shift drag on DRIVE", ""}));

    std::vector<float> reports;
    // The hook reports decibels, not the parameter's normalised 0 to 1, and runs once for a write
    // that did not come from the knob.
    knob.onValueChanged = [&reports] (float v) { reports.push_back (v); };
    set (ids::quorTrim, 4.5f);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_NEAR (reports[0], 4.5f, 1.0e-4f);
}

namespace
{
// Samples the pixel nearest to a point on the track, 22 px from the knob's centre. The value arc
// starts at 150 degrees, the lower right end, and runs back towards -150 at 10 degrees per dB.
int alphaOnTrack (const juce::Image& image, double degrees)
{
    const auto p = quortest::polar ({28.0f, 28.0f}, degrees, 22.0);
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)).getAlpha();
}
} // namespace

TEST_F (QuorTrim, ArcAndEndDotFollowTheValue)
{
    // The track alone is level 0.3 at alpha 0x8C; the value arc over it is opaque.
    set (ids::quorTrim, 0.0f);
    const auto none = widgettest::render (knob);
    // 0x8C is 140, so a limit of 200 separates the bare track from the opaque arc.
    EXPECT_LT (alphaOnTrack (none, 0.0), 200);

    // 0.1 dB: a 1-degree arc at the track's lower right end, which a stroke's round caps widen
    // by 1.25 px on either side; the rest of the track stays unlit.
    set (ids::quorTrim, 0.1f);
    const auto tiny = widgettest::render (knob);
    EXPECT_FALSE (widgettest::sameImage (tiny, none));
    EXPECT_LT (alphaOnTrack (tiny, 0.0), 200);
    EXPECT_LT (alphaOnTrack (tiny, 130.0), 200);
    // Just inside the arc, which runs from 150 to 149 degrees. The limit is a little under 255 to
    // leave room for smoothed edges.
    EXPECT_GE (alphaOnTrack (tiny, 149.5), 250);
    EXPECT_LT (alphaOnTrack (none, 149.5), 200);

    set (ids::quorTrim, 15.0f);
    const auto half = widgettest::render (knob);
    // 15 dB covers 150 degrees, from 150 to 0, so 60 lies on the arc and -60 beyond it.
    EXPECT_EQ (alphaOnTrack (half, 60.0), 255);
    EXPECT_LT (alphaOnTrack (half, -60.0), 200);

    // The end dot sits on the track at -150 degrees: lit only from 29.95 dB.
    const auto endDot = quortest::polar ({28.0f, 28.0f}, -150.0, 22.0);
    // Compares brightness because alpha cannot tell the two states apart: at 29.9 dB the arc stops
    // at -149 degrees, about 0.4 px short of the dot's centre, and its round cap already covers
    // that pixel.
    const auto brightAtEnd = [&] (const juce::Image& image)
    {
        const auto c = image.getPixelAt (juce::roundToInt (endDot.x), juce::roundToInt (endDot.y));
        return c.getBrightness();
    };
    set (ids::quorTrim, 29.9f);
    const auto below = widgettest::render (knob);
    set (ids::quorTrim, 30.0f);
    const auto full = widgettest::render (knob);
    EXPECT_EQ (alphaOnTrack (full, -140.0), 255);
    EXPECT_GT (brightAtEnd (full), brightAtEnd (below) + 0.05f) << "level 0.95 over level 0.55";
    EXPECT_NEAR (brightAtEnd (full), host.theme.colour (0.95f).getBrightness(), 0.03f);
}
