// The first engine's knobs bound to a real processor's parameter tree, as the row builds them.
#include "WidgetTestSupport.h"
#include "processor/Identifiers.h"
#include "widgets/ControlsRow.h"
#include "widgets/KnobLayout.h"
#include "widgets/SpacedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using widgettest::GestureRecorder;
using Kind = GestureRecorder::Kind;

// Binds a whole row of knobs to a real processor, so a test can move a parameter and read the
// knob, or work the knob and read the parameter. The recorder is left to each test, which starts
// one once its own setup changes are done.
class KnobFixture : public ::testing::Test
{
protected:
    // The processor has to exist before the row, whose constructor takes its parameter state.
    KnobFixture() : processor (testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3))
    {
        row = std::make_unique<ControlsRow> (host.theme, processor->getParameterState());
        host.hold (*row, {0, 0, 900, 160});
    }

    // Drops the row while the parameter state and the theme it was built from are still alive.
    // Reverse member order gives the same sequence; the explicit reset keeps it even if the
    // members are reordered.
    ~KnobFixture() override { row.reset(); }

    // Both helpers work in plain units, not in the normalised 0..1 value: -3.0f for gain is -3 dB.
    void set (const juce::String& id, float plain) { testsupport::setPlain (*processor, id, plain); }
    float get (const juce::String& id) { return widgettest::plainValue (*processor, id); }

    widgettest::ThemedParent host;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<ControlsRow> row;
};
} // namespace

TEST_F (KnobFixture, ValueTextsFollowTheParameter)
{
    struct Case
    {
        const juce::String& id;
        int knob;
        float value;
        const char* text;
    };
    // The knob number is an index into row->knobs, so reordering the row breaks this table. Gain
    // and ceiling show one decimal, and gain has a plus sign above zero but none at zero.
    // Composure shows whole numbers with ties going to the even one: 49.5 and 50.5 both read 50,
    // while 50.6 reads 51.
    const Case cases[] = {
        {ids::gain, 0, 0.0f, "0.0 dB"},
        {ids::gain, 0, 0.1f, "+0.1 dB"},
        {ids::gain, 0, -3.0f, "-3.0 dB"},
        {ids::composure, 1, 49.5f, "50"},
        {ids::composure, 1, 50.5f, "50"},
        {ids::composure, 1, 50.6f, "51"},
        {ids::ceiling, 5, -0.1f, "-0.1 dB"},
        {ids::foresight, 4, 65.0f, "65"},
    };

    // Host automation: the processor's parameter moves and the label follows.
    for (const auto& c : cases)
    {
        set (c.id, c.value);
        EXPECT_EQ (row->knobs[(size_t)c.knob]->label.getText(), juce::String (c.text)) << c.id << " " << c.value;
    }
}

TEST_F (KnobFixture, TypedValues)
{
    struct Case
    {
        const juce::String& id;
        int knob;
        float start;
        const char* typed;
        float expected;
        int gestures;
        const char* shown;
    };
    // One gesture is expected where the value moves, none where the text holds no number or
    // repeats the current value. Typed 2.25 lies halfway between 2.2 and 2.3 and goes up, -2.25
    // goes to -2.3, and 99 stops at the top of the range, 12. Composure keeps 70.4 in the
    // parameter while its label shows 70, so that rounding is for display only.
    const Case cases[] = {
        {ids::gain, 0, 0.0f, "2.25", 2.3f, 1, "+2.3 dB"}, // snapped to the parameter's interval
        {ids::gain, 0, 2.3f, "2.3", 2.3f, 0, "+2.3 dB"},  // the current value again
        {ids::gain, 0, 2.3f, "", 2.3f, 0, "+2.3 dB"},
        {ids::gain, 0, 2.3f, "abc", 2.3f, 0, "+2.3 dB"}, // no number: nothing moves
        {ids::gain, 0, 2.3f, "dB", 2.3f, 0, "+2.3 dB"},
        {ids::gain, 0, 2.3f, "-", 2.3f, 0, "+2.3 dB"},
        {ids::gain, 0, 0.0f, "99", 12.0f, 1, "+12.0 dB"}, // clamped
        {ids::gain, 0, 2.3f, "-3 dB", -3.0f, 1, "-3.0 dB"},
        {ids::gain, 0, 2.3f, "0", 0.0f, 1, "0.0 dB"},
        {ids::ceiling, 5, -1.0f, "abc", -1.0f, 0, "-1.0 dB"},   // a typo never puts the ceiling at 0 dBTP
        {ids::ceiling, 5, -1.0f, "-0.25", -0.3f, 1, "-0.3 dB"}, // midpoints away from zero, as decimals round
        {ids::gain, 0, 0.0f, "-2.25", -2.3f, 1, "-2.3 dB"},
        {ids::gain, 0, 0.0f, "2.24", 2.2f, 1, "+2.2 dB"},
        {ids::composure, 1, 50.0f, "70.4", 70.4f, 1, "70"},
    };

    for (const auto& c : cases)
    {
        // Set before the recorder exists, so that moving to the start value is not counted as part
        // of the typing.
        set (c.id, c.start);
        auto& label = row->knobs[(size_t)c.knob]->label;
        GestureRecorder recorder (*processor);

        // juce::Label notifies only when its text changes, and each typed text here differs from
        // the one shown. The synchronous notification lets the checks below read the result at
        // once.
        label.setText (c.typed, juce::sendNotificationSync);

        const auto where = juce::String (c.id) + " '" + c.typed + "'";
        EXPECT_NEAR (get (c.id), c.expected, 1e-4f) << where;
        EXPECT_EQ (recorder.count (Kind::begin, c.id), c.gestures) << where;
        EXPECT_EQ (recorder.count (Kind::end, c.id), c.gestures) << where;
        // Hosts record automation between begin and end, so a change outside the pair could be
        // lost or written wrongly.
        EXPECT_TRUE (recorder.changesInsideGestures (c.id)) << where;
        // Rewritten every time: never the typed text.
        EXPECT_EQ (label.getText(), juce::String (c.shown)) << where;
    }
}

TEST_F (KnobFixture, DragMovesInsideOneGestureAndDoubleClickResets)
{
    auto& slider = row->gain.slider;
    set (ids::gain, 0.0f);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();

    {
        // The block ends this recorder before the reset part, which counts its gestures from zero
        // with another one.
        GestureRecorder recorder (*processor);
        // A press at the centre, eight drag steps of 5 px upwards and a release. Each event
        // repeats the centre as the place of the press.
        slider.mouseDown (widgettest::mouseEvent (slider, centre, widgettest::leftButton, 1, centre));
        for (auto dy = 5; dy <= 40; dy += 5)
            slider.mouseDrag (
                widgettest::mouseEvent (slider, centre.translated (0.0f, (float)-dy), widgettest::leftButton, 1, centre, true));
        slider.mouseUp (widgettest::mouseEvent (slider, centre.translated (0.0f, -40.0f), juce::ModifierKeys(), 1, centre, true));

        // Forty pixels up must lift gain from 0 past 1 dB. Several changes inside a single begin
        // and end show that the parameter moves during the drag, not just at the release.
        EXPECT_GT (get (ids::gain), 1.0f);
        EXPECT_EQ (recorder.count (Kind::begin, ids::gain), 1);
        EXPECT_EQ (recorder.count (Kind::end, ids::gain), 1);
        EXPECT_GT (recorder.count (Kind::change, ids::gain), 1);
        EXPECT_TRUE (recorder.changesInsideGestures (ids::gain));
    }

    auto& parameter = testsupport::parameter (*processor, ids::gain);
    // getDefaultValue is normalised, so it is converted to dB before being compared with get.
    const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    set (ids::gain, 5.0f);
    // With a default of 5 the reset below would have nothing to change and would prove nothing.
    ASSERT_NE (defaultValue, 5.0f);

    // Alt-click is no reset.
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    // juce::Slider can take a click with a modifier, Alt unless told otherwise, as a shortcut for
    // its double-click reset. Gain staying at 5 dB shows that the shortcut is off for this knob.
    slider.mouseDown (widgettest::mouseEvent (slider, centre, alt, 1, centre));
    slider.mouseUp (widgettest::mouseEvent (slider, centre, juce::ModifierKeys (juce::ModifierKeys::altModifier), 1, centre));
    EXPECT_FLOAT_EQ (get (ids::gain), 5.0f);

    GestureRecorder recorder (*processor);
    slider.mouseDoubleClick (widgettest::mouseEvent (slider, centre, widgettest::leftButton, 2, centre));
    EXPECT_FLOAT_EQ (get (ids::gain), defaultValue);
    EXPECT_EQ (recorder.count (Kind::begin, ids::gain), 1);
    EXPECT_EQ (recorder.count (Kind::end, ids::gain), 1);
}

TEST_F (KnobFixture, EditTextIsTheValueWithoutItsUnit)
{
    set (ids::gain, -3.5f);
    // getEditText is a callable member, so it is checked for being set before it is called.
    ASSERT_TRUE (row->gain.label.getEditText);
    EXPECT_EQ (row->gain.label.getEditText(), "-3.5");
    set (ids::energy, 42.0f);
    EXPECT_EQ (row->energy.label.getEditText(), "42");
}

TEST_F (KnobFixture, HighlightRecoloursOnlyOnAChange)
{
    auto& gain = row->gain;
    // The theme turns a brightness level into a colour. The label rests at level 0.7 and goes to
    // 0.95 while highlighted.
    const auto level = [&] (float l) { return host.theme.colour (l).getARGB(); };
    EXPECT_EQ (gain.label.findColour (juce::Label::textColourId).getARGB(), level (0.7f));

    gain.setHighlighted (true);
    EXPECT_EQ (gain.label.findColour (juce::Label::textColourId).getARGB(), level (0.95f));

    // A second call must not recolour: poke the colour and see it survive.
    gain.label.setColour (juce::Label::textColourId, juce::Colours::red);
    gain.setHighlighted (true);
    EXPECT_EQ (gain.label.findColour (juce::Label::textColourId), juce::Colours::red);

    // A real change of state does recolour, which also replaces the red poked in above.
    gain.setHighlighted (false);
    EXPECT_EQ (gain.label.findColour (juce::Label::textColourId).getARGB(), level (0.7f));

    // Value changes keep the highlight colour.
    gain.setHighlighted (true);
    // The new value rewrites the label's text, and that path must not put the resting colour back.
    set (ids::gain, 1.0f);
    EXPECT_EQ (gain.label.findColour (juce::Label::textColourId).getARGB(), level (0.95f));
}

TEST_F (KnobFixture, LayoutAndTheNameCentredInItsBand)
{
    auto& energy = row->energy;
    energy.setSize (130, 160);
    // The 104 px dial is centred in the 130 px width: (130 - 104) / 2 = 13.
    EXPECT_EQ (energy.slider.getBounds(), juce::Rectangle<int> (13, 0, 104, 104));
    EXPECT_EQ (energy.label.getBounds(), juce::Rectangle<int> (0, 126, 130, 40));

    // Calling paint directly draws the knob but not its child components, so neither the dial nor
    // the value text adds ink. At scale 2 the image has twice the pixels each way, which is why
    // every limit is multiplied.
    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = widgettest::renderWith (
            130, 160, [&] (juce::Graphics& g) { energy.paint (g); }, scale);
        const auto ink = widgettest::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; });
        // Without ink the minima and maxima would keep their start values and the checks below
        // would mean nothing.
        ASSERT_GT (ink, 0);

        // Every inked pixel lies inside the band (y 112, height 24), centred across the width.
        auto minX = image.getWidth(), maxX = -1, minY = image.getHeight(), maxY = -1;
        for (auto y = 0; y < image.getHeight(); ++y)
            for (auto x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    minX = juce::jmin (minX, x), maxX = juce::jmax (maxX, x);
                    minY = juce::jmin (minY, y), maxY = juce::jmax (maxY, y);
                }
        EXPECT_GE (minY, (int)(112 * scale));
        EXPECT_LT (maxY, (int)(136 * scale));
        // Pixel x covers x to x + 1, hence the added one: ink from 40 to 89 has its middle at (40
        // + 89 + 1) / 2 = 65. The band's own middle is 112 + 24 / 2 = 124.
        EXPECT_NEAR ((minX + maxX + 1) / 2.0f, 65.0f * scale, 1.5f * scale);
        EXPECT_NEAR ((minY + maxY + 1) / 2.0f, 124.0f * scale, 3.0f * scale);
    }
}

TEST_F (KnobFixture, IconSitsFourPixelsLeftOfTheName)
{
    auto& composure = row->composure;
    composure.setSize (150, 160);
    const auto image = widgettest::renderWith (150, 160, [&] (juce::Graphics& g) { composure.paint (g); });

    const auto band = knoblayout::nameBand (150, 160);
    // Font size, text and spacing must equal what the knob paints, or the computed icon square is
    // off.
    const auto nameWidth = spacedtext::measureSpacedText (host.theme.font (10.0f), "COMPOSURE", 2.0f);
    const auto icon = knoblayout::iconSquare (band, nameWidth);
    const auto iconColour = juce::Colour (0xFFA87618);

    // Both start outside the 0..149 columns, so a missing icon fails the assertion below and a
    // missing name fails the upper limit.
    auto iconRight = -1, nameLeft = 1000;
    const auto nameColour = host.theme.colour (0.3f);
    for (auto y = band.getY(); y < band.getBottom(); ++y)
        for (auto x = 0; x < 150; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() == 0)
                continue;
            if (c.getRed() == iconColour.getRed() && c.getGreen() == iconColour.getGreen() && c.getBlue() == iconColour.getBlue())
                iconRight = juce::jmax (iconRight, x);
            else if (std::abs (c.getRed() - nameColour.getRed()) < 3 && std::abs (c.getGreen() - nameColour.getGreen()) < 3)
                nameLeft = juce::jmin (nameLeft, x);
        }

    ASSERT_GE (iconRight, 0);
    EXPECT_NEAR ((float)iconRight + 1.0f, icon.getRight(), 1.0f);
    // The name's first ink starts at least 4 px after the icon square, within its first cell.
    EXPECT_GE ((float)nameLeft, icon.getRight() + 4.0f - 1.0f);
    // Together the two limits let the first ink fall 3 to 7 px right of the icon square.
    EXPECT_LE ((float)nameLeft, icon.getRight() + 4.0f + 3.0f);
}

namespace
{
// Renders the knob's own paint without its slider and label, so that two results can differ by the
// marker alone.
juce::Image markerLayer (ForesightKnob& knob)
{
    return widgettest::renderWith (130, 160, [&] (juce::Graphics& g) { knob.paint (g); });
}

// Tells whether the marker touched the pixel containing p, by comparing it with an image without a
// marker. Whatever else the knob paints is the same in both and cancels out.
bool litAt (const juce::Image& withMarker, const juce::Image& without, juce::Point<float> p)
{
    const auto x = (int)std::floor (p.x), y = (int)std::floor (p.y);
    return withMarker.getPixelAt (x, y) != without.getPixelAt (x, y);
}

// The point for a dial percentage at a radius around the slider's centre. Angles run clockwise
// from 12 o'clock in radians, and y grows downwards, hence the minus before the cosine.
juce::Point<float> onDial (ForesightKnob& knob, double percent, float radius)
{
    const auto centre = knob.slider.getBounds().toFloat().getCentre();
    const auto angle = ForesightKnob::angleFor (percent);
    return {centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius};
}
} // namespace

TEST_F (KnobFixture, ForesightMarkerWhereItBelongs)
{
    auto& foresight = row->foresight;
    foresight.setSize (130, 160);
    const auto bare = markerLayer (foresight);
    // The arc's radius: half of the 104 px dial less 10, so 42.
    const auto r = 104.0f / 2.0f - 10.0f;

    // Zero, negative and NaN tempos give no marker even though it is switched on.
    for (const auto bpm : {0.0, -90.0, std::numeric_limits<double>::quiet_NaN()})
    {
        foresight.setMarkerSource (bpm, true);
        EXPECT_TRUE (widgettest::sameImage (markerLayer (foresight), bare)) << bpm;
    }

    foresight.setMarkerSource (177.6, true);
    auto marked = markerLayer (foresight);
    EXPECT_TRUE (litAt (marked, bare, onDial (foresight, 32.5, r + 4.0f)));  // tick
    EXPECT_FALSE (litAt (marked, bare, onDial (foresight, 27.5, r + 4.0f))); // only the tick reaches out
    // The tick stands at 32.5 and the arc reaches 10 to each side, so 25 and 40 are lit while 17.5
    // and 47.5 are not.
    EXPECT_TRUE (litAt (marked, bare, onDial (foresight, 25.0, r)));         // arc inside 22.5..42.5
    EXPECT_TRUE (litAt (marked, bare, onDial (foresight, 40.0, r)));
    EXPECT_FALSE (litAt (marked, bare, onDial (foresight, 17.5, r)));
    EXPECT_FALSE (litAt (marked, bare, onDial (foresight, 47.5, r)));

    foresight.setMarkerSource (50.0, true);
    marked = markerLayer (foresight);
    // At 50 the tick sits on 100. Only the lower side of the arc is probed: 95 is within 10 of the
    // tick, 85 is not.
    EXPECT_TRUE (litAt (marked, bare, onDial (foresight, 100.0, r + 4.0f)));
    EXPECT_TRUE (litAt (marked, bare, onDial (foresight, 95.0, r)));
    EXPECT_FALSE (litAt (marked, bare, onDial (foresight, 85.0, r)));

    // Arc at level 0.3, tick at 0.7.
    const auto arcPixel = marked.getPixelAt ((int)onDial (foresight, 95.0, r).x, (int)onDial (foresight, 95.0, r).y);
    // Alpha is forced to 255 so that the colour is compared whatever the pixel's coverage.
    EXPECT_EQ (arcPixel.withAlpha ((juce::uint8)255).getARGB(), host.theme.colour (0.3f).getARGB());

    foresight.setMarkerSource (50.0, false);
    EXPECT_TRUE (widgettest::sameImage (markerLayer (foresight), bare));
}

TEST (PhosphorKnob, UnknownParameterLeavesTheKnobUnattached)
{
    widgettest::ThemedParent host;
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // The id names no parameter of this processor, so the knob has nothing to bind to but must
    // still be built and take typed values.
    PhosphorKnob knob (host.theme, processor->getParameterState(), "nv_k47_nothing_s", "NONE", " dB", "no help", {});
    host.hold (knob, {0, 0, 130, 160});

    EXPECT_FALSE (knob.isAttached());
    // Gain serves as a witness: typing into the unattached knob must neither move it nor record an
    // event.
    const auto before = widgettest::plainValue (*processor, ids::gain);
    widgettest::GestureRecorder recorder (*processor);
    knob.label.setText ("1.5", juce::sendNotificationSync);
    EXPECT_EQ (knob.label.getText(), "+1.5 dB"); // the slider's own range takes it
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (widgettest::plainValue (*processor, ids::gain), before);
}
