// The row of six knobs over a real processor: its table, columns, hairline, icons, hover and Tab ring.
#include "widgets/ControlsRow.h"
#include "WidgetTestSupport.h"
#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"
#include "widgets/KnobIcons.h"
#include "widgets/KnobLayout.h"
#include "widgets/SpacedText.h"

#include <gtest/gtest.h>

namespace
{
// A processor and a themed parent with the row placed inside it. The row is built on the host's
// theme and the processor's parameter state, so both have to outlive it.
struct RowRig
{
    explicit RowRig (PhosphorThemeType type = PhosphorThemeType::amber, int width = 900)
        : host (type), processor (testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3))
    {
        row = std::make_unique<ControlsRow> (host.theme, processor->getParameterState());
        host.hold (*row, {0, 0, width, 160});
    }

    // The row goes first, while the theme and the parameters it was built on still exist. The
    // member order below gives the same sequence, and has to stay so for construction too.
    ~RowRig() { row.reset(); }

    widgettest::ThemedParent host;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<ControlsRow> row;
};
} // namespace

TEST (ControlsRow, KnobTable)
{
    RowRig rig;
    auto& row = *rig.row;

    struct Expected
    {
        PhosphorKnob* knob;
        const juce::String& id;
        const char* name;
        const char* suffix;
        bool icon;
        const char* help; // as UTF-8, the dash included
    };
    // Entry i is checked against row.knobs[i], so this order is the row's order from left to
    // right.
    const Expected table[] = {
        {&row.gain, ids::gain, "GAIN", " dB", false, "Allowed gain for the engine to use while keeping the audio stabilized."},
        {&row.composure,
         ids::composure,
         "COMPOSURE",
         "",
         true,
         "How anchored the limiter feels \xe2\x80\x94 Dynamic to Composed"},
        {&row.grip, ids::grip, "GRIP", "", true, "How tightly the limiter holds onto peaks \xe2\x80\x94 Loose to Tight"},
        {&row.energy, ids::energy, "ENERGY", "", false, "How alive the output sounds \xe2\x80\x94 Calm to Energetic"},
        {&row.foresight,
         ids::foresight,
         "FORESIGHT",
         "",
         false,
         "How far ahead the limiter reads \xe2\x80\x94 Reactive to Anticipating"},
        {&row.ceiling,
         ids::ceiling,
         "CEILING",
         " dB",
         false,
         "Final true-peak output limit \xe2\x80\x94 output should land at this value"},
    };

    // Only the first and fifth knobs are checked for a class of their own.
    EXPECT_NE (dynamic_cast<GainKnob*> (row.knobs[0]), nullptr);
    EXPECT_NE (dynamic_cast<ForesightKnob*> (row.knobs[4]), nullptr);

    for (size_t i = 0; i < 6; ++i)
    {
        const auto& e = table[i];
        auto* knob = row.knobs[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (knob, e.knob);
        EXPECT_EQ (knob->getName(), e.name);
        EXPECT_EQ (knob->getSuffix(), e.suffix);
        EXPECT_EQ (knob->hasIcon(), e.icon);
        // The escapes \xe2\x80\x94 are the three UTF-8 bytes of one dash, U+2014. Without fromUTF8
        // they would not be read as a single character.
        EXPECT_EQ (knob->getTooltip(), juce::String::fromUTF8 (e.help));
        // GAIN, at index 0, is the one help text without a dash.
        EXPECT_TRUE (knob->getTooltip().containsChar ((juce::juce_wchar)0x2014) || i == 0);
        EXPECT_TRUE (knob->isAttached());

        // Each knob moves its own parameter and no other.
        auto& parameter = testsupport::parameter (*rig.processor, e.id);
        // A quarter of the way along the normalised range, turned into a plain value and snapped
        // to the parameter's step, so the slider is asked for a value the parameter can hold.
        const auto target = parameter.convertFrom0to1 (0.25f);
        // Read afresh for each knob, since earlier passes have already moved the knobs before this
        // one.
        std::vector<float> others;
        for (size_t j = 0; j < 6; ++j)
            others.push_back (row.knobs[j]->slider.getValue());

        // The synchronous notification makes the attachment write the parameter before setValue
        // returns, so the next line can read it at once.
        knob->slider.setValue (target, juce::sendNotificationSync);
        // The value passes through the normalised range as a float, hence the small tolerance. The
        // untouched sliders below are compared exactly.
        EXPECT_NEAR (widgettest::plainValue (*rig.processor, e.id), target, 1e-4f);
        for (size_t j = 0; j < 6; ++j)
        {
            if (j != i)
            {
                EXPECT_EQ (row.knobs[j]->slider.getValue(), others[j]) << j;
            }
        }
    }
}

TEST (ControlsRow, ColumnsAndDragSensitivity)
{
    // 900 divides evenly into six columns of 150. 905 / 6 is 150 as well, with a remainder of 5
    // that no knob takes.
    for (const auto width : {900, 905})
    {
        RowRig rig (PhosphorThemeType::amber, width);
        auto x = 0;
        for (auto* knob : rig.row->knobs)
        {
            EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (x, 0, 150, 160)) << width;
            EXPECT_EQ (knob->slider.getMouseDragSensitivity(), 105) << width;
            x += 150;
        }
        // x is 900 after six columns, so this holds only if the row has six knobs; 0 or 5 px are
        // left over.
        EXPECT_EQ (width - x, width - 900); // 905 leaves 5 px at the right
    }
}

TEST (ControlsRow, HairlineAndBackground)
{
    for (const auto type : widgettest::allThemeTypes)
    {
        RowRig rig (type);
        for (const auto scale : {1.0f, 2.0f})
        {
            // Calling paint directly draws the row without its child knobs, so they can't cover
            // the background that is sampled.
            const auto image = widgettest::renderWith (
                900, 160, [&] (juce::Graphics& g) { rig.row->paint (g); }, scale);
            // At scale 2 this reads device pixel (900, 0). The exact match means that the hairline
            // fills the top device row at either scale, with no blending into the background.
            EXPECT_EQ (image.getPixelAt ((int)(450 * scale), 0), rig.host.theme.colour (0.18f)) << widgettest::themeName (type);
            EXPECT_EQ (image.getPixelAt ((int)(450 * scale), (int)(4 * scale)), rig.host.theme.backgroundColour());
        }
    }
}

TEST (ControlsRow, IconColoursFollowTheTheme)
{
    struct Case
    {
        PhosphorThemeType type;
        juce::uint32 composure, grip;
    };
    // Amber and gold share their icon colours; only green has its own pair.
    const Case cases[] = {
        {PhosphorThemeType::green, 0xFF2A9A2A, 0xFF8FE08F},
        {PhosphorThemeType::amber, 0xFFA87618, 0xFFEFC88D},
        {PhosphorThemeType::gold, 0xFFA87618, 0xFFEFC88D},
    };

    for (const auto& c : cases)
    {
        RowRig rig (c.type);
        const auto font = rig.host.theme.font (10.0f);

        for (const auto scale : {1.0f, 2.0f})
        {
            // Reads one point of an icon, given in units of a grid 16 wide and 11 high. If the
            // icon's square were 16 by 11 at (20, 4), the point (8, 5) would be pixel (28, 9) at
            // scale 1 and (56, 18) at scale 2.
            const auto sample = [&] (PhosphorKnob& knob, float ux, float vy)
            {
                const auto image = widgettest::renderWith (
                    150, 160, [&] (juce::Graphics& g) { knob.paint (g); }, scale);
                // The square's place depends on the measured width of the name, so the font size
                // and the spacing here have to match what the knob paints with. Otherwise the
                // samples land beside the icon.
                const auto square = knoblayout::iconSquare (knoblayout::nameBand (150, 160),
                                                            spacedtext::measureSpacedText (font, knob.getName(), 2.0f));
                const auto u = square.getWidth() / 16.0f, v = square.getHeight() / 11.0f;
                return image.getPixelAt ((int)((square.getX() + ux * u) * scale), (int)((square.getY() + vy * v) * scale))
                    .getARGB();
            };

            // Inside the valley below the top edge, and inside each hanging bar.
            EXPECT_EQ (sample (rig.row->composure, 8.0f, 5.0f), c.composure) << widgettest::themeName (c.type);
            // Exact colours are expected, so the sample points have to stay well inside the
            // shapes, away from smoothed edges.
            EXPECT_EQ (sample (rig.row->composure, 1.0f, 2.0f), c.composure);
            EXPECT_EQ (sample (rig.row->grip, 3.0f, 4.0f), c.grip);
            EXPECT_EQ (sample (rig.row->grip, 8.0f, 9.0f), c.grip);
            EXPECT_EQ (sample (rig.row->grip, 13.0f, 3.0f), c.grip);
            // Between the bars nothing is drawn.
            EXPECT_NE (sample (rig.row->grip, 5.5f, 2.0f), c.grip);
        }
    }
}

TEST (ControlsRow, HoverHandlerGivesEachKnobItsText)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    RowRig rig;
    juce::StringArray sent;
    rig.row->setHoverHandler ([&sent] (const juce::String& text) { sent.add (text); });

    juce::Component window;
    window.setLookAndFeel (&rig.host.lookAndFeel);
    // This takes the row out of the rig's host and into the window, which is why the window needs
    // the rig's look and feel.
    window.addAndMakeVisible (*rig.row);
    rig.row->setBounds (0, 0, 900, 160);
    {
        // The window is 200 high and the row 160, which leaves a strip of 40 px below the knobs
        // for the last mouse move.
        widgettest::DesktopWindow desktop (window, {100, 100, 900, 200});

        // Turns the centre of a nested slider or label into window coordinates, the ones moveMouse
        // is given here.
        const auto centreOf = [&] (juce::Component& c)
        { return window.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); };

        desktop.moveMouse (centreOf (rig.row->gain.slider));
        ASSERT_FALSE (sent.isEmpty());
        // Only the last entry counts, so further calls sent along the way do no harm.
        EXPECT_EQ (sent[sent.size() - 1], helptexts::knobGain);

        // This time over the label: the help has to come from a knob's child components, whichever
        // one the mouse is on.
        desktop.moveMouse (centreOf (rig.row->composure.label));
        EXPECT_EQ (sent[sent.size() - 1], helptexts::knobComposure);

        desktop.moveMouse (centreOf (rig.row->ceiling.slider));
        EXPECT_EQ (sent[sent.size() - 1], helptexts::knobCeiling);

        // Off every knob, below the row: the help clears.
        desktop.moveMouse ({450.0f, 190.0f});
        EXPECT_EQ (sent[sent.size() - 1], juce::String());
    }
    // The row and the look and feel belong to the rig, so the window gives both back before either
    // is destroyed.
    window.removeAllChildren();
    window.setLookAndFeel (nullptr);
}

TEST (FocusTabRing, SixLabelsOpenTheNeighbouringEditor)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    RowRig rig;
    TabRing ring;
    // With wrap on, the ring's ends are joined, which the step from GAIN back to CEILING below
    // relies on.
    ring.setWrap (true);
    rig.row->addLabelsToTabRing (ring);
    ASSERT_EQ (ring.size(), 6);

    juce::Component window;
    window.setLookAndFeel (&rig.host.lookAndFeel);
    window.addAndMakeVisible (*rig.row);
    rig.row->setBounds (0, 0, 900, 160);
    {
        widgettest::DesktopWindow desktop (window, {100, 100, 900, 160}, true);
        auto& row = *rig.row;

        // The ring moves between open editors, so one has to be open before Tab is sent.
        row.gain.label.showEditor();
        ASSERT_NE (row.gain.label.getCurrentTextEditor(), nullptr);
        desktop.key (juce::KeyPress (juce::KeyPress::tabKey));
        desktop.pump (50);
        EXPECT_EQ (row.gain.label.getCurrentTextEditor(), nullptr);
        EXPECT_NE (row.composure.label.getCurrentTextEditor(), nullptr);

        // True discards the editor's text, so nothing is written to the parameter. Closing it
        // leaves GAIN's editor as the only one open for the next step.
        row.composure.label.hideEditor (true);
        row.gain.label.showEditor();
        // GAIN is first in the ring, so going backwards from it wraps round to the last label,
        // CEILING.
        desktop.key (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        desktop.pump (50);
        EXPECT_NE (row.ceiling.label.getCurrentTextEditor(), nullptr);

        // Without wrap, Tab in CEILING goes nowhere.
        ring.setWrap (false);
        // CEILING's editor is still open from the step before, and as the last label it has no
        // next one once wrap is off.
        desktop.key (juce::KeyPress (juce::KeyPress::tabKey));
        desktop.pump (50);
        // CEILING is among the six, so its own editor has to close as well, even though no other
        // opens.
        for (auto* knob : row.knobs)
            EXPECT_EQ (knob->label.getCurrentTextEditor(), nullptr) << knob->getName();
    }
    window.removeAllChildren();
    window.setLookAndFeel (nullptr);
}
