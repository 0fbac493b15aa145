// The utility rows over a real processor's compare slots: which slot shows, the copy direction,
// the switch and copy hooks, the identical-slots dot and the MATCH switches.
#include "UtilityRowsTestSupport.h"

#include <gtest/gtest.h>

using utilitytest::aToB;
using utilitytest::bToA;
using utilitytest::isLevel;
using utilitytest::Rows;

namespace
{
// A pixel well inside a cell of the first row's A/B toggle, clear of its letter.
juce::Point<int> cellCorner (const juce::Button& button, bool cellA)
{
    // getBounds is relative to the row, so the points can be read straight from an image rendered
    // of the whole row.
    const auto b = button.getBounds();
    // getRight is one past the last column, so minus 4 lies three pixels in from the right edge,
    // mirroring the plus 3 on the left.
    return cellA ? juce::Point<int> (b.getX() + 3, b.getY() + 3) : juce::Point<int> (b.getRight() - 4, b.getY() + 3);
}
} // namespace

TEST (UtilityRows, SlotTable)
{
    struct Case
    {
        int slot;
        // True while slot A is live. It serves as the first row's toggle state, as the second
        // row's showsSlotA and as the choice of which cell should be lit.
        bool toggle;
        juce::String copyText, copyHover;
    };
    const Case cases[] = {{0, true, aToB, "Copies this setting into B."}, {1, false, bToA, "Copies this setting into A."}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        Rows rows;
        // This goes straight to the slots and past the rows' hooks, so the rows keep their old
        // text and toggle until refreshBoth runs.
        rows.slots().switchTo (c.slot);
        rows.refreshBoth();
        ASSERT_EQ (rows.slots().getCurrent(), c.slot);

        EXPECT_EQ (rows.borea.abButton.getToggleState(), c.toggle);
        EXPECT_EQ (rows.borea.copyButton.getButtonText(), c.copyText);
        EXPECT_EQ (rows.quor.abButton.showsSlotA, c.toggle);
        EXPECT_EQ (rows.quor.copyButton.getButtonText(), c.copyText);

        // The live slot's cell is filled, the other shows the row's background.
        const auto image = widgettest::render (rows.borea);
        const auto lit = rows.host.theme.colour (0.85f);
        const auto background = rows.host.theme.backgroundColour();
        // For slot 0 the toggle is true and the left cell must be lit. For slot 1 it is false and
        // the right one must be. The negated call below picks the opposite cell.
        EXPECT_TRUE (isLevel (
            image.getPixelAt (cellCorner (rows.borea.abButton, c.toggle).x, cellCorner (rows.borea.abButton, c.toggle).y), lit));
        EXPECT_TRUE (isLevel (
            image.getPixelAt (cellCorner (rows.borea.abButton, ! c.toggle).x, cellCorner (rows.borea.abButton, ! c.toggle).y),
            background));

        // The event names the copy button but is handed to the row, which passes the help text on
        // to onHoverHelp. Comparing the whole array also shows that exactly one text arrived.
        rows.borea.mouseEnter (widgettest::mouseEvent (rows.borea.copyButton, {5.0f, 5.0f}, {}));
        EXPECT_EQ (rows.boreaTexts, juce::StringArray (c.copyHover));
    }
}

TEST (UtilityRows, ABClickAsksTheOwnerToSwitchAndBothRowsFollow)
{
    for (const auto fromQuor : {false, true})
    {
        SCOPED_TRACE (fromQuor ? "second row" : "first row");
        Rows rows;
        // The two toggles are different classes, so both branches are cast to juce::Button to give
        // the conditional one type.
        auto& button =
            fromQuor ? static_cast<juce::Button&> (rows.quor.abButton) : static_cast<juce::Button&> (rows.borea.abButton);

        utilitytest::click (button);
        // The hook receives the slot to go to, not the one being left. The list also shows that
        // one click asks exactly once.
        EXPECT_EQ (rows.switches, std::vector<int> ({1}));
        EXPECT_EQ (rows.slots().getCurrent(), 1);
        EXPECT_FALSE (rows.borea.abButton.getToggleState());
        EXPECT_FALSE (rows.quor.abButton.showsSlotA);
        EXPECT_EQ (rows.borea.copyButton.getButtonText(), bToA);
        EXPECT_EQ (rows.quor.copyButton.getButtonText(), bToA);

        // The list keeps growing, so {1, 0} means this click added a single request, back to slot
        // 0.
        utilitytest::click (button);
        EXPECT_EQ (rows.switches, std::vector<int> ({1, 0}));
        EXPECT_EQ (rows.slots().getCurrent(), 0);
        EXPECT_TRUE (rows.borea.abButton.getToggleState());
        EXPECT_TRUE (rows.quor.abButton.showsSlotA);
        EXPECT_EQ (rows.borea.copyButton.getButtonText(), aToB);
        EXPECT_EQ (rows.quor.copyButton.getButtonText(), aToB);
    }
}

TEST (UtilityRows, EmptyHooksChangeNothingButTheRefresh)
{
    Rows rows;
    // The Rows constructor has already wired the hooks, so they are cleared here, after
    // construction.
    rows.borea.onSlotSwitch = nullptr;
    rows.quor.onSlotSwitch = nullptr;
    rows.borea.onCopy = nullptr;
    rows.quor.onCopy = nullptr;

    // With nobody to switch the slot, the buttons must not flip by themselves: what they show
    // comes from the current slot.
    utilitytest::click (rows.borea.abButton);
    utilitytest::click (rows.quor.abButton);
    EXPECT_EQ (rows.slots().getCurrent(), 0);
    EXPECT_TRUE (rows.borea.abButton.getToggleState());
    EXPECT_TRUE (rows.quor.abButton.showsSlotA);

    // The slots move behind the rows' backs; a copy click with no hook only shows it.
    rows.slots().switchTo (1);
    // With B current a copy would overwrite A, so A's values are what must be unchanged after the
    // clicks.
    const auto slotA = rows.slots().getSlot (0).values;
    const auto filledB = rows.slots().isFilled (1);
    // Guards the premise: the text still has the old direction after the switch, so the change
    // seen below comes from the click.
    ASSERT_EQ (rows.borea.copyButton.getButtonText(), aToB);

    utilitytest::click (rows.borea.copyButton);
    EXPECT_EQ (rows.borea.copyButton.getButtonText(), bToA);
    EXPECT_FALSE (rows.borea.abButton.getToggleState());
    // The second row is clicked separately because a row without a hook refreshes only itself. The
    // shared refresh sits in the hook that was removed.
    utilitytest::click (rows.quor.copyButton);
    EXPECT_EQ (rows.quor.copyButton.getButtonText(), bToA);
    EXPECT_FALSE (rows.quor.abButton.showsSlotA);

    EXPECT_EQ (rows.slots().getCurrent(), 1);
    EXPECT_EQ (rows.slots().getSlot (0).values, slotA);
    EXPECT_EQ (rows.slots().isFilled (1), filledB);
    EXPECT_EQ (rows.copies, 0);
}

TEST (UtilityRows, CopyClickCopiesThroughTheOwner)
{
    Rows rows;
    rows.slots().switchTo (1);
    rows.refreshBoth();
    // Sets the gain to -2 and stores it in slot B, the current one, so there is a difference for
    // the copy to remove.
    rows.changeCurrentSlot (-2.0f);
    ASSERT_FALSE (rows.slots().slotsMatch());

    utilitytest::click (rows.quor.copyButton);
    EXPECT_EQ (rows.copies, 1);
    EXPECT_TRUE (rows.slots().slotsMatch());
    // Copying B into A leaves B live, so the button still offers B to A afterwards.
    EXPECT_EQ (rows.slots().getCurrent(), 1);
    EXPECT_EQ (rows.quor.copyButton.getButtonText(), bToA);
}

//==============================================================================
TEST (UtilityRows, IdenticalSlotsDot)
{
    // 31 high: the first row's copy is 29 high, so its integer half (14) and exact half differ.
    Rows rows (PhosphorThemeType::amber, 31);
    const auto lit = rows.host.theme.colour (0.85f);
    const auto background = rows.host.theme.backgroundColour();

    rows.fillBothEqual();
    ASSERT_TRUE (rows.slots().slotsMatch());
    {
        // First row: copy (67, 1, 48, 29), dot at (117, 1 + 14 - 2): rows 13 to 16 only.
        EXPECT_EQ (rows.borea.identicalSlotsDot(), juce::Rectangle<float> (117.0f, 13.0f, 4.0f, 4.0f));
        const auto image = widgettest::render (rows.borea);
        // The dot covers columns 117 to 120 and rows 13 to 16. Only its inner four pixels are
        // read, away from any softened edge.
        for (const auto& p : {juce::Point<int> (118, 14), {119, 14}, {118, 15}, {119, 15}})
            EXPECT_TRUE (isLevel (image.getPixelAt (p.x, p.y), lit)) << p.toString();
        // These points lie just outside the dot on each side. With the exact half, 14.5, the top
        // would be 1 + 14.5 - 2 = 13.5 and the dot would spill into row 17, which the first two
        // points would catch.
        for (const auto& p : {juce::Point<int> (118, 17), {119, 17}, {118, 12}, {116, 15}, {121, 15}})
            EXPECT_TRUE (isLevel (image.getPixelAt (p.x, p.y), background)) << p.toString();
    }
    {
        // Second row: copy (62, 0, 50, 24), dot at (114, 12 - 2), no background around it.
        EXPECT_EQ (rows.quor.identicalSlotsDot(), juce::Rectangle<float> (114.0f, 10.0f, 4.0f, 4.0f));
        const auto image = widgettest::render (rows.quor);
        for (const auto& p : {juce::Point<int> (115, 11), {116, 11}, {115, 12}, {116, 12}})
            EXPECT_TRUE (isLevel (image.getPixelAt (p.x, p.y), lit)) << p.toString();
        // The dot ends at row 13 and column 117, so both points are past it. Alpha is tested
        // because this row paints no background to compare with.
        EXPECT_EQ (image.getPixelAt (115, 14).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (119, 11).getAlpha(), 0);
    }

    // A change of one slot: gone at the next paint.
    rows.changeCurrentSlot();
    // changeCurrentSlot does not call refreshBoth, so the dot has to be worked out from the slots
    // while painting.
    ASSERT_FALSE (rows.slots().slotsMatch());
    EXPECT_TRUE (isLevel (widgettest::render (rows.borea).getPixelAt (118, 14), background));
    EXPECT_EQ (widgettest::render (rows.quor).getPixelAt (115, 11).getAlpha(), 0);
}

TEST (UtilityRows, NoDotWhileASlotWasNeverFilled)
{
    // The processor fills both slots at start-up; a fresh session over its parameters has neither.
    Rows rows;
    SessionState fresh (rows.processor->getParameterState(), {});
    // Fills only the current slot, 0. Slot 1 stays unfilled, and that alone must keep the dot
    // away.
    fresh.abSlots.storeCurrent ("INIT");
    ASSERT_TRUE (fresh.abSlots.isFilled (0));
    ASSERT_FALSE (fresh.abSlots.isFilled (1));

    // These rows watch the fresh session's slots, not the processor's. Being declared after it,
    // they are destroyed before it.
    BoreaUtilityRow first (rows.host.theme, rows.processor->getParameterState(), fresh.abSlots);
    QuorUtilityRow second (rows.host.theme, rows.processor->getParameterState(), fresh.abSlots);
    // The same sizes as the default ones in Rows, so the dot is looked for at the pixels where it
    // is known to appear.
    first.setSize (300, 30);
    second.setSize (400, 24);
    EXPECT_TRUE (isLevel (widgettest::render (first).getPixelAt (118, 14), rows.host.theme.backgroundColour()));
    EXPECT_EQ (widgettest::render (second).getPixelAt (115, 11).getAlpha(), 0);

    // The same values in both slots light it.
    fresh.abSlots.copyCurrentToOther();
    EXPECT_TRUE (isLevel (widgettest::render (first).getPixelAt (118, 14), rows.host.theme.colour (0.85f)));
    EXPECT_TRUE (isLevel (widgettest::render (second).getPixelAt (115, 11), rows.host.theme.colour (0.85f)));
}

TEST (UtilityRows, IdenticalSlotsDotShowsInTheCompactRow)
{
    // The compact copy button reaches the row's right edge, where a dot beside it would be cut away.
    struct Case
    {
        int w, h;
        juce::Rectangle<float> dot;
    };
    // The tops are the integer half of the height minus 2: 12 - 2 for both 24 and 25, and 30 - 2
    // for 60. An exact half would put the 25 high row's dot at 10.5.
    const Case cases[] = {
        {110, 24, {101.0f, 10.0f, 4.0f, 4.0f}}, {115, 25, {106.0f, 10.0f, 4.0f, 4.0f}}, {276, 60, {265.0f, 28.0f, 4.0f, 4.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        Rows rows;
        // Set before setSize so that the layout triggered by the new size already sees the flag.
        rows.borea.compact = true;
        rows.borea.setSize (c.w, c.h);
        rows.fillBothEqual();

        const auto dot = rows.borea.identicalSlotsDot();
        EXPECT_EQ (dot, c.dot);
        EXPECT_TRUE (rows.borea.getLocalBounds().toFloat().contains (dot));
        // In the wide row the dot sits two pixels to the right of the copy button; here it must be
        // inside it.
        EXPECT_TRUE (rows.borea.copyButton.getBounds().toFloat().contains (dot));

        const auto image = widgettest::render (rows.borea);
        const auto centre = dot.getCentre().toInt();
        EXPECT_TRUE (isLevel (image.getPixelAt (centre.x, centre.y), rows.host.theme.colour (0.85f)));

        rows.changeCurrentSlot();
        // Only the lit colour is ruled out, since this point is inside the button and need not
        // show the row's background.
        EXPECT_FALSE (isLevel (widgettest::render (rows.borea).getPixelAt (centre.x, centre.y), rows.host.theme.colour (0.85f)));
    }
}

//==============================================================================
TEST (UtilityRows, MatchClickIsOneGestureAndFollowsTheHost)
{
    struct Case
    {
        const char* id;
        bool quor;
    };
    for (const auto& c : {Case{"nv_k47_match_btn", false}, Case{"nv_k48_match_btn", true}})
    {
        SCOPED_TRACE (c.id);
        Rows rows;
        auto& button =
            c.quor ? static_cast<juce::Button&> (rows.quor.matchButton) : static_cast<juce::Button&> (rows.borea.matchButton);
        // The loop below expects 1 and then 0, which holds only if the parameter starts at 0.
        ASSERT_EQ (widgettest::plainValue (*rows.processor, c.id), 0.0f);

        for (const auto expected : {1.0f, 0.0f})
        {
            // A new recorder for each click, so the counts of one are per click and do not add up
            // over the loop.
            widgettest::GestureRecorder recorder (*rows.processor);
            utilitytest::click (button);
            EXPECT_EQ (widgettest::plainValue (*rows.processor, c.id), expected);
            EXPECT_EQ (button.getToggleState(), expected > 0.5f);
            EXPECT_EQ (recorder.count (widgettest::GestureRecorder::Kind::begin, c.id), 1);
            EXPECT_EQ (recorder.count (widgettest::GestureRecorder::Kind::change, c.id), 1);
            EXPECT_EQ (recorder.count (widgettest::GestureRecorder::Kind::end, c.id), 1);
            EXPECT_TRUE (recorder.changesInsideGestures (c.id));
        }

        // The parameter is written from outside this time, without a click, and the button has to
        // follow in both directions.
        testsupport::setPlain (*rows.processor, c.id, 1.0f);
        EXPECT_TRUE (button.getToggleState());
        testsupport::setPlain (*rows.processor, c.id, 0.0f);
        EXPECT_FALSE (button.getToggleState());

        // The owner hosts the button: still attached.
        juce::Component header;
        header.setSize (200, 30);
        // Adding the button to another parent takes it out of its row. Its link to the parameter
        // must not depend on where it is shown.
        header.addAndMakeVisible (button);
        button.setBounds (10, 2, 80, 24);
        {
            widgettest::GestureRecorder recorder (*rows.processor);
            utilitytest::click (button);
            EXPECT_EQ (widgettest::plainValue (*rows.processor, c.id), 1.0f);
            EXPECT_EQ (recorder.count (widgettest::GestureRecorder::Kind::begin, c.id), 1);
            EXPECT_TRUE (recorder.changesInsideGestures (c.id));
        }
        testsupport::setPlain (*rows.processor, c.id, 0.0f);
        EXPECT_FALSE (button.getToggleState());
        // Only detaches the button; it remains a member of its row and is not deleted.
        header.removeAllChildren();
    }
}

TEST (UtilityRows, NeitherRowShowsBypassOrTheSkyTauSlider)
{
    Rows rows;
    EXPECT_EQ (rows.borea.getIndexOfChildComponent (&rows.borea.bypassButton), -1);
    EXPECT_EQ (rows.borea.bypassButton.getParentComponent(), nullptr);
    EXPECT_EQ (rows.borea.skyTauSlider.getParentComponent(), nullptr);
    EXPECT_EQ (rows.quor.bypassButton.getParentComponent(), nullptr);
    EXPECT_TRUE (rows.quor.bypassButton.helpText.isEmpty());
    // The exact count catches any further child that the parent checks above do not name.
    EXPECT_EQ (rows.borea.getNumChildComponents(), 3);
    EXPECT_EQ (rows.quor.getNumChildComponents(), 3);

    auto calls = 0;
    rows.borea.onSkyTauChanged = [&calls] (float) { ++calls; };
    // Setting the value from the owner's side moves the slider but must not call the hook, or the
    // owner would be told of its own change.
    rows.borea.setSkyTau (2.0f);
    EXPECT_FLOAT_EQ ((float)rows.borea.skyTauSlider.slider.getValue(), 2.0f);
    EXPECT_EQ (calls, 0);

    // The hidden slider still reports its own changes through the row.
    rows.borea.skyTauSlider.slider.setValue (2.5, juce::sendNotificationSync);
    // The synchronous notification runs the callback inside setValue, so the count can be read at
    // once.
    EXPECT_EQ (calls, 1);
}
