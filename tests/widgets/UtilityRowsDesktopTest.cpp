// The rows in a real window under Xvfb: flipping A/B dozens of times always shows the live slot
// and whether the slots are identical, and every MATCH press reaches the host as one gesture.
#include "UtilityRowsTestSupport.h"
#include "support/DesktopRig.h"

#include <gtest/gtest.h>

using utilitytest::isLevel;
using utilitytest::Rows;

namespace
{
struct Window
{
    Window()
    {
        holder.setSize (420, 80);
        holder.addAndMakeVisible (rows.borea);
        holder.addAndMakeVisible (rows.quor);
        rows.borea.setBounds (0, 0, 300, 30);
        rows.quor.setBounds (0, 40, 400, 24);
    }

    /** The centre of a button in the window. */
    juce::Point<int> centreOf (juce::Component& c)
    {
        return holder.getLocalArea (c.getParentComponent(), c.getBounds()).getCentre();
    }

    bool firstRowShowsDot()
    {
        const auto dot = rows.borea.identicalSlotsDot().getCentre().toInt();
        return isLevel (widgettest::render (rows.borea).getPixelAt (dot.x, dot.y), rows.host.theme.colour (0.85f));
    }

    bool secondRowShowsDot()
    {
        const auto dot = rows.quor.identicalSlotsDot().getCentre().toInt();
        return widgettest::render (rows.quor).getPixelAt (dot.x, dot.y).getAlpha() > 0;
    }

    Rows rows;
    juce::Component holder;
};
} // namespace

TEST (UtilityRowsDesktop, FlippingDozensOfTimesAlwaysShowsTheLiveSlot)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    Window w;
    auto& rows = w.rows;
    DesktopRig rig (w.holder, {100, 100, 420, 80});

    // A at GAIN +3 dB, B at -4 dB: the live GAIN tells which slot the processor really runs.
    rows.fillBothEqual();
    rows.changeCurrentSlot (3.0f);
    rows.slots().switchTo (1);
    rows.changeCurrentSlot (-4.0f);
    rows.slots().switchTo (0);
    rows.refreshBoth();
    const float gainOf[] = {3.0f, -4.0f};

    for (int press = 0; press < 36; ++press)
    {
        SCOPED_TRACE (press);
        const auto from = rows.slots().getCurrent();
        auto& button = press % 2 == 0 ? static_cast<juce::Component&> (rows.borea.abButton)
                                      : static_cast<juce::Component&> (rows.quor.abButton);
        rig.click (w.centreOf (button));

        const auto live = rows.slots().getCurrent();
        ASSERT_EQ (live, 1 - from);
        EXPECT_EQ (rows.switches.back(), live);
        EXPECT_NEAR (widgettest::plainValue (*rows.processor, ids::gain), gainOf[live], 0.01f);
        EXPECT_EQ (rows.borea.abButton.getToggleState(), live == 0);
        EXPECT_EQ (rows.quor.abButton.showsSlotA, live == 0);
        EXPECT_EQ (rows.borea.copyButton.getButtonText(), live == 0 ? utilitytest::aToB : utilitytest::bToA);
        EXPECT_EQ (rows.quor.copyButton.getButtonText(), live == 0 ? utilitytest::aToB : utilitytest::bToA);

        // Whether the two are identical, at every step.
        const auto identical = rows.slots().slotsMatch();
        EXPECT_EQ (w.firstRowShowsDot(), identical);
        EXPECT_EQ (w.secondRowShowsDot(), identical);

        // Now and then the engineer copies the live slot over, then tweaks it again.
        if (press % 12 == 5)
        {
            rig.click (w.centreOf (rows.borea.copyButton));
            EXPECT_TRUE (rows.slots().slotsMatch());
            EXPECT_TRUE (w.firstRowShowsDot());
            EXPECT_TRUE (w.secondRowShowsDot());
            EXPECT_EQ (rows.slots().getCurrent(), live);

            // The other slot gets its own GAIN back.
            const auto other = 1 - live;
            rows.slots().switchTo (other);
            rows.changeCurrentSlot (gainOf[other]);
            rows.slots().switchTo (live);
            rows.refreshBoth();
            EXPECT_FALSE (w.firstRowShowsDot());
        }
    }
    EXPECT_EQ (rows.switches.size(), 36u);
}

TEST (UtilityRowsDesktop, EveryMatchPressIsOneGesture)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    Window w;
    auto& rows = w.rows;
    // The editor's use: both MATCH buttons in the header, the rows compact.
    rows.borea.compact = true;
    rows.quor.compact = true;
    rows.borea.setBounds (0, 0, 115, 25);
    rows.quor.setBounds (0, 40, 0, 0);
    w.holder.addAndMakeVisible (rows.borea.matchButton);
    w.holder.addAndMakeVisible (rows.quor.matchButton);
    rows.borea.matchButton.setBounds (121, 0, 60, 25);
    rows.quor.matchButton.setBounds (185, 0, 60, 25);
    DesktopRig rig (w.holder, {100, 100, 420, 80});

    struct Case
    {
        juce::Button* button;
        const char* id;
    };
    for (const auto& c : {Case{&rows.borea.matchButton, "nv_k47_match_btn"}, Case{&rows.quor.matchButton, "nv_k48_match_btn"}})
    {
        SCOPED_TRACE (c.id);
        for (int press = 0; press < 6; ++press)
        {
            widgettest::GestureRecorder recorder (*rows.processor);
            rig.click (w.centreOf (*c.button));
            const auto on = press % 2 == 0;
            EXPECT_EQ (widgettest::plainValue (*rows.processor, c.id), on ? 1.0f : 0.0f);
            EXPECT_EQ (c.button->getToggleState(), on);
            EXPECT_EQ (recorder.count (widgettest::GestureRecorder::Kind::begin, c.id), 1);
            EXPECT_EQ (recorder.count (widgettest::GestureRecorder::Kind::end, c.id), 1);
            EXPECT_TRUE (recorder.changesInsideGestures (c.id));
        }
    }
    w.holder.removeChildComponent (&rows.borea.matchButton);
    w.holder.removeChildComponent (&rows.quor.matchButton);
}
