// Under Xvfb: the editor's feed repaints a knob only when what it shows changes.
#include "WidgetTestSupport.h"
#include "processor/Identifiers.h"
#include "widgets/ControlsRow.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Puts a ControlsRow into a real desktop window and lays a paint counter over two of its knobs, so
// that a repaint of the knob also paints the counter on top. The tests change a knob or its
// parameter through paintsFrom and read how many paints that change alone caused.
struct FeedRig
{
    FeedRig() : processor (testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3))
    {
        row = std::make_unique<ControlsRow> (host.theme, processor->getParameterState());
        window.setLookAndFeel (&host.lookAndFeel);
        window.addAndMakeVisible (*row);
        row->setBounds (0, 0, 900, 160);
        // The two knobs have different types, and a braced list in a range-for needs a single
        // element type, hence the casts to the shared PhosphorKnob base.
        for (auto* knob : {static_cast<PhosphorKnob*> (&row->gain), static_cast<PhosphorKnob*> (&row->foresight)})
        {
            auto& counter = knob == &row->gain ? gainPaints : foresightPaints;
            knob->addAndMakeVisible (counter);
            counter.setBounds (knob->getLocalBounds());
        }
        desktop = std::make_unique<widgettest::DesktopWindow> (window, juce::Rectangle<int> (50, 50, 900, 160));
    }

    ~FeedRig()
    {
        // The order matters. The desktop window goes while the component it was built on still
        // exists, the counters leave their knobs before row destroys those, and window gives up
        // the look and feel while host is still alive.
        desktop.reset();
        row->gain.removeChildComponent (&gainPaints);
        row->foresight.removeChildComponent (&foresightPaints);
        window.removeAllChildren();
        window.setLookAndFeel (nullptr);
        row.reset();
    }

    /** Paints of the counter caused by action alone. */
    int paintsFrom (widgettest::PaintCounter& counter, const std::function<void()>& action)
    {
        // The count keeps running, so this first flush lets paints that are already pending fall
        // into the baseline. Without it they would be charged to action.
        const auto before = desktop->paintsAfterFlush (counter);
        action();
        return desktop->paintsAfterFlush (counter) - before;
    }

    widgettest::ThemedParent host;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<ControlsRow> row;
    juce::Component window;
    widgettest::PaintCounter gainPaints, foresightPaints;
    std::unique_ptr<widgettest::DesktopWindow> desktop;
};
} // namespace

TEST (KnobFeed, UnchangedValuesDoNotRepaint)
{
    // The check has to come before FeedRig, whose constructor opens a desktop window.
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    FeedRig rig;
    auto& foresight = rig.row->foresight;
    auto& gain = rig.row->gain;
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // A change repaints: the counter sees the knob's repaints at all.
    EXPECT_GT (rig.paintsFrom (rig.foresightPaints, [&] { foresight.setMarkerSource (120.0, true); }), 0);
    // Each expectation starts from the state the previous ones left, so their order matters:
    // turning the highlight on here is what makes the same call further down a call without a
    // change.
    EXPECT_GT (rig.paintsFrom (rig.gainPaints, [&] { gain.setHighlighted (true); }), 0);

    // The feed again, every 50 ms with the same values: no paint.
    EXPECT_EQ (rig.paintsFrom (rig.foresightPaints, [&] { foresight.setMarkerSource (120.0, true); }), 0);
    EXPECT_EQ (rig.paintsFrom (rig.gainPaints, [&] { gain.setHighlighted (true); }), 0);

    // Invalid stays invalid whatever the value; a NaN on either side is a change.
    EXPECT_GT (rig.paintsFrom (rig.foresightPaints, [&] { foresight.setMarkerSource (0.0, false); }), 0);
    EXPECT_EQ (rig.paintsFrom (rig.foresightPaints, [&] { foresight.setMarkerSource (140.0, false); }), 0);
    EXPECT_GT (rig.paintsFrom (rig.foresightPaints, [&] { foresight.setMarkerSource (nan, true); }), 0);
    // NaN is unequal even to itself, so this exact repeat still paints, while the repeat of 120.0
    // above did not.
    EXPECT_GT (rig.paintsFrom (rig.foresightPaints, [&] { foresight.setMarkerSource (nan, true); }), 0);
    EXPECT_GT (rig.paintsFrom (rig.foresightPaints, [&] { foresight.setMarkerSource (120.0, true); }), 0);

    // Host automation repaints the knob it moves.
    EXPECT_GT (rig.paintsFrom (rig.gainPaints, [&] { testsupport::setPlain (*rig.processor, ids::gain, 3.0f); }), 0);
}

TEST (KnobFeed, ThemeChangeRestylesTheLabel)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    FeedRig rig;
    // The type changes after the row was built, so the label can only pass if it picks its colours
    // up again on a theme change.
    rig.host.theme.setType (PhosphorThemeType::green);
    auto& label = rig.row->ceiling.label;
    EXPECT_EQ (label.findColour (juce::Label::textColourId), rig.host.theme.colour (0.7f));
    EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId), rig.host.theme.colour (0.85f));
    const auto background = rig.host.theme.backgroundColour();
    // This is the arithmetic of juce::Colour::brighter with an amount of 0.06: the distance to 255
    // shrinks by 1.06 and the fraction is cut off. A component of 0 gives 255 - 240.57 = 14.43, so
    // 14, and 255 stays 255.
    const auto brighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) / 1.06f); };
    const auto editing = label.findColour (juce::Label::backgroundWhenEditingColourId);
    EXPECT_EQ (editing.getRed(), brighten (background.getRed()));
    EXPECT_EQ (editing.getGreen(), brighten (background.getGreen()));
    EXPECT_EQ (editing.getBlue(), brighten (background.getBlue()));
    EXPECT_EQ (label.getFont().getTypefaceName(), rig.host.theme.font (12.0f).getTypefaceName());
    EXPECT_EQ (label.getFont().getHeight(), rig.host.theme.font (12.0f).getHeight());
}
