/*
 * Tests the input helpers beneath the browser: a list box and a search editor that offer a key to
 * a hook before acting on it, and a hold detector that reports a still left press with the right
 * button added. Mouse events are made by hand and passed straight to the detector, and its timer
 * callback is called directly, so the hold cases wait for no real time. The last test runs the
 * same path through a browser whose click handlers record what arrives.
 */
#include "BrowserTestSupport.h"

#include "browser/BrowserListBox.h"
#include "browser/HoldToMenu.h"
#include "browser/SearchEditor.h"
#include "editor/SyntheticMouse.h"

using namespace browsertest;

namespace
{
// Ten rows make row 9 the end of the list, which the key test below depends on. Painting is left
// empty because only selection matters.
struct Rows : juce::ListBoxModel
{
    int getNumRows() override { return 10; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
};

// Equal down and now points give a still press, different ones a drag. The event claims no drag of
// its own (the last argument is false), so a handler has to measure the distance between the two
// points. The down time doubles as the event time.
juce::MouseEvent
pressAt (juce::Component& c, juce::Point<float> down, juce::Point<float> now, juce::ModifierKeys mods, juce::Time downTime)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             now,
                             mods,
                             1.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             &c,
                             &c,
                             downTime,
                             down,
                             downTime,
                             1,
                             false);
}
} // namespace

TEST (BrowserComponents, ListKeysReachTheHookFirstAndRowChangesAreReported)
{
    Rows rows;
    BrowserListBox list ("files", &rows);
    list.setBounds (0, 0, 200, 240);
    list.setRowHeight (24);
    list.updateContent();
    list.selectRow (2);

    std::vector<int> moved;
    // The hook captures this flag by reference, so flipping it later changes the answer of the
    // hook already installed.
    bool take = true;
    list.onKey = [&] (const juce::KeyPress&) { return take; };
    list.onKeyboardRowChange = [&] (int row) { moved.push_back (row); };

    const juce::KeyPress down (juce::KeyPress::downKey);
    EXPECT_TRUE (list.keyPressed (down));
    EXPECT_EQ (list.getSelectedRow(), 2) << "the hook took the key";
    EXPECT_TRUE (moved.empty());

    take = false;
    EXPECT_TRUE (list.keyPressed (down));
    EXPECT_EQ (list.getSelectedRow(), 3);
    EXPECT_EQ (moved, std::vector<int> ({3}));

    // Selecting from code must not be reported: moved still holds only the 3 after this and the
    // key press that follows.
    list.selectRow (9);
    EXPECT_TRUE (list.keyPressed (down)); // handled, but the selection stays at the end
    EXPECT_EQ (moved.size(), 1u);
    // With the hook declining and the list having no use for the letter, false lets the key travel
    // on to a parent.
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('q')));
}

TEST (BrowserComponents, SearchKeysReachTheHookFirst)
{
    SearchEditor box;
    box.setBounds (0, 0, 200, 22);
    bool take = true;
    box.onKey = [&] (const juce::KeyPress&) { return take; };
    const juce::KeyPress a ('a', {}, 'a');
    EXPECT_TRUE (box.keyPressed (a));
    EXPECT_TRUE (box.getText().isEmpty());
    take = false;
    box.keyPressed (a);
    EXPECT_EQ (box.getText(), "a");
}

TEST (BrowserComponents, HoldFiresWithTheRightButtonAddedOnlyForAStillLeftPress)
{
    juce::Component list;
    list.setBounds (0, 0, 200, 200);
    juce::ScrollBar bar (true);
    list.addAndMakeVisible (bar);

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::Time down (123456789);
    const juce::Point<float> at (50.0f, 50.0f);

    struct Case
    {
        const char* what;
        juce::Component* target;
        juce::ModifierKeys mods;
        float dragBy; // 0: none
        bool releaseEarly;
        bool fires;
    };
    // The 6 and 6.6 px drags sit on either side of the limit. The last three rows are refused by
    // button or by target, although the pointer stays still.
    const Case cases[] = {
        {"a held left press", &list, left, 0.0f, false, true},
        {"a drag of exactly 6 px", &list, left, 6.0f, false, true},
        {"a drag of 6.6 px (rounds to 7)", &list, left, 6.6f, false, false},
        {"an early release", &list, left, 0.0f, true, false},
        {"a right press", &list, right, 0.0f, false, false},
        {"left and right together", &list, left.withFlags (juce::ModifierKeys::rightButtonModifier), 0.0f, false, false},
        {"a press on a scroll bar", &bar, left, 0.0f, false, false},
    };

    for (const auto& c : cases)
    {
        // Each case gets its own detector. All of them use the same down time, so a shared one
        // could answer firedFor from an earlier case.
        HoldToMenu hold;
        std::vector<juce::MouseEvent> got;
        hold.onHold = [&] (const juce::MouseEvent& e) { got.push_back (e); };

        hold.mouseDown (pressAt (*c.target, at, at, c.mods, down));
        if (c.dragBy > 0.0f)
            hold.mouseDrag (pressAt (*c.target, at, at + juce::Point<float> (c.dragBy, 0.0f), c.mods, down));
        if (c.releaseEarly)
            hold.mouseUp (pressAt (*c.target, at, at, {}, down));
        hold.timerCallback(); // the second has passed

        // The callback above ran for refused and cancelled presses too, so the detector must
        // decide from its own state and not count on the timer having been stopped.
        ASSERT_EQ (got.size(), c.fires ? 1u : 0u) << c.what;
        EXPECT_EQ (hold.firedFor (down), c.fires) << c.what;
        if (c.fires)
        {
            EXPECT_TRUE (got[0].mods.isRightButtonDown()) << c.what;
            EXPECT_TRUE (got[0].mods.isLeftButtonDown()) << c.what;
            EXPECT_FALSE (got[0].mouseWasDraggedSinceMouseDown()) << c.what;
            // This holds for the 6 px drag as well: the event delivered carries the place of the
            // press, not the place the pointer had drifted to.
            EXPECT_EQ (got[0].position, at);
            EXPECT_EQ (got[0].mouseDownTime, down);
        }
    }
}

TEST (BrowserComponents, AHoldOnAListRowOpensThatRowsMenuAndTheBackgroundsBelow)
{
    BROWSER_TEST_BANK (bank);
    for (const auto* name : {"A", "B", "C"})
        bank.preset (juce::String (name) + ".K4748Preset");

    // Records the row and whether the click counts as a popup click; -1 stands for the background.
    struct Recorder : NVBankBrowser
    {
        using NVBankBrowser::NVBankBrowser;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override { clicks.push_back ({row, e.mods.isPopupMenu()}); }
        void backgroundClicked (const juce::MouseEvent& e) override { clicks.push_back ({-1, e.mods.isPopupMenu()}); }
        std::vector<std::pair<int, bool>> clicks;
    };
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Removed before the bank is re-read, so the startup preset cannot add a fourth row to A, B
    // and C.
    k4748p::getDefaultPresetFile().deleteFile();
    Recorder b (*processor);
    b.setSize (720, 480);
    b.rereadBank();
    ASSERT_EQ (b.getNumRows(), 3);

    auto& list = b.presetList;
    const juce::Time down (5000);
    // At 24 px a row, y 36 falls in row 1 and y 12 in row 0. Three rows end at 72, so y 200 is
    // background.
    for (const auto& [y, row] : {std::pair<int, int>{36, 1}, {12, 0}, {200, -1}})
    {
        b.presetHold.mouseDown (
            pressAt (list, {40.0f, (float)y}, {40.0f, (float)y}, juce::ModifierKeys::leftButtonModifier, down));
        b.presetHold.timerCallback();
        ASSERT_FALSE (b.clicks.empty());
        EXPECT_EQ (b.clicks.back(), std::make_pair (row, true)) << y;
    }
}
