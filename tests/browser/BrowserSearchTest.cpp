/*
 * Drives the browser's search through its own members, with no typing into a real window except in
 * the last test, which needs a display. Most tests fill a throwaway bank, build a rig around it,
 * install a finished index and then set the search text, so each result is there as soon as the
 * change hook returns. The order matters, because the search answers from the index in memory and
 * finds nothing until one is installed. Results are read back from the preset list, the hit count,
 * the label and the status text, which have to agree with one another.
 */
#include "BrowserTestSupport.h"

#include "store/BankKeys.h"
#include "store/Favourites.h"
#include "store/SearchFolding.h"
#include "support/DesktopRig.h"
#include "support/MouseEvents.h"

using namespace browsertest;

namespace
{
// Accented letters and typographic marks are written as byte escapes and must be declared as
// UTF-8, since a juce::String made from a plain char pointer expects ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** The index of the bank as it is now, built in this thread. */
void indexNow (NVBankBrowser& b)
{
    // The index is filled completely before the browser gets it. Installing it does not run a
    // search, so results appear only after the next type() or runSearch().
    auto index = std::make_shared<BankIndex>();
    bankindex::buildBankIndex (k4748p::getBankRoot(), nullptr, *index, nullptr);
    b.bankIndex = index;
}

/** What typing does: the text, then the box's change hook. */
void type (NVBankBrowser& b, const juce::String& text)
{
    // The text is set silently and the hook called by hand, so the search runs once and before
    // this function returns.
    b.searchBox.setText (text, juce::dontSendNotification);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE (b.searchBox.onTextChange != nullptr);
    b.searchBox.onTextChange();
}

// Sorted, so comparisons check which presets are shown but not their order. Expected lists need
// the same case-sensitive sort, which sorted() gives them.
juce::StringArray shownNames (const NVBankBrowser& b)
{
    juce::StringArray out;
    for (const auto& f : b.presets)
        out.add (f.getFileNameWithoutExtension());
    out.sort (false);
    return out;
}

juce::StringArray sorted (juce::StringArray a)
{
    a.sort (false);
    return a;
}
} // namespace

TEST (BrowserSearch, FoldingFieldsAndTagTerms)
{
    BROWSER_TEST_BANK (bank);
    bank.preset (utf8 ("\xc3\x89T\xc3\x89 Chaud.K4748Preset")); // ÉTÉ
    bank.preset ("Summer/ete froid.K4748Preset");
    bank.preset (utf8 ("\xc3\x89t\xc3\xa9 doux.K4748Preset"));              // Été
    bank.preset (utf8 ("Rock \xe2\x80\x99n\xe2\x80\x99 Roll.K4748Preset")); // typographic apostrophes
    // The literal is split because a hex escape takes in every hex digit after it, and the F of
    // "Fi" is one.
    bank.preset (utf8 ("Lo\xe2\x80\x93"
                       "Fi.K4748Preset"),
                 "Dusty and small."); // en dash
    bank.preset ("Glue.K4748Preset", "For dense mixes.", {"bus"});
    bank.preset ("Warm One.K4748Preset", {}, {"warm"});
    bank.preset ("Second.K4748Preset", {}, {"Warmth", "wide"});
    // Has the searched word in its name and note but no tag, so it would show up under "#war" if
    // tag terms looked beyond the tags.
    bank.preset ("Warm Name.K4748Preset", "warm and war", {});
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    indexNow (b);

    const juce::StringArray ete{utf8 ("\xc3\x89T\xc3\x89 Chaud"), "ete froid", utf8 ("\xc3\x89t\xc3\xa9 doux")};
    struct Case
    {
        juce::String query;
        juce::StringArray found;
    };
    // Every word has to match, so "glue sparse" finds nothing although "glue" alone would. The #
    // binds only its own word: in "#bus glue" the second word is found in the name, and in "#WAR
    // wide" the plain "wide" is found although Second carries it only as a tag.
    for (const auto& c : {Case{"ete", ete},
                          Case{utf8 ("\xc3\x89T\xc3\x89"), ete},
                          Case{utf8 ("\xc3\x89t\xc3\xa9"), ete},
                          Case{"summer", {"ete froid"}}, // the folder is searched
                          Case{"rock 'n' roll", {utf8 ("Rock \xe2\x80\x99n\xe2\x80\x99 Roll")}},
                          Case{"lo-fi",
                               {utf8 ("Lo\xe2\x80\x93"
                                      "Fi")}},
                          Case{"glue dense", {"Glue"}}, // name and note, either order
                          Case{"dense glue", {"Glue"}},
                          Case{"glue sparse", {}},
                          Case{"dusty lo",
                               {utf8 ("Lo\xe2\x80\x93"
                                      "Fi")}},
                          Case{"#", {"Glue", "Warm One", "Second"}}, // every tagged preset
                          Case{"#war", {"Warm One", "Second"}},      // never the name or note
                          Case{"#WAR wide", {"Second"}},
                          Case{"#bus glue", {"Glue"}}})
    {
        type (b, c.query);
        // Mode 2 is the search, 1 the favorites and 0 a folder.
        EXPECT_EQ (b.listMode, 2) << c.query;
        EXPECT_EQ (shownNames (b), sorted (c.found)) << c.query;
        EXPECT_EQ (b.searchHitCount, c.found.size()) << c.query;
        // Shown and total are equal here because these few hits stay far below the row limit.
        EXPECT_EQ (b.starLabel.getText(), juce::String (c.found.size()) + " / " + juce::String (c.found.size()));
    }
}

TEST (BrowserSearch, OnlySpacesLeaveSearchModeAndShowTheFolderAgain)
{
    BROWSER_TEST_BANK (bank);
    bank.preset ("A/one.K4748Preset");
    bank.preset ("A/two.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    indexNow (b);
    b.showFolder (1);
    // Favorites and search take rows 0 and 1, so folder 1 sits on row 1 + 2 = 3.
    b.categoryList.selectRow (3);

    type (b, "one");
    ASSERT_EQ (b.listMode, 2);
    EXPECT_EQ (b.categoryList.getSelectedRow(), 3) << "typing alone leaves the category selection";
    // Unlike typing, the re-read moves the selection to the search row. That makes the later
    // return to row 3 a real change.
    b.rereadBank();
    EXPECT_EQ (b.listMode, 2) << "a re-read keeps the search";
    EXPECT_EQ (b.categoryList.getSelectedRow(), 1);
    EXPECT_EQ (shownNames (b), juce::StringArray ({"one"}));

    // The tab is there to show that any blank text counts as empty, not just spaces.
    type (b, "  \t ");
    EXPECT_EQ (b.listMode, 0);
    EXPECT_EQ (b.selectedFolder, 1);
    EXPECT_EQ (b.categoryList.getSelectedRow(), 3);
    EXPECT_EQ (shownNames (b), juce::StringArray ({"one", "two"}));
    EXPECT_EQ (b.searchHitCount, 0);
    EXPECT_EQ (b.starLabel.getText(), "");
    EXPECT_EQ (b.searchBox.getText(), "") << "cleared without starting another search";

    // Favorites during a search: the text stays in the box, the count and label go.
    type (b, "two");
    b.catModel.listBoxItemClicked (0, testsupport::mouseEventFor (b.categoryList, {5.0f, 5.0f}));
    EXPECT_EQ (b.listMode, 1);
    EXPECT_EQ (b.searchBox.getText(), "two");
    EXPECT_EQ (b.searchHitCount, 0);
    EXPECT_EQ (b.starLabel.getText(), "");
    // With the count back at 0 the row shows its prompt again instead of a number.
    EXPECT_EQ (b.catModel.rowText (1), utf8 ("\xe2\x8c\x95  Search (type above)"));

    // A folder click during a search leaves it and empties the box; closing does the same.
    type (b, "two");
    b.catModel.listBoxItemClicked (2, testsupport::mouseEventFor (b.categoryList, {5.0f, 5.0f}));
    EXPECT_EQ (b.listMode, 0);
    EXPECT_EQ (b.searchBox.getText(), "");
    b.setVisible (true);
    type (b, "two");
    b.setOpen (false);
    EXPECT_EQ (b.listMode, 0);
    EXPECT_EQ (b.searchBox.getText(), "");
}

TEST (BrowserSearch, TheStarFilterAndAnUnstarDuringTheSearch)
{
    BROWSER_TEST_BANK (bank);
    const auto a = bank.preset ("pre a.K4748Preset");
    const auto c = bank.preset ("pre c.K4748Preset");
    bank.preset ("pre b.K4748Preset");
    // Saved before the rig exists, so the browser is built with both favorites already on disk.
    ASSERT_TRUE (k4748p::saveFavourites ({k4748p::bankKeyForFile (a), k4748p::bankKeyForFile (c)}));
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    indexNow (b);

    type (b, "pre");
    EXPECT_EQ (b.presets.size(), 3);
    // Setting the state silently does not fire the click handler, so it is called directly
    // afterwards.
    b.starButton.setToggleState (true, juce::dontSendNotification);
    b.starButton.onClick();
    EXPECT_EQ (shownNames (b), juce::StringArray ({"pre a", "pre c"}));

    // Un-starring c while a is selected: c leaves once the posted refresh ran; a stays selected.
    b.presetList.selectRow (0);
    // The filtered list holds only "pre a" and "pre c", so row 1 is c.
    b.toggleStar (1);
    EXPECT_EQ (b.presets.size(), 2) << "not before the refresh";
    // The refresh waits in the message queue, and nothing leaves the list until the loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (shownNames (b), juce::StringArray ({"pre a"}));
    EXPECT_EQ (b.presetList.getSelectedRow(), 0);

    // Nothing left: the status says the star limited the search.
    b.toggleStar (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (b.presets.isEmpty());
    EXPECT_EQ (b.searchStatusText(),
               "nothing matches \"pre\". Descriptions and tags are searched too; type #tag to search tags only. The star is "
               "lit, so only favorites were considered.");
}

TEST (BrowserSearch, RowLimitCountsAndStatusTexts)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    // The status quotes the trimmed text: "  hit " is typed below, yet "hit" is shown.
    const auto q = juce::String ("\"hit\"");

    EXPECT_EQ (b.searchStatusText(), "hover a preset to read what it does. Click loads; double-click loads and closes.");
    type (b, "  hit ");
    EXPECT_TRUE (b.presets.isEmpty());
    EXPECT_EQ (b.searchStatusText(), "still reading the bank - " + q + " will be answered as soon as the first pass finishes.");

    // An index in memory: the search reads no file, so none need exist.
    auto makeIndex = [&] (int hits, int others, int unread)
    {
        // Replaces the whole index and searches again with the text already in the box. The first
        // `hits` entries match and the rest do not.
        auto index = std::make_shared<BankIndex>();
        for (int i = 0; i < hits + others; ++i)
        {
            BankIndex::Entry e;
            // Five digits keep name order equal to index order; unpadded, p10 would sort before
            // p2.
            e.path = bank.file ("p" + juce::String (i).paddedLeft ('0', 5) + ".K4748Preset").getFullPathName();
            e.searchText = i < hits ? "a hit here" : "a miss";
            e.wasRead = e.readable = true;
            index->entries.push_back (e);
        }
        // Set apart from the entries, which are all marked as read, so the status wording can be
        // tested without a real half-finished pass.
        index->unreadCount = unread;
        b.bankIndex = index;
        b.runSearch();
    };

    makeIndex (1234, 10, 0);
    ASSERT_EQ (b.presets.size(), 500);
    EXPECT_EQ (b.searchHitCount, 1234);
    // Samples rows 0, 123, 246, 369 and 492. Matches come first in the index, so row i must be
    // entry i.
    for (int i = 0; i < 500; i += 123)
        EXPECT_EQ (b.presets[i].getFullPathName(), b.bankIndex->entries[(size_t) i].path) << "the first 500 in bank order";
    EXPECT_EQ (b.starLabel.getText(), "500 / 1234");
    EXPECT_EQ (b.searchStatusText(), "showing the first 500 of 1234 matches - type another word.");
    EXPECT_EQ (b.catModel.rowText (1), utf8 ("\xe2\x8c\x95  Search (1234)"));

    struct Case
    {
        int hits, unread;
        juce::String text;
    };
    // Three misses are added each time, so 0 hits with 2 unread gives "2 of 3". Exactly 500 hits
    // fill the limit without passing it and get the ordinary text.
    for (const auto& c :
         {Case{1, 0, "1 match for " + q + " - the folder each one lives in is on the right."},
          Case{2, 0, "2 matches for " + q + " - the folder each one lives in is on the right."},
          Case{500, 0, "500 matches for " + q + " - the folder each one lives in is on the right."},
          Case{2, 2, "2 matches for " + q + " - the folder each one lives in is on the right. Still reading 2 presets."},
          Case{0, 2, "no match yet for " + q + " - still reading 2 of 3 presets."},
          Case{0, 0, "nothing matches " + q + ". Descriptions and tags are searched too; type #tag to search tags only."}})
    {
        makeIndex (c.hits, 3, c.unread);
        EXPECT_EQ (b.searchStatusText(), c.text) << c.hits << " hits, " << c.unread << " unread";
        EXPECT_EQ (b.presets.size(), c.hits);
    }
}

TEST (BrowserSearch, DirtyPathsWaitForTheNextIndex)
{
    BROWSER_TEST_BANK (bank);
    const auto one = bank.preset ("A/tone one.K4748Preset");
    bank.preset ("A/tone two.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);
    indexNow (b);
    type (b, "tone");
    ASSERT_EQ (b.presets.size(), 2);

    // The index still lists this preset; the dirty mark alone makes the next search skip it.
    b.markPathDirty (one);
    b.runSearch();
    EXPECT_EQ (shownNames (b), juce::StringArray ({"tone two"}));
    b.markFolderDirty (bank.file ("A"));
    b.runSearch();
    EXPECT_TRUE (b.presets.isEmpty()) << "a changed folder holds back everything below it";

    // A pass begun before the last change leaves them out; one begun after brings them back,
    // re-running the search with the selection and its detail kept.
    auto fresh = std::make_shared<BankIndex>();
    bankindex::buildBankIndex (k4748p::getBankRoot(), nullptr, *fresh, nullptr);
    // The last argument is the write generation at which the pass began. The index content is the
    // same in both calls, so only this number decides whether the dirty marks are lifted.
    b.applyBankIndex (b.lastFingerprint, fresh, b.ownWriteGeneration - 1);
    EXPECT_TRUE (b.presets.isEmpty());
    b.applyBankIndex (b.lastFingerprint, fresh, b.ownWriteGeneration);
    ASSERT_EQ (b.presets.size(), 2);

    b.presetList.selectRow (1);
    // A made-up text that no preset supplies, so it survives only if the detail is left untouched.
    b.selectionDetail = "kept detail";
    b.applyBankIndex (b.lastFingerprint, fresh, b.ownWriteGeneration);
    EXPECT_EQ (b.presetList.getSelectedRow(), 1);
    EXPECT_EQ (b.selectionDetail, "kept detail");
}

TEST (BrowserSearch, AStepAfterTheTextChangedStartsAtTheFirstOrLastResult)
{
    BROWSER_TEST_BANK (bank);
    for (auto n : {"mix a", "mix b", "mix c", "other"})
        bank.preset (juce::String (n) + ".K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    indexNow (b);
    auto current = [&] { return juce::File (rig.processor->getCurrentPresetPath()).getFileNameWithoutExtension(); };

    // Loads a preset that the next search will not contain, so the step has no row to start from.
    type (b, "other");
    b.loadPresetRow (0, false);
    ASSERT_EQ (current(), "other");

    type (b, "mix");
    b.stepInFolder (1);
    EXPECT_EQ (current(), "mix a");

    // "mix a" is now loaded and is among the results, so "other" has to be loaded again before
    // trying the backward step.
    type (b, "other");
    b.loadPresetRow (0, false);
    type (b, "mix");
    b.stepInFolder (-1);
    EXPECT_EQ (current(), "mix c");

    // Within the results the step goes on from the loaded one.
    b.stepInFolder (-1);
    EXPECT_EQ (current(), "mix b");
}

TEST (FocusBrowserSearch, TheSearchRowOnlyMovesTheFocusToTheBox)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    BROWSER_TEST_BANK (bank);
    bank.preset ("one.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    // Declared after the rig and so destroyed before it. The window does not own the browser,
    // which the rig outlives it to clean up.
    juce::Component window;
    window.addChildComponent (b);
    DesktopRig desk (window, {100, 100, 900, 700});
    b.setBounds (20, 20, 720, 480);
    b.setOpen (true);
    // Focus arrives through the event loop, so it is polled. Waiting for the list first makes sure
    // the later move to the box is caused by the click.
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return b.presetList.hasKeyboardFocus (true); }));
    const auto before = b.presets;

    b.catModel.listBoxItemClicked (1, testsupport::mouseEventFor (b.categoryList, {5.0f, 30.0f}));
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.searchBox.hasKeyboardFocus (true); }));
    EXPECT_EQ (b.presets, before);
    // Focus alone does not enter search mode; that takes text.
    EXPECT_EQ (b.listMode, 0);
    b.setOpen (false);
}
