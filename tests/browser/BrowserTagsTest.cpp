/*
 * Exercises the two ways of changing a preset's description and tags: the edit panel, confirmed
 * with OK, and the tag menu, whose results toggle a tag or open that panel. Both end in a rewrite
 * of the preset file, so the tests read the file back and compare it, or a snapshot of the whole
 * bank, with the state before. Counts in the menu come from the bank index, which exists only
 * after a polling pass has run. File faults are injected just around the step under test and
 * removed before the checks.
 */
#include "FileOpsRig.h"

#include "platform/FileSystem.h"
#include "store/SafeWrite.h"

#include <cerrno>

using fileopstest::Snapshot;

namespace
{
// Reads the file itself, so a check on the result does not depend on what the browser remembers. A
// failed read is recorded as a test failure, but the caller still gets a record and goes on.
k4748p::ValueRecord readBack (const juce::File& f)
{
    k4748p::ValueRecord record;
    EXPECT_TRUE (k4748p::readPresetFile (f, record)) << f.getFullPathName();
    return record;
}

// The panel opens for the selected preset, so the selection comes first. A failed ASSERT leaves
// only this helper; the calling test carries on.
void openEdit (fileopstest::Rig& rig, const juce::File& preset)
{
    rig.selectPreset (preset);
    rig.browser.openEditDescription();
    ASSERT_TRUE (rig.browser.savePanel.isVisible());
    ASSERT_TRUE (rig.browser.editDescriptionPending);
}

// Sets the fields without change notifications and calls the OK handler directly, so the outcome
// can be checked as soon as this returns. The handler is tested first because calling an empty
// std::function throws.
void typeAndConfirm (fileopstest::Rig& rig, const juce::String& note, const juce::String& tags)
{
    auto& sp = rig.browser.savePanel;
    sp.descriptionEditor.setText (note, juce::dontSendNotification);
    sp.tagsEditor.setText (tags, juce::dontSendNotification);
    ASSERT_TRUE (sp.okButton.onClick != nullptr);
    sp.okButton.onClick();
}

// Flattens a menu to one string per row so that order, ticks and separators are compared together:
// a ticked "Mine  (0)" becomes "[x] Mine  (0)" and a separator becomes "---".
juce::StringArray rowTexts (const NVBankBrowser::TagMenu& menu)
{
    juce::StringArray texts;
    for (const auto& item : menu.items)
        texts.add (item.separator ? juce::String ("---") : (item.ticked ? "[x] " : "") + item.text);
    return texts;
}

juce::String bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block.toBase64Encoding();
}

// Fails the exclusive create alone, and only for paths holding "/Presets/"; a replace, or a write
// in another folder, gets 0 and goes ahead.
int failCreateIn (platform::FileOperation op, const char* path) noexcept
{
    return op == platform::FileOperation::createExclusive && juce::String (path).contains ("/Presets/") ? EACCES : 0;
}
} // namespace

TEST (BrowserTags, TheEditPanelOpensWithTheFixedNameOrRefuses)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset", "Saved in SIDE mode.\nsoft", {"b", "a"});
    const auto broken = bank.plain ("Lib/Broken.K4748Preset", "junk");
    auto& b = rig.browser;

    // Showing a folder leaves no preset selected, which is the first reason to refuse; the
    // unreadable file selected next is the second.
    b.showFolder (0);
    b.openEditDescription();
    EXPECT_EQ (rig.status(), "Select a preset first, then EDIT DESCRIPTION AND TAGS.");
    rig.selectPreset (broken);
    b.openEditDescription();
    EXPECT_EQ (rig.status(), "Could not read that file.");
    EXPECT_FALSE (b.savePanel.isVisible());

    openEdit (rig, warm);
    auto& sp = b.savePanel;
    EXPECT_TRUE (sp.nameEditor.isReadOnly());
    EXPECT_EQ (sp.nameEditor.getText(), "Warm");
    EXPECT_EQ (sp.nameLabel.getText(), "NAME (fixed - this edits the description and tags only)");
    // The stored note has two lines, but the "Saved in SIDE mode." line is kept out of the editor.
    // The tags below appear in stored order, "b, a", not sorted.
    EXPECT_EQ (sp.descriptionEditor.getText(), "soft");
    EXPECT_EQ (sp.tagsEditor.getText(), "b, a");
}

TEST (BrowserTags, OkRewritesOnlyDescriptionAndTagsAndTheLineOutlivesTwoPasses)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset", "old", {"x"});
    rig.browser.setOpen (true);
    // Held at 1000 ms, so nothing the browser times with this clock can run out between OK and the
    // two passes.
    browsertest::HeldClock clock;
    const auto valuesBefore = readBack (warm);

    openEdit (rig, warm);
    typeAndConfirm (rig, "new words", "One, two");
    const juce::String line = "Description and tags updated for \"Warm\".";
    EXPECT_EQ (rig.status(), line);
    EXPECT_FALSE (rig.browser.savePanel.isVisible());
    const auto after = readBack (warm);
    EXPECT_EQ (after.note, "new words");
    EXPECT_EQ (after.tags, juce::StringArray ("One", "two"));
    // The rewrite replaces note and tags in a file that also holds the preset's values, which must
    // come through unchanged.
    EXPECT_EQ (after.values, valuesBefore.values);

    // The browser's own write is not reported as a change from outside.
    browsertest::runPass (rig.browser);
    // A single pass would miss a report that arrives one pass late.
    browsertest::runPass (rig.browser);
    EXPECT_EQ (rig.status(), line);

    // Empty fields clear both.
    openEdit (rig, warm);
    typeAndConfirm (rig, "", "");
    EXPECT_EQ (readBack (warm).note, "");
    EXPECT_TRUE (readBack (warm).tags.isEmpty());
    rig.browser.setOpen (false);
}

TEST (BrowserTags, RefusalsWriteNothingAndKeepThePanel)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset", "old", {"x"});
    juce::StringArray thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.add ("t" + juce::String (i));

    // One refusal: what happens to the file between opening the panel and pressing OK, the text
    // typed, and the status line expected.
    struct Case
    {
        std::function<void()> meanwhile;
        juce::String note, tags, status;
    };
    // The order matters: the last case deletes the preset, and openEdit could not select it for a
    // case placed after that. The numbers follow from the input: t0 to t12 are 13 tags, and 203
    // characters are 3 over the limit of 200.
    const Case cases[] = {
        {[] {}, "n", thirteen.joinIntoString (", "), "That is 13 tags; the limit is 12."},
        {[] {}, juce::String::repeatedString ("n", 203), "", "Description is 3 characters over; the strip shows 200."},
        {[] {}, "n", "Warm, warm", "\"warm\" and \"Warm\" are the same tag (case does not make two). Remove one."},
        {[&] { browsertest::touch (warm, 7); },
         "n",
         "x",
         "\"Warm\" changed on disk since you opened EDIT DESCRIPTION AND TAGS (another instance, or the file manager). Nothing "
         "was "
         "written - close this and reopen it to work from the current contents."},
        {[&] { platform::setFileFaultInjector (&failCreateIn); },
         "n",
         "x",
         "Could not update that preset's description and tags."},
        {[&] { warm.deleteFile(); }, "n", "x", "\"Warm\" is gone (moved or deleted outside K4748). Nothing was written."},
    };
    for (const auto& c : cases)
    {
        // Opened afresh for each case, so the time shift left by the touch case is not taken for a
        // new outside change in the next one.
        openEdit (rig, warm);
        c.meanwhile();
        // Taken after the outside change, so that change is not counted as something OK wrote.
        const auto before = rig.snapshot();
        typeAndConfirm (rig, c.note, c.tags);
        platform::setFileFaultInjector (nullptr);
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_TRUE (rig.browser.savePanel.isVisible());
        // The typed text must survive a refusal, so that it can be corrected and confirmed again.
        EXPECT_EQ (rig.browser.savePanel.tagsEditor.getText(), c.tags);
        EXPECT_EQ (rig.snapshot(), before);
        rig.browser.closeSavePanel();
    }
}

// In step means that the processor remembers the file's present time. Only then may an edit move
// the remembered time along; otherwise it would hide that the file had already changed since it
// was loaded.
TEST (BrowserTags, TheLoadedPresetStaysInStepOnlyWhenItWas)
{
    for (const bool inStep : {true, false})
    {
        FILEOPS_RIG (bank, rig);
        const auto warm = bank.preset ("Lib/Warm.K4748Preset", "old");
        rig.load (warm);
        // Puts the processor's time 5 seconds behind the file while both A/B slots keep the file's
        // real time. With file time T and T2 after the edit, the processor must stay at T - 5000
        // and the slots must move to T2.
        if (! inStep)
            rig.processor.setCurrentPresetWithTime (warm, "Warm", rig.processor.getCurrentPresetTime() - 5000);
        const auto remembered = rig.processor.getCurrentPresetTime();
        const auto slotTime = rig.processor.abSlots.getPresetRef (0).time;

        ASSERT_EQ (slotTime, bankindex::fileTimeMs (warm)); // the slots hold the file's time
        openEdit (rig, warm);
        typeAndConfirm (rig, "new", "");
        const auto newTime = bankindex::fileTimeMs (warm);
        // If the rewrite left the time as it was, the in-step check below would pass without
        // proving anything.
        ASSERT_NE (newTime, remembered);

        SCOPED_TRACE (inStep ? "in step" : "already changed");
        EXPECT_EQ (rig.processor.getCurrentPresetTime(), inStep ? newTime : remembered);
        EXPECT_EQ (rig.processor.getCurrentPresetPath(), warm.getFullPathName());
        // A/B references that had the file's old time take the new one.
        EXPECT_EQ (rig.processor.abSlots.getPresetRef (0).time, newTime);
        EXPECT_EQ (rig.processor.abSlots.getPresetRef (1).time, newTime);
    }
}

TEST (BrowserTags, ToggleAddsOrRemovesIgnoringCaseAndKeepsAnEditMadeMeanwhile)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset", "note", {"Warm", "pad"});
    rig.selectPreset (warm);

    // The stored tag is "Warm", so a match that ignores case removes it instead of adding a second
    // one. The status line quotes the spelling that was asked for.
    rig.browser.toggleTag (warm, "warm");
    EXPECT_EQ (rig.status(), "\"warm\" removed from \"Warm\".");
    EXPECT_EQ (readBack (warm).tags, juce::StringArray ("pad"));

    rig.browser.toggleTag (warm, "bright");
    EXPECT_EQ (rig.status(), "\"bright\" added to \"Warm\".");
    EXPECT_EQ (readBack (warm).tags, juce::StringArray ("pad", "bright"));
    EXPECT_EQ (readBack (warm).note, "note");

    // Twelve tags already: the thirteenth is refused and nothing is written.
    juce::StringArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.add ("t" + juce::String (i));
    // Written behind the browser's back: the refusal at 13 shows that the toggle counts the tags
    // now in the file, not the single added "bright" it last wrote.
    ASSERT_TRUE (k4748p::rewriteNoteAndTags (warm, "note", twelve));
    const auto bytes = bytesOf (warm);
    rig.browser.toggleTag (warm, "extra");
    EXPECT_EQ (rig.status(), "That is 13 tags; the limit is 12.");
    EXPECT_EQ (bytesOf (warm), bytes);

    rig.browser.toggleTag (warm, "#hash");
    EXPECT_TRUE (rig.status().startsWith ("A tag cannot start with #"));
    EXPECT_EQ (bytesOf (warm), bytes);

    rig.browser.toggleTag (bank.file ("Lib/Gone.K4748Preset"), "x");
    EXPECT_EQ (rig.status(), "Could not read that preset.");

    platform::setFileFaultInjector (&failCreateIn);
    // "t0" is already on the preset, so this is a removal from 12 to 11 tags. The limit cannot
    // refuse it, which leaves the failed write as the cause.
    rig.browser.toggleTag (warm, "t0");
    platform::setFileFaultInjector (nullptr);
    EXPECT_EQ (rig.status(), "Could not update that preset's tags.");
    EXPECT_EQ (bytesOf (warm), bytes);
}

TEST (BrowserTags, TheMenuListsOwnTagsThenTheBanksMostUsed)
{
    FILEOPS_RIG (bank, rig);
    const auto own = bank.preset ("Lib/Own.K4748Preset", {}, {"Mine", "warm"});
    bank.preset ("Lib/A.K4748Preset", {}, {"Bright", "WARM", "deep"});
    bank.preset ("Lib/B.K4748Preset", {}, {"bright", "deep"});
    bank.preset ("Lib/C.K4748Preset", {}, {"deep", "zz"});

    // Before the first index: only the preset's own tags, each with count 0.
    EXPECT_EQ (rowTexts (rig.browser.buildTagMenuItems (own)),
               juce::StringArray ("Own - tags", "[x] Mine  (0)", "[x] warm  (0)", "---", "New tag..."));

    // The index is built by a pass, so the bank's tags and their counts appear in the menu only
    // from here on.
    rig.browser.setOpen (true);
    browsertest::runPass (rig.browser);
    ASSERT_NE (rig.browser.bankIndex, nullptr);
    const auto menu = rig.browser.buildTagMenuItems (own);
    // deep 3, then bright 2 (first met as "Bright") and warm 2 (own), then mine 1, zz 1.
    EXPECT_EQ (rowTexts (menu),
               juce::StringArray (
                   "Own - tags", "[x] Mine  (1)", "[x] warm  (2)", "deep  (3)", "Bright  (2)", "zz  (1)", "---", "New tag..."));
    EXPECT_EQ (menu.tagNames, juce::StringArray ("Mine", "warm", "deep", "Bright", "zz"));
    // Row 0 is the heading, so "deep" in row 3 is the third tag. Tag ids start at 100 in the order
    // of tagNames: 100 is "Mine", 101 "warm", 102 "deep".
    EXPECT_EQ (menu.items[3].id, 102);

    // Twelve own tags: only those, and more tags in the bank are offered through the panel.
    juce::StringArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.add ("own" + juce::String (i));
    const auto full = bank.preset ("Lib/Full.K4748Preset", {}, twelve);
    // Another pass is needed before the new preset's tags are counted.
    browsertest::runPass (rig.browser);
    const auto fullMenu = rig.browser.buildTagMenuItems (full);
    EXPECT_EQ (fullMenu.tagNames, twelve);
    // Compares just the rows after the separator. The 17 are the 12 new tags plus the five from
    // before: mine, warm, deep, bright and zz.
    EXPECT_EQ (rowTexts (fullMenu).joinIntoString ("|").fromLastOccurrenceOf ("---|", false, false),
               "New tag...|More tags... (17 in the bank)");

    const auto broken = bank.plain ("Lib/Broken.K4748Preset", "junk");
    EXPECT_EQ (rowTexts (rig.browser.buildTagMenuItems (broken)),
               juce::StringArray ("Broken - tags", "(could not read that preset)"));
    rig.browser.setOpen (false);
}

TEST (BrowserTags, TheMenuResultActsOnTheMenusFile)
{
    FILEOPS_RIG (bank, rig);
    const auto own = bank.preset ("Lib/Own.K4748Preset", {}, {"Mine"});
    const auto other = bank.preset ("Other/Elsewhere.K4748Preset", {}, {"x"});
    rig.selectPreset (own);

    // A file not in the list shown: the panel still edits that file.
    auto menu = rig.browser.buildTagMenuItems (other);
    // Result 1 opens the edit panel. The menu carries the file it was built for, so the selected
    // "Own" is not the one edited.
    rig.browser.handleTagMenuResult (menu, 1);
    EXPECT_TRUE (rig.browser.savePanel.isVisible());
    EXPECT_EQ (rig.browser.savePanel.nameEditor.getText(), "Elsewhere");
    typeAndConfirm (rig, "edited", "x");
    EXPECT_EQ (readBack (other).note, "edited");
    EXPECT_EQ (readBack (own).note, "");

    // Id 100 is the first entry of tagNames, here the preset's own "Mine", so choosing it takes
    // the tag off.
    rig.browser.handleTagMenuResult (rig.browser.buildTagMenuItems (own), 100);
    EXPECT_TRUE (readBack (own).tags.isEmpty());

    other.deleteFile();
    // Taken after the deletion, so the last comparison covers just the two menu results handled
    // below.
    const auto before = rig.snapshot();
    rig.browser.handleTagMenuResult (menu, 1);
    EXPECT_EQ (rig.status(), "Moved or vanished; nothing changed.");
    // A JUCE popup menu returns 0 when it is dismissed without a choice.
    rig.browser.handleTagMenuResult (menu, 0);
    EXPECT_EQ (rig.snapshot(), before);
}
