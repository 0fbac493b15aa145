/*
 * Calls the browser's row painting and mouse handlers directly, with constructed events, and
 * checks what is drawn, selected, starred, loaded or asked for. The click tests first fill a bank,
 * reread it and show folder 0, because the handlers work on row numbers in that list. Whether a
 * click loaded something is judged by the processor's preset path before and after. Painting is
 * judged by counting or locating visible pixels in an image that starts out transparent.
 */
#include "BrowserTestSupport.h"

#include "store/BankKeys.h"
#include "store/Favourites.h"
#include "support/MouseEvents.h"

using namespace browsertest;

TEST (BrowserRows, StarSquareByRowHeight)
{
    // The side is the row height less the margin on both ends: 10 - 2 = 8 and 24 - 6 = 18. For
    // height 1 that would be negative, and the side stays at 1 instead.
    EXPECT_EQ (NVBankBrowser::starArea (10), juce::Rectangle<int> (1, 1, 8, 8));
    EXPECT_EQ (NVBankBrowser::starArea (24), juce::Rectangle<int> (3, 3, 18, 18));
    EXPECT_EQ (NVBankBrowser::starArea (1), juce::Rectangle<int> (1, 1, 1, 1));
}

TEST (BrowserRows, FolderColumnOnlyInTheViews)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    const auto inRoot = bank.preset ("r.K4748Preset");
    const auto nested = bank.preset ("A/B/n.K4748Preset");
    b.rereadBank();
    EXPECT_EQ (b.folderColumnText (inRoot), "root");
    // The nested path A/B is shown with a spaced middle dot in place of the slash, while a file
    // directly in the bank gets the word "root".
    EXPECT_EQ (b.folderColumnText (nested), juce::String (juce::CharPointer_UTF8 ("A \xc2\xb7 B")));

    // Folder mode draws nothing right of the name's room; a view draws the column at the right.
    auto inkRightHalf = [&] (int mode)
    {
        b.listMode = mode;
        b.presets = {nested};
        juce::Image image (juce::Image::ARGB, 300, 20, true);
        {
            // The inner scope ends the Graphics object before the pixels are read, so all drawing
            // has reached the image.
            juce::Graphics g (image);
            b.paintListBoxItem (0, g, 300, 20, false);
        }
        int ink = 0;
        // Counts pixels in columns 150 to 299 with alpha above 40, so faint edge smoothing is not
        // taken for text.
        for (int x = 150; x < 300; ++x)
            for (int y = 0; y < 20; ++y)
                ink += image.getPixelAt (x, y).getAlpha() > 40 ? 1 : 0;
        return ink;
    };
    EXPECT_EQ (inkRightHalf (0), 0);
    EXPECT_GT (inkRightHalf (1), 0);
}

TEST (BrowserRows, StarClicksNeverMoveTheSelectionNorLoad)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    for (auto n : {"a", "b", "c"})
        bank.preset (juce::String (n) + ".K4748Preset");
    b.rereadBank();
    b.showFolder (0);
    b.setBounds (0, 0, 720, 480);
    b.presetList.setRowHeight (24);

    struct Case
    {
        const char* what;
        int selectedBefore;
        int clicked;
        int selectedAfter;
    };
    // Three starting points: another row selected, the clicked row itself selected, and none (-1).
    // In all three the selection after the click must equal the one before.
    for (const auto& c : {Case{"an unselected row's star keeps the old selection", 0, 2, 0},
                          Case{"the selected row's star keeps it", 1, 1, 1},
                          Case{"with none selected none stays", -1, 2, -1}})
    {
        // Starts each case with no stars. A star left by the previous case would make the click on
        // row 2 remove it instead of adding it.
        k4748p::saveFavourites ({});
        b.reloadFavourites();
        if (c.selectedBefore >= 0)
            b.presetList.selectRow (c.selectedBefore);
        else
            b.presetList.deselectAllRows();
        // Called on the spot so that the lock is held just for this read and not during the click
        // that follows.
        const auto pathBefore = [&]
        {
            const juce::ScopedLock l (rig.processor->presetStateLock);
            return rig.processor->getCurrentPresetPath();
        }();

        // A press on an unselected row selects it first (as a ListBox does on mouse-down), then the click lands.
        const auto when = juce::Time::getCurrentTime();
        // Mimics the press: the row is selected and the browser is told that a press did it, and
        // when. The click below carries the same time, which ties the two together so the earlier
        // selection can be put back.
        if (c.clicked != c.selectedBefore)
        {
            b.presetList.selectRow (c.clicked);
            b.selectionByPress = true;
            b.selectionPressTime = when;
        }
        // The row's top comes from the list, so scrolling does not matter. The point 5, 5 within
        // the row lies in the star square, which runs from 3 to 21 at height 24.
        const auto rowTop = (float)b.presetList.getRowPosition (c.clicked, true).getY();
        b.listBoxItemClicked (c.clicked,
                              testsupport::mouseEventFor (b.presetList, {5.0f, rowTop + 5.0f}, {}, when, {5.0f, rowTop + 5.0f}));

        EXPECT_TRUE (b.isStarredRow (c.clicked)) << c.what;
        EXPECT_EQ (b.presetList.getSelectedRow(), c.selectedAfter) << c.what;
        const auto pathAfter = [&]
        {
            const juce::ScopedLock l (rig.processor->presetStateLock);
            return rig.processor->getCurrentPresetPath();
        }();
        EXPECT_EQ (pathAfter, pathBefore) << c.what;
        EXPECT_EQ (rig.messages[rig.messages.size() - 1],
                   "\"" + b.presets[c.clicked].getFileNameWithoutExtension() + "\" starred.")
            << c.what;
    }
}

TEST (BrowserRows, DetailAndHoverTexts)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    // Has tags but no description, so the detail text ends in the separator with nothing after it.
    bank.preset ("tagged.K4748Preset", {}, {"warm", "wide"});
    bank.plain ("broken.K4748Preset", "no");
    b.rereadBank();
    b.showFolder (0);
    const juce::String dot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
    // Looks the row up by file, so the test does not depend on how the list is sorted.
    b.showDetailFor (b.presets.indexOf (bank.file ("tagged.K4748Preset")));
    EXPECT_EQ (b.selectionDetail, "warm, wide" + dot);
    EXPECT_EQ (NVBankBrowser::hoverDetailSuffix ({"warm", "wide"}, {}), dot + "warm, wide  (no description)");
    b.showDetailFor (b.presets.indexOf (bank.file ("broken.K4748Preset")));
    EXPECT_EQ (b.selectionDetail, "(unreadable preset)");
    // A row past the end must clear the previous detail instead of leaving it or reading outside
    // the list.
    b.showDetailFor (99);
    EXPECT_EQ (b.selectionDetail, "");
}

TEST (BrowserRows, DoubleClickLoadsAndClosesExceptOnTheStar)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    const auto a = bank.preset ("a.K4748Preset");
    // Shown first, because a browser that was never visible could not be seen to close.
    b.setVisible (true);
    b.rereadBank();
    b.showFolder (0);
    b.presetList.setRowHeight (24);
    auto path = [&]
    {
        const juce::ScopedLock l (rig.processor->presetStateLock);
        return rig.processor->getCurrentPresetPath();
    };
    const auto before = path();
    const auto top = (float)b.presetList.getRowPosition (0, true).getY();
    // At row height 24 the star ends at x = 21, so 5 is on it and 120 is well inside the name.
    const juce::Point<float> onStar (5.0f, top + 5.0f), onName (120.0f, top + 5.0f);
    const auto now = juce::Time::getCurrentTime();

    b.listBoxItemDoubleClicked (0, testsupport::mouseEventFor (b.presetList, onStar, {}, now, onStar));
    EXPECT_EQ (path(), before);
    EXPECT_TRUE (b.isVisible());

    b.listBoxItemDoubleClicked (0, testsupport::mouseEventFor (b.presetList, onName, {}, now, onName));
    EXPECT_EQ (path(), a.getFullPathName());
    EXPECT_FALSE (b.isVisible());
}

TEST (BrowserRows, TheFolderColumnTakesAtMostHalfTheRoomRightOfTheStar)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    const auto deep = bank.preset ("A very long folder name/and another long one below it/n.K4748Preset");
    b.rereadBank();
    b.presets = {deep};
    const int w = 300, h = 20;
    auto paintIn = [&] (int mode)
    {
        b.listMode = mode;
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        b.paintListBoxItem (0, g, w, h, false);
        // Hands back the finished picture so the two list modes can be compared pixel by pixel at
        // the same positions.
        return image;
    };
    const auto plain = paintIn (0), withColumn = paintIn (1);

    // Star 2 + 16, then 0.3h: the text starts at 24; right pad 4; the column at most (300 - 4 - 24) / 2.
    const int columnLeftLimit = w - 4 - (w - 4 - 24) / 2;
    // The limit works out as (300 - 4 - 24) / 2 = 136 pixels for the column, so it may not begin
    // left of 300 - 4 - 136 = 160. Starting at w means "no ink found", which the first check after
    // the loop would report.
    int firstColumnInk = w;
    // Begins at 40 to pass over the star and the one-letter name, so any ink found from there on
    // belongs to the column.
    for (int x = 40; x < w; ++x)
        for (int y = 0; y < h; ++y)
        {
            EXPECT_EQ (plain.getPixelAt (x, y).getAlpha(), 0) << "a one-letter name ends early";
            if (withColumn.getPixelAt (x, y).getAlpha() > 40)
                firstColumnInk = juce::jmin (firstColumnInk, x);
        }
    EXPECT_LT (firstColumnInk, w) << "the column is drawn";
    EXPECT_GE (firstColumnInk, columnLeftLimit);
}

TEST (BrowserRows, RightClicksAskForTheMenuAndAFiredHoldsReleaseLoadsNothing)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    bank.preset ("a.K4748Preset", "First.");
    bank.preset ("b.K4748Preset", "Second.");
    b.rereadBank();
    b.showFolder (0);
    b.presetList.setRowHeight (24);
    const auto pathBefore = rig.processor->getCurrentPresetPath();
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // On the name and on the star alike: selected, detail shown, menu asked for, no star, no load.
    for (const float x : {120.0f, 5.0f})
    {
        b.presetList.deselectAllRows();
        b.lastMenuRequest = {};
        // With rows 24 high, y = 29 is five pixels into row 1.
        const juce::Point<float> at (x, 24.0f + 5.0f);
        b.listBoxItemClicked (1, testsupport::mouseEventFor (b.presetList, at, right, juce::Time::getCurrentTime(), at));
        EXPECT_EQ (b.presetList.getSelectedRow(), 1) << x;
        EXPECT_EQ (b.selectionDetail, "Second.") << x;
        EXPECT_FALSE (b.lastMenuRequest.folderMenu);
        EXPECT_EQ (b.lastMenuRequest.row, 1) << x;
        EXPECT_FALSE (b.isStarredRow (1)) << x;
        EXPECT_EQ (rig.processor->getCurrentPresetPath(), pathBefore) << x;
    }

    // Below the rows: only a right click asks, for no row.
    b.lastMenuRequest = {};
    b.backgroundClicked (testsupport::mouseEventFor (b.presetList, {40.0f, 200.0f}));
    // After a reset the row is -2, meaning no request was made; -1 is a request that belongs to no
    // row.
    EXPECT_EQ (b.lastMenuRequest.row, -2);
    b.backgroundClicked (testsupport::mouseEventFor (b.presetList, {40.0f, 200.0f}, right));
    EXPECT_EQ (b.lastMenuRequest.row, -1);

    // A held press on row 0 opens its menu; the release of that same press then loads nothing.
    b.lastMenuRequest = {};
    // The press time identifies the press, so fixed values make "the same press" and "another
    // press" exact.
    const juce::Time down (777000);
    const juce::Point<float> at (120.0f, 5.0f);
    b.presetHold.mouseDown (testsupport::mouseEventFor (b.presetList, at, juce::ModifierKeys::leftButtonModifier, down, at));
    // Fires the hold timer by hand, so the test need not wait for the real delay.
    b.presetHold.timerCallback();
    EXPECT_EQ (b.lastMenuRequest.row, 0);
    // Carries the time of the held press, which marks it as that press's release and so it must
    // not load.
    b.listBoxItemClicked (0, testsupport::mouseEventFor (b.presetList, at, {}, down, at));
    EXPECT_EQ (rig.processor->getCurrentPresetPath(), pathBefore);
    // Another press does load.
    b.listBoxItemClicked (0, testsupport::mouseEventFor (b.presetList, at, {}, juce::Time (888000), at));
    EXPECT_EQ (rig.processor->getCurrentPresetPath(), bank.file ("a.K4748Preset").getFullPathName());

    // The category list: a right click asks for the folder menu of its row, below the rows for none.
    b.catModel.listBoxItemClicked (2, testsupport::mouseEventFor (b.categoryList, {5.0f, 5.0f}, right));
    EXPECT_TRUE (b.lastMenuRequest.folderMenu);
    EXPECT_EQ (b.lastMenuRequest.row, 2);
    // Well below the rows, so the request names no row but still asks for the folder menu's list.
    b.catModel.backgroundClicked (testsupport::mouseEventFor (b.categoryList, {5.0f, 300.0f}, right));
    EXPECT_EQ (b.lastMenuRequest.row, -1);
}
