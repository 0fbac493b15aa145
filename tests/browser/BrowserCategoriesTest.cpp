/*
 * Runs a bank browser against small banks on disk, calling its list models and handlers directly,
 * and checks its rows, selections, painting and stored favourites. Category row 0 is Favorites and
 * row 1 Search; the folders follow from row 2, so folder index n is row n + 2, with the root as
 * folder 0. Files and stars set up before the BrowserRig are known to the browser from the start.
 * Later changes on disk reach it through rereadBank(), by opening it, or by enough timer calls to
 * make up a poll.
 */
#include "BrowserTestSupport.h"

#include "editor/UiPalette.h"
#include "store/BankFolders.h"
#include "store/BankKeys.h"
#include "store/Favourites.h"
#include "support/MouseEvents.h"

using namespace browsertest;

namespace
{
juce::StringArray names (const juce::Array<juce::File>& files)
{
    juce::StringArray out;
    for (const auto& f : files)
        out.add (f.getFileName());
    return out;
}

// Asks the model for its texts without painting, so the result shows the rows as the list box
// would request them.
juce::StringArray categoryTexts (NVBankBrowser& b)
{
    juce::StringArray out;
    for (int row = 0; row < b.catModel.getNumRows(); ++row)
        out.add (b.catModel.rowText (row));
    return out;
}

/** Equal up to the rounding of premultiplied pixels. */
bool near (juce::Colour a, juce::Colour b)
{
    // Allows a difference of 3 in each channel: 100 and 103 match, 100 and 104 do not.
    return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 &&
           std::abs (a.getBlue() - b.getBlue()) <= 3 && std::abs (a.getAlpha() - b.getAlpha()) <= 3;
}

// The bytes are wrapped as UTF-8 because juce::String's plain char constructor is meant for ASCII
// text.
const juce::String star = juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85"));
const juce::String lens = juce::String (juce::CharPointer_UTF8 ("\xe2\x8c\x95"));
} // namespace

TEST (BrowserCategories, EmptyBankShowsOnlyTheThreeFixedRows)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    const juce::StringArray expected{star + "  Favorites (0)", lens + "  Search (type above)", juce::String ("All / root")};
    EXPECT_EQ (categoryTexts (b), expected);
    EXPECT_TRUE (b.presets.isEmpty());
}

TEST (BrowserCategories, FolderListingTable)
{
    BROWSER_TEST_BANK (bank);
    for (auto name : {"b", "DEFAULT", "a", "._x", ".x", "Name_temp1a2b"})
        bank.preset ("Warm/" + juce::String (name) + ".K4748Preset");
    // A folder called Default sits beside the preset DEFAULT, to show that the rule for leading
    // the list concerns preset files.
    bank.preset ("Warm/Default/zz.K4748Preset");
    bank.plain ("Warm/notes.txt");
    BrowserRig rig (bank);
    auto& b = *rig.browser;

    const auto listed = names (b.listFolderPresets (bank.file ("Warm")));
    // "default" in any case leads; "._" and temp leftovers are left out; dot names stay.
    EXPECT_EQ (listed[0], "DEFAULT.K4748Preset");
    // The folder listing keeps this dot name, whereas the bank index leaves such names out.
    EXPECT_TRUE (listed.contains (".x.K4748Preset"));
    EXPECT_FALSE (listed.contains ("._x.K4748Preset"));
    EXPECT_FALSE (listed.contains ("Name_temp1a2b.K4748Preset"));
    EXPECT_FALSE (listed.contains ("notes.txt"));
    // The leading default preset is the one item outside the bank order, so it is taken off before
    // comparing. The reference is made from the same names, so this checks their order and not
    // which names are present.
    auto rest = listed;
    rest.remove (0);
    juce::Array<juce::File> files;
    for (const auto& n : rest)
        files.add (bank.file ("Warm/" + n));
    std::sort (files.begin(), files.end(), [] (auto& x, auto& y) { return k4748p::compareBankPaths (x, y) < 0; });
    EXPECT_EQ (rest, names (files)) << "the others keep the bank order";

    // A folder named Default changes nothing in its parent's order.
    EXPECT_EQ (names (b.listFolderPresets (bank.file ("Warm/Default"))), juce::StringArray ({"zz.K4748Preset"}));
}

TEST (BrowserCategories, DepthIndentAndDisplayNames)
{
    BROWSER_TEST_BANK (bank);
    // Creates A as well, giving three folders: the root at 0, A at 1 and A/B at 2.
    bank.file ("A/B").createDirectory();
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    ASSERT_EQ (b.folders.size(), 3);
    EXPECT_EQ (b.folderDepth (0), 0);
    EXPECT_EQ (b.folderDepth (1), 1);
    EXPECT_EQ (b.folderDepth (2), 2);
    // An index past the end gives depth 0, the same as the root.
    EXPECT_EQ (b.folderDepth (7), 0);
    EXPECT_EQ (b.folderDisplayName (0), "All / root");
    // The name is the path below the root with a middle dot between the levels, so a nested folder
    // can be told from another of the same name.
    EXPECT_EQ (b.folderDisplayName (2), juce::String (juce::CharPointer_UTF8 ("A \xc2\xb7 B")));
    EXPECT_EQ (b.folderIndexOf (bank.file ("A/B")), 2);
    EXPECT_EQ (b.folderIndexOf ({}), -1);

    // The text starts 0.4h + 0.55h per level in: find the first lit column of each row.
    const int h = 20;
    // Paints one row on a transparent image and scans it column by column from the left. Alpha up
    // to 40 is ignored as the faint edge of a glyph; -1 means that nothing was drawn.
    auto firstInk = [&] (int row)
    {
        juce::Image image (juce::Image::ARGB, 200, h, true);
        {
            // The inner block ends the Graphics before the pixels are read, so that drawing is
            // complete by then.
            juce::Graphics g (image);
            b.catModel.paintListBoxItem (row, g, 200, h, false);
        }
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < h; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                    return x;
        return -1;
    };
    const int root = firstInk (2), one = firstInk (3), two = firstInk (4);
    // With h = 20 the root's text starts at 0.4 * 20 = 8 and each level adds 0.55 * 20 = 11. The
    // tolerance of 2 covers the gap between a glyph's origin and its first visible column.
    EXPECT_NEAR (root, 8, 2);
    EXPECT_NEAR (one - root, 11, 2);
    EXPECT_NEAR (two - one, 11, 2);
}

TEST (BrowserCategories, RereadKeepsSelectionsAndFallsBackToTheRoot)
{
    BROWSER_TEST_BANK (bank);
    bank.preset ("A/one.K4748Preset");
    const auto two = bank.preset ("A/two.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.showFolder (1);
    ASSERT_TRUE (b.selectPresetRow (two));
    b.rereadBank();
    EXPECT_EQ (b.selectedFolder, 1);
    EXPECT_EQ (b.categoryList.getSelectedRow(), 3);
    ASSERT_EQ (b.presetList.getSelectedRow(), 1);
    EXPECT_EQ (b.presets[1], two);

    // The renamed folder takes over index 1, yet the selection goes to the root: a folder is found
    // again by its path, not by its position.
    ASSERT_TRUE (bank.file ("A").moveFileTo (bank.file ("Renamed")));
    b.rereadBank();
    EXPECT_EQ (b.selectedFolder, 0);
    EXPECT_EQ (b.categoryList.getSelectedRow(), 2);
    EXPECT_EQ (b.presetList.getNumSelectedRows(), 0);
}

TEST (BrowserCategories, ClicksDragsAndTheDropHighlight)
{
    BROWSER_TEST_BANK (bank);
    bank.preset ("A/one.K4748Preset");
    const auto two = bank.preset ("A/two.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);
    const auto click = testsupport::mouseEventFor (b.categoryList, {5.0f, 5.0f});
    b.catModel.listBoxItemClicked (3, click);
    ASSERT_TRUE (b.selectPresetRow (two));
    b.catModel.listBoxItemClicked (3, click);
    // Filling the list again would have lost the row, so the surviving selection is the evidence.
    EXPECT_EQ (b.presetList.getSelectedRow(), 1) << "the folder already shown is not listed again";
    EXPECT_TRUE (b.folderClickedLast);

    const auto before = b.presets;
    // Row 1 is Search. Clicking it starts nothing by itself: the presets and folder mode (0) stay.
    b.catModel.listBoxItemClicked (1, click);
    EXPECT_EQ (b.presets, before);
    EXPECT_EQ (b.listMode, 0);

    juce::SparseSet<int> rows;
    // Ranges in a SparseSet exclude their end, so {2, 3} is row 2 alone, the root.
    rows.addRange ({2, 3});
    EXPECT_TRUE (b.catModel.getDragSourceDescription (rows).isVoid()) << "the root starts no drag";
    rows.clear();
    rows.addRange ({3, 4});
    EXPECT_EQ (b.catModel.getDragSourceDescription (rows).toString(), "K4748FOLDER:" + bank.file ("A").getFullPathName());

    // A preset dragged over Favorites: entry 54 with an entry-48 outline; gone when it leaves.
    b.categoryList.onDragOverRow (0);
    EXPECT_EQ (b.catHighlightRow, 0);
    const auto& p = UiPalette::current();
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (image);
        b.catModel.paintListBoxItem (0, g, 100, 20, false);
    }
    // Column 0 lies on the outline and column 50 inside it, which is why the two pixels have
    // different colours.
    EXPECT_TRUE (near (image.getPixelAt (0, 10), p[48]));
    EXPECT_TRUE (near (image.getPixelAt (50, 10), p[54]));
    b.categoryList.onDragOverRow (-1);
    EXPECT_EQ (b.catHighlightRow, -1);

    juce::Image selected (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (selected);
        b.catModel.paintListBoxItem (3, g, 100, 20, true);
    }
    // The top right corner is clear of the text, so it shows the plain fill of a selected row.
    EXPECT_TRUE (near (selected.getPixelAt (99, 1), p[53]));
}

namespace
{
// Stands in for the check that a folder can be opened: false for B makes it count as unreadable,
// while other folders pass.
bool failSecondFolder (const juce::File& folder)
{
    return folder.getFileName() != "B";
}
} // namespace

TEST (BrowserCategories, PruneOnlyWhenTheWholeBankWasListed)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    juce::StringArray keys;
    juce::Array<juce::File> files;
    for (int i = 0; i < 10; ++i)
    {
        // Presets 0 to 4 go into A and 5 to 9 into B, so B holds exactly half of the favourites.
        files.add (bank.preset ((i < 5 ? "A/" : "B/") + juce::String (i) + ".K4748Preset"));
        keys.add (k4748p::bankKeyForFile (files.getLast()));
    }
    // ASSERT_TRUE inside a lambda leaves only the lambda; after a failed save the test itself goes
    // on.
    auto starAll = [&] { ASSERT_TRUE (k4748p::saveFavourites (keys)); };

    struct Case
    {
        const char* what;
        int removed;
        bool failListing;
        int expectedLeft;
    };
    // Losing 1 of 10 is taken as a real deletion and its star is dropped, leaving 9. Losing 5 of
    // 10 keeps all the stars. The third case also loses 1, but B was not listed, so its absence
    // proves nothing.
    for (const auto& c : {Case{"one gone is pruned", 1, false, 9},
                          Case{"half gone looks like a lost bank", 5, false, 10},
                          Case{"a folder that could not be opened prunes none", 1, true, 10}})
    {
        // Puts back what the previous case deleted; the stars it pruned are restored just after.
        for (int i = 0; i < 10; ++i)
            files[i] = bank.preset ((i < 5 ? "A/" : "B/") + juce::String (i) + ".K4748Preset");
        starAll();
        // Deletes from the end, so the missing files are in B, the folder whose listing can be
        // made to fail.
        for (int i = 0; i < c.removed; ++i)
            files[9 - i].deleteFile();
        bankindex::setFolderOpenCheck (c.failListing ? &failSecondFolder : nullptr);
        b.rereadBank();
        // The check is shared state outside the browser and would carry over into the next case
        // and later tests.
        bankindex::setFolderOpenCheck (nullptr);
        EXPECT_EQ (k4748p::loadFavourites().size(), c.expectedLeft) << c.what;
        // The copy in memory must agree with the saved list, or the count in the Favorites row
        // would be wrong.
        EXPECT_EQ (b.favourites.size(), c.expectedLeft) << c.what;
    }

    // An empty bank prunes nothing.
    starAll();
    bank.empty();
    b.rereadBank();
    EXPECT_EQ (k4748p::loadFavourites().size(), 10);
    EXPECT_EQ (b.catModel.rowText (0), star + "  Favorites (10)");
}

TEST (BrowserCategories, OpeningSelectsTheLoadedPresetByMode)
{
    BROWSER_TEST_BANK (bank);
    bank.preset ("A/one.K4748Preset");
    const auto two = bank.preset ("A/two.K4748Preset", "The second.");
    const auto root = bank.preset ("r.K4748Preset");
    ASSERT_TRUE (k4748p::saveFavourites ({k4748p::bankKeyForFile (root), k4748p::bankKeyForFile (two)}));
    BrowserRig rig (bank);
    auto& b = *rig.browser;

    // Folder mode: the loaded preset's folder, then its row and its detail.
    rig.processor->setCurrentPreset (two, "two");
    b.setOpen (true);
    EXPECT_EQ (b.listMode, 0);
    EXPECT_EQ (b.selectedFolder, 1);
    EXPECT_EQ (b.categoryList.getSelectedRow(), 3);
    ASSERT_EQ (b.presetList.getSelectedRow(), 1);
    EXPECT_EQ (b.presets[1], two);
    EXPECT_EQ (b.selectionDetail, "The second.");
    EXPECT_EQ (b.stepScope, "walk");
    b.setOpen (false);

    // A view: only its row, the view stays.
    b.showFavourites();
    b.setOpen (true);
    EXPECT_EQ (b.listMode, 1);
    EXPECT_EQ (b.categoryList.getSelectedRow(), 0);
    // The row is looked up in the current list because a view has its own contents: here r and
    // two, not the files of folder A.
    ASSERT_EQ (b.presetList.getSelectedRow(), b.presets.indexOf (two));
    b.setOpen (false);

    // Its file deleted: nothing selected.
    b.showFolder (1);
    // The processor still names this preset and the list was filled before the deletion, so
    // opening must notice that the file is gone.
    ASSERT_TRUE (two.deleteFile());
    b.setOpen (true);
    EXPECT_EQ (b.presetList.getNumSelectedRows(), 0);
    // The detail text is cleared along with the selection; "The second." must not remain from the
    // earlier opening.
    EXPECT_EQ (b.selectionDetail, "");
    b.setOpen (false);
}

TEST (BrowserCategories, FavouritesModeFollowsStarsSetElsewhereEveryPollTick)
{
    BROWSER_TEST_BANK (bank);
    const auto a = bank.preset ("a.K4748Preset");
    const auto bFile = bank.preset ("b.K4748Preset");
    const auto c = bank.preset ("c.K4748Preset");
    const auto key = [] (const juce::File& f) { return k4748p::bankKeyForFile (f); };
    ASSERT_TRUE (k4748p::saveFavourites ({key (a), key (bFile)}));
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);
    b.showFavourites();
    ASSERT_TRUE (b.selectPresetRow (bFile));
    // Runs the timer callback as often as one poll takes, without waiting for real time, then lets
    // the resulting pass finish before anything is checked.
    auto tickOnce = [&]
    {
        for (int i = 0; i < NVBankBrowser::ticksPerPoll; ++i)
            b.timerCallback();
        finishPass (b);
    };

    // Another instance stars c: an open SavePanel holds the list as it is.
    ASSERT_TRUE (k4748p::saveFavourites ({key (a), key (bFile), key (c)}));
    // A visible SavePanel puts off the update, so the list does not change under someone who is
    // saving.
    b.savePanel.setVisible (true);
    tickOnce();
    EXPECT_EQ (b.presets.size(), 2);
    b.savePanel.setVisible (false);

    // The star set while the panel was open is not lost: the next poll after closing it brings the
    // list to three.
    tickOnce();
    EXPECT_EQ (b.presets, juce::Array<juce::File> ({a, bFile, c}));
    EXPECT_EQ (b.presetList.getSelectedRow(), 1) << "the selected preset stays selected";
    EXPECT_EQ (b.catModel.rowText (0), star + "  Favorites (3)");
}
