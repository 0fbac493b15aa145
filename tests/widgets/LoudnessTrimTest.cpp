// The loudness panel's inline TRIM, attached as the editor attaches it to the processor's
// "nv_k47_trim_s": typed values, the double-click, placement, the Tab ring, and the knob's look.
#include "MeterTestSupport.h"
#include "processor/Identifiers.h"
#include "widgets/ControlsRow.h"
#include "widgets/LoudnessPanel.h"
#include "widgets/TabRing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using P = LoudnessPanel;

// The attachment refers to both the processor's parameter and the panel's slider, so it is
// declared after them and destroyed before them. The recorder notes the gestures and changes that
// the processor reports.
struct TrimRig
{
    TrimRig()
        : processor (testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3)), panel (host.theme),
          attachment (testsupport::parameter (*processor, ids::trim), panel.trimSlider), recorder (*processor)
    {
        panel.stopTimer();
        host.hold (panel, {0, 0, 200, 442});
    }

    // Read from the processor, not the slider, so a check covers the whole way from label through
    // slider and attachment to the parameter.
    float trim() { return widgettest::plainValue (*processor, ids::trim); }

    /** What the label's editor would commit. */
    void type (const juce::String& text) { panel.trimLabel.setText (text, juce::sendNotificationSync); }

    widgettest::ThemedParent host;
    std::unique_ptr<PluginProcessor> processor;
    LoudnessPanel panel;
    juce::SliderParameterAttachment attachment;
    widgettest::GestureRecorder recorder;
};
} // namespace

TEST (LoudnessTrim, TypedValuesMakeOneGestureAndNonNumbersChangeNothing)
{
    TrimRig rig;
    ASSERT_FLOAT_EQ (rig.trim(), 0.0f);

    rig.type ("-1.5");
    EXPECT_FLOAT_EQ (rig.trim(), -1.5f);
    // One begin and one end, with the change between them: a host then sees the typed value as a
    // single edit.
    EXPECT_EQ (rig.recorder.count (widgettest::GestureRecorder::Kind::begin, ids::trim), 1);
    EXPECT_EQ (rig.recorder.count (widgettest::GestureRecorder::Kind::end, ids::trim), 1);
    EXPECT_TRUE (rig.recorder.changesInsideGestures (ids::trim));
    EXPECT_EQ (rig.panel.trimLabel.getText(), "-1.5");

    // No number: TRIM stays, no gesture, and the label shows the value again.
    for (const auto* text : {"", "x", "dB", "-", " . ", "nan", "inf"})
    {
        // Cleared for each text, so the check for no events speaks of this text alone. "nan" and
        // "inf" are in the list because common number parsers accept them, and neither may reach
        // the parameter.
        rig.recorder.events.clear();
        rig.type (text);
        EXPECT_FLOAT_EQ (rig.trim(), -1.5f) << text;
        EXPECT_TRUE (rig.recorder.events.empty()) << text;
        EXPECT_EQ (rig.panel.trimLabel.getText(), "-1.5") << text;
    }

    struct Case
    {
        const char* text;
        float trim;
    };
    // Units, spaces, a plus sign and a missing leading zero are accepted. Values out of range are
    // clamped (9 to 6, -20 to -12) and the rest snap to 0.1 steps (1.23 to 1.2). The order counts
    // for the last entry: 1e999 overflows, is treated as no number, and leaves the 1.2 of the
    // entry before it.
    const Case cases[] = {{"0", 0.0f},
                          {" -1.5 dB ", -1.5f},
                          {"+2", 2.0f},
                          {".5", 0.5f},
                          {"-.5", -0.5f},
                          {"9", 6.0f},
                          {"-20", -12.0f},
                          {"1.23", 1.2f},
                          {"1e999", 1.2f}};
    for (const auto& c : cases)
    {
        rig.type (c.text);
        EXPECT_NEAR (rig.trim(), c.trim, 1.0e-4f) << c.text;
        // The label shows the value that took effect, with one decimal, and not the typed text:
        // "9" becomes "6.0".
        EXPECT_EQ (rig.panel.trimLabel.getText(), juce::String (c.trim, 1)) << c.text;
    }

    // The same value again opens no gesture.
    rig.recorder.events.clear();
    // The parameter stands at 1.2 after the table's last two entries, so this text asks for no
    // change.
    rig.type ("1.2");
    EXPECT_TRUE (rig.recorder.events.empty());
}

TEST (LoudnessTrim, LabelFollowsTheParameterAndDoubleClickResets)
{
    TrimRig rig;
    // Here the change starts at the parameter, as it does with host automation, and has to travel
    // back through the attachment to the slider and its label.
    testsupport::setPlain (*rig.processor, ids::trim, 3.0f);
    EXPECT_EQ (rig.panel.trimLabel.getText(), "3.0");
    EXPECT_EQ (rig.panel.trimLabel.getTextValue().toString(), "3.0");

    rig.recorder.events.clear();
    auto& slider = rig.panel.trimSlider;
    // The handler is called directly with a click count of 2, at the centre of the 40 by 40 knob.
    slider.mouseDoubleClick (widgettest::mouseEvent (slider, {20.0f, 20.0f}, widgettest::leftButton, 2));
    EXPECT_FLOAT_EQ (rig.trim(), 0.0f);
    // The reset is an edit like any other, so it too must lie inside a gesture.
    EXPECT_TRUE (rig.recorder.changesInsideGestures (ids::trim));
    EXPECT_EQ (rig.panel.trimLabel.getText(), "0.0");
}

TEST (LoudnessTrim, AltClickDoesNotReset)
{
    TrimRig rig;
    // A value away from 0, so that an unwanted reset would show.
    testsupport::setPlain (*rig.processor, ids::trim, -4.0f);
    auto& slider = rig.panel.trimSlider;
    // JUCE sliders with a double-click value also return to it on a single Alt-click by default,
    // so the panel has to turn that off for this to hold.
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    slider.mouseDown (widgettest::mouseEvent (slider, {20.0f, 20.0f}, alt));
    slider.mouseUp (widgettest::mouseEvent (slider, {20.0f, 20.0f}, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (rig.trim(), -4.0f);
}

TEST (LoudnessTrim, PlacementFollowsTheLayout)
{
    TrimRig rig;
    auto& p = rig.panel;
    // Takes the expected top of the TRIM row and checks both widgets against it. The knob starts 2
    // below the top and is 40 high, reaching past its own row; the label fills the row's height of
    // 22.
    const auto expectAt = [&] (float trimTop, const char* what)
    {
        EXPECT_EQ (p.trimSlider.getBounds(), juce::Rectangle<int> (4, juce::roundToInt (trimTop + 2.0f), 40, 40)) << what;
        EXPECT_EQ (p.trimLabel.getBounds(), juce::Rectangle<int> (160, juce::roundToInt (trimTop), 40, 22)) << what;
        // In JUCE this is the number of pixels dragged for the full range.
        EXPECT_EQ (p.trimSlider.getMouseDragSensitivity(), 80) << what;
    };
    expectAt (116.0f, "stereo");
    p.setChannelFormat ("MONO", false, false);
    // Without the correlation row TRIM moves up by one row: 116 - 22 = 94.
    expectAt (94.0f, "mono");
    p.setChannelFormat ("5.1", false, true);
    expectAt (116.0f, "5.1");
    // With both reference rows the design height is 452, taller than the panel: the tops scale.
    p.setReferenceRows (true, true);
    // The scaled top is about 113.4, so the label goes to 113 and the knob to round (115.4) = 115.
    // Only the positions scale; the sizes of 40 and 22 stay.
    expectAt (116.0f * 442.0f / 452.0f, "5.1 reference");
    p.setReferenceRows (false, false);
    expectAt (116.0f, "no reference");

    p.setSize (250, 442);
    // The label takes the right fifth of the panel's width: 160 and 40 at a width of 200, 200 and
    // 50 at 250.
    EXPECT_EQ (p.trimLabel.getBounds(), juce::Rectangle<int> (200, 116, 50, 22));

    // The slider itself: rotary, -12..+6 in 0.1 steps, no text box.
    EXPECT_EQ (p.trimSlider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The attachment gives the slider the parameter's range, so these limits are the parameter's
    // own.
    EXPECT_DOUBLE_EQ (p.trimSlider.getMinimum(), -12.0);
    EXPECT_DOUBLE_EQ (p.trimSlider.getMaximum(), 6.0);
    // The parameter's range is held in floats, and 0.1f widened to double is not exactly 0.1.
    EXPECT_NEAR (p.trimSlider.getInterval(), 0.1, 1.0e-6);
    EXPECT_EQ (p.trimSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST (LoudnessTrim, LabelColoursComeFromTheTheme)
{
    for (auto type : widgettest::allThemeTypes)
    {
        // The colours are set by the panel's constructor, so no processor, attachment or layout is
        // needed.
        widgettest::ThemedParent host (type);
        LoudnessPanel panel (host.theme);
        const auto& label = panel.trimLabel;
        EXPECT_EQ (label.findColour (juce::Label::textColourId), host.theme.colour (0.7f));
        EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId), host.theme.colour (0.85f));
        EXPECT_EQ (label.findColour (juce::Label::outlineWhenEditingColourId), host.theme.colour (0.3f));
        // Fully transparent while not editing, so the panel shows through behind the number.
        EXPECT_EQ (label.findColour (juce::Label::backgroundColourId).getAlpha(), 0);
        const auto bg = host.theme.backgroundColour();
        const auto editing = label.findColour (juce::Label::backgroundWhenEditingColourId);
        // While editing, the background is the theme's own moved slightly towards white: the
        // factor shrinks each channel's distance from 255, so 0 becomes about 14.4 and 255 stays.
        // Half a unit of tolerance covers rounding to whole channel values.
        for (auto [channel, original] :
             {std::pair{editing.getRed(), bg.getRed()}, {editing.getGreen(), bg.getGreen()}, {editing.getBlue(), bg.getBlue()}})
            EXPECT_NEAR (channel, 255.0 - (255.0 - original) * 0.9433963, 0.5) << widgettest::themeName (type);
        EXPECT_EQ (label.getFont().getHeight(), host.theme.font (14.0f).getHeight());
        EXPECT_TRUE (label.getJustificationType().testFlags (juce::Justification::right));
    }
}

TEST (FocusLoudnessTrim, TabRingRunsThroughTheKnobsAndTrimUnderXvfb)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    TrimRig rig;
    ControlsRow row (rig.host.theme, rig.processor->getParameterState());
    TabRing ring;
    // TRIM is added after the controls row's labels, and wrapping joins the two ends. Tab
    // therefore goes from CEILING to TRIM and from there round to GAIN.
    row.addLabelsToTabRing (ring);
    ring.add (rig.panel.trimLabel);
    ring.setWrap (true);

    juce::Component window;
    window.setLookAndFeel (&rig.host.lookAndFeel);
    window.addAndMakeVisible (row);
    row.setBounds (0, 0, 760, 84);
    // The panel leaves the rig's parent first, because the ring is tried with the row and the
    // panel in one window: the row on top, the panel under its right end at 560 + 200 = 760.
    rig.host.parent.removeChildComponent (&rig.panel);
    window.addAndMakeVisible (rig.panel);
    rig.panel.setBounds (560, 84, 200, 442);
    {
        // The inner scope closes the desktop window before the children are removed from the
        // component it shows.
        widgettest::DesktopWindow desktop (window, {40, 40, 760, 526}, true);
        const auto tab = [&] (bool shift)
        {
            desktop.key (
                juce::KeyPress (juce::KeyPress::tabKey, shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys(), 0));
            // Gives the message loop 50 ms before the editors are looked at.
            desktop.pump (50);
        };

        row.ceiling.label.showEditor();
        ASSERT_NE (row.ceiling.label.getCurrentTextEditor(), nullptr);
        tab (false);
        EXPECT_EQ (row.ceiling.label.getCurrentTextEditor(), nullptr);
        ASSERT_NE (rig.panel.trimLabel.getCurrentTextEditor(), nullptr);
        // The editor opens with the label's current text.
        EXPECT_EQ (rig.panel.trimLabel.getCurrentTextEditor()->getText(), "0.0");

        // Typed text commits on Tab, then GAIN opens.
        desktop.type ("-2");
        tab (false);
        // Exactly -2 also shows that typing replaced the "0.0" in the editor; added to it, the
        // text would have read as another number.
        EXPECT_FLOAT_EQ (rig.trim(), -2.0f);
        EXPECT_NE (row.gain.label.getCurrentTextEditor(), nullptr);

        // Backwards from GAIN, the ring wraps to TRIM again.
        tab (true);
        EXPECT_EQ (row.gain.label.getCurrentTextEditor(), nullptr);
        EXPECT_NE (rig.panel.trimLabel.getCurrentTextEditor(), nullptr);
        // Passing true discards the editor's contents, so closing it commits nothing.
        rig.panel.trimLabel.hideEditor (true);
    }
    // The row and the panel belong to others, and so does the look-and-feel, which is part of
    // rig.host. The window lets go of them all before it is destroyed.
    window.removeAllChildren();
    window.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
constexpr int knobSide = 112; // twice the design size

// Draws the knob alone, without a panel, on a square whose centre is (56, 56).
juce::Image knobImage (PhosphorThemeType type, double value)
{
    widgettest::ThemedParent host (type);
    TrimKnobLookAndFeel look (host.theme);
    juce::Slider slider;
    slider.setRange (-12.0, 6.0, 0.1);
    slider.setValue (value, juce::dontSendNotification);
    // The share of the range that JUCE would hand over: 0 for -12, 1 for +6, and two thirds for 0
    // dB.
    const auto position = (float)((value + 12.0) / 18.0);
    // Both rotary angles are passed as 0, yet the pointer is expected to turn, so the look must
    // work out its angle without them.
    return widgettest::renderWith (knobSide,
                                   knobSide,
                                   [&] (juce::Graphics& g)
                                   { look.drawRotarySlider (g, 0, 0, knobSide, knobSide, position, 0.0f, 0.0f, slider); });
}
} // namespace

TEST (TrimKnobLook, PaletteByThemeType)
{
    // The zero tick, 2.8 pixels wide at x 56, is opaque in both palettes.
    struct Case
    {
        PhosphorThemeType type;
        juce::uint32 tick;
    };
    for (const auto& c : {Case{PhosphorThemeType::green, 0xFFA8F0A8u},
                          Case{PhosphorThemeType::amber, 0xFFFFD181u},
                          Case{PhosphorThemeType::gold, 0xFFFFD181u}})
    {
        // Around x 56 the tick spans 54.6 to 57.4. Pixels 55 and 56 are fully covered and carry
        // the exact colour, while 54 and 57 are only partly covered, which is why just these two
        // are compared.
        const auto image = knobImage (c.type, 0.0);
        EXPECT_EQ (image.getPixelAt (55, 10).getARGB(), c.tick) << widgettest::themeName (c.type);
        EXPECT_EQ (image.getPixelAt (56, 10).getARGB(), c.tick) << widgettest::themeName (c.type);
    }
}

TEST (TrimKnobLook, PointerAndArc)
{
    const auto tick = juce::Colour (0xFFFFD181u);
    // Checks a single pixel, with a tolerance of 12 because antialiasing can shift the colour
    // slightly.
    const auto isTick = [&] (const juce::Image& image, int x, int y) {
        return widgettest::pixelsNear (image, {x, y, 1, 1}, tick, 12) == 1;
    };

    // +6 dB: 135 degrees right of the top, so down and to the right of the centre (56, 56).
    auto image = knobImage (PhosphorThemeType::amber, 6.0);
    // Both offsets from the centre are 14, which is the diagonal that lies 135 degrees from the
    // top. The mirrored point (42, 70) must stay free.
    EXPECT_TRUE (isTick (image, 70, 70));
    EXPECT_FALSE (isTick (image, 42, 70));
    // This pixel is 30 right of and 30 above the centre, so 45 degrees from the top: inside the
    // arc from 0 to +6 dB and outside it at 0 dB. The alpha is kept now because image is about to
    // be replaced.
    const auto arcAtPlus6 = image.getPixelAt (86, 26).getAlpha();

    // -12 dB: 135 degrees left of the top.
    image = knobImage (PhosphorThemeType::amber, -12.0);
    // The centre line at 56 is an edge between two pixels, so either neighbour may hold the
    // pointer's colour.
    EXPECT_TRUE (isTick (image, 42, 70) || isTick (image, 43, 70));
    EXPECT_FALSE (isTick (image, 70, 70));

    // 0 dB: straight up, and no value arc.
    image = knobImage (PhosphorThemeType::amber, 0.0);
    EXPECT_TRUE (isTick (image, 56, 40) || isTick (image, 55, 40));
    EXPECT_LT (image.getPixelAt (86, 26).getAlpha(), 40);
    EXPECT_GT (arcAtPlus6, 150);

    // Each side of zero has its own scale, which keeps 0 dB at the top although it is two thirds
    // of the way along the range. Upwards 6 dB fill 135 degrees, so 3 gives 67.5; downwards it
    // takes 12 dB, so -6 gives -67.5.
    EXPECT_FLOAT_EQ (TrimKnobLookAndFeel::angleDegrees (6.0, -12.0, 6.0), 135.0f);
    EXPECT_FLOAT_EQ (TrimKnobLookAndFeel::angleDegrees (-12.0, -12.0, 6.0), -135.0f);
    EXPECT_FLOAT_EQ (TrimKnobLookAndFeel::angleDegrees (-6.0, -12.0, 6.0), -67.5f);
    EXPECT_FLOAT_EQ (TrimKnobLookAndFeel::angleDegrees (3.0, -12.0, 6.0), 67.5f);
}

TEST (TrimKnobLook, PanelInstallsItOnItsKnob)
{
    widgettest::ThemedParent host;
    LoudnessPanel panel (host.theme);
    // Compares addresses: the knob must use the panel's own member, not a default or shared look.
    EXPECT_EQ (&panel.trimSlider.getLookAndFeel(), &panel.trimLookAndFeel);
}
