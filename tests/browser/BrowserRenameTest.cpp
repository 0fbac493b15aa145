/*
 * Drives the browser's RENAME and new-folder panel against a real bank on disk, then checks the
 * status line, the panel and the files. A preset rename runs in two steps: one helper selects the
 * preset and opens the panel, another fills the fields and presses OK, so a test can change the
 * disk in between. Refusals are judged by comparing a snapshot of the bank from before the confirm
 * with one from after it. Successful renames are judged by reading the new file and checking that
 * the loaded preset, favourites and selection point at the new path. Folder tests call
 * confirmFolderName directly, because its bool result is part of what they check.
 */
#include "FileOpsRig.h"

#include "platform/FileSystem.h"
#include "store/PresetFile.h"
#include "support/MouseEvents.h"

#include <cerrno>

using fileopstest::Snapshot;

namespace
{
// A failed read is reported with the file's path but does not stop the test. The caller then gets
// a record that may be unfilled, so the comparison that follows can fail as well.
k4748p::ValueRecord readBack (const juce::File& f)
{
    k4748p::ValueRecord record;
    EXPECT_TRUE (k4748p::readPresetFile (f, record)) << f.getFullPathName();
    return record;
}

// The stored name entry, which the reader does not hand back.
juce::String storedName (const juce::File& f)
{
    const auto xml = k4748p::readPresetXml (f);
    // The two bracketed results keep "the file did not parse" apart from "it parsed but has no
    // name entry" when a comparison fails.
    if (xml == nullptr)
        return "(unreadable)";
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "nv_k4748_presetname")
            return child->getStringAttribute ("value");
    return "(none)";
}

/** Opens RENAME on a preset through the selection, as the RENAME button does. */
void openRename (fileopstest::Rig& rig, const juce::File& preset)
{
    rig.selectPreset (preset);
    rig.browser.folderClickedLast = false;
    rig.browser.onRenameClicked();
    // An ASSERT in a void helper returns from the helper only. The calling test carries on, so a
    // panel that did not open is followed by further failures in the test itself.
    ASSERT_TRUE (rig.browser.savePanel.isVisible());
    ASSERT_TRUE (rig.browser.renamePending);
}

// All three fields are overwritten on each call. Leaving out note and tags therefore asks for an
// empty description and no tags, not for the values the panel loaded; pass the old note again to
// keep it.
void typeAndConfirm (fileopstest::Rig& rig,
                     const juce::String& name,
                     const juce::String& note = {},
                     const juce::String& tags = {})
{
    auto& sp = rig.browser.savePanel;
    sp.nameEditor.setText (name, juce::dontSendNotification);
    sp.descriptionEditor.setText (note, juce::dontSendNotification);
    sp.tagsEditor.setText (tags, juce::dontSendNotification);
    // Calling an empty std::function throws, so a missing handler is turned into a plain assertion
    // failure first.
    ASSERT_TRUE (sp.okButton.onClick != nullptr);
    sp.okButton.onClick();
}

// Appends character 7, which cannot be seen in a listing, to "bad". The name has four characters
// and only the last one is refused.
juce::String controlName()
{
    juce::String s ("bad");
    s << juce::String::charToString ((juce::juce_wchar) 7);
    return s;
}
} // namespace

TEST (BrowserRename, TheOpenerRefusesWhatCannotBeRenamed)
{
    FILEOPS_RIG (bank, rig);
    bank.preset ("Default.K4748Preset");
    // The extension makes this look like a preset while the contents do not parse, so it can be
    // selected but not read.
    const auto broken = bank.plain ("Lib/Broken.K4748Preset", "not a preset");
    const auto inLib = bank.preset ("Lib/Fine.K4748Preset");
    auto& b = rig.browser;

    // The cases share one rig and run in order. Each arrange step sets up the selection or flag
    // its case depends on, and returns nothing to undo.
    struct Case
    {
        std::function<void()> arrange;
        juce::String status;
    };
    const Case cases[] = {
        {[&]
         {
             b.showFavourites();
             b.folderClickedLast = true;
         },
         "Favorites is a view, not a folder. Click a preset to rename it, or pick a folder on the left."},
        {[&]
         {
             // Folder index 0 is the bank root, which is why this view offers no folder to rename.
             b.showFolder (0);
             b.folderClickedLast = true;
         },
         "That is the preset bank itself, not a folder. Select a folder to rename it."},
        {[&]
         {
             b.showFolder (0);
             b.folderClickedLast = false;
         },
         "Select a preset to rename, or pick a folder on the left."},
        {[&] { rig.selectPreset (bank.file ("Default.K4748Preset")); },
         "\"Default\" is the startup preset and cannot be renamed. Every new instance looks for it by that name."},
        {[&] { rig.selectPreset (broken); }, "Could not read that file."},
        {[&]
         {
             // The row is selected while the file exists and the file is deleted afterwards, so
             // the list still points at a path that is gone. Nothing restores the file, and no
             // later case needs it.
             rig.selectPreset (inLib);
             inLib.deleteFile();
         },
         "Moved or vanished; nothing renamed."},
    };
    for (const auto& c : cases)
    {
        c.arrange();
        // Taken after arrange, because arrange may itself delete a file. Only changes made by the
        // RENAME click may show up as a difference.
        const auto before = rig.snapshot();
        b.onRenameClicked();
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_FALSE (b.savePanel.isVisible());
        EXPECT_EQ (rig.snapshot(), before);
    }
}

TEST (BrowserRename, ASelectedRowWinsOverAFolderClickedLast)
{
    FILEOPS_RIG (bank, rig);
    // The stored note has two lines. The first states the mode and the second is the user's text,
    // so the panel is expected to show only "soft".
    const auto warm = bank.preset ("Lib/Warm.K4748Preset", "Saved in MID mode.\nsoft", {"pad", "Warm"});
    rig.selectPreset (warm);
    // Set after the selection so that both candidates are present at once: a selected preset row
    // and a folder marked as clicked last.
    rig.browser.folderClickedLast = true;
    rig.browser.onRenameClicked();

    auto& sp = rig.browser.savePanel;
    EXPECT_TRUE (rig.browser.renamePending);
    EXPECT_EQ (sp.nameEditor.getText(), "Warm");
    EXPECT_EQ (sp.descriptionEditor.getText(), "soft"); // the mode line is not shown
    EXPECT_EQ (sp.tagsEditor.getText(), "pad, Warm");

    // With no row selected the folder is meant.
    rig.browser.presetList.deselectAllRows();
    // With the row deselected, the same flag now decides, and the panel switches to its folder
    // wording with the name "Lib".
    rig.browser.folderClickedLast = true;
    rig.browser.onRenameClicked();
    EXPECT_EQ (sp.nameLabel.getText(), "RENAME FOLDER");
    EXPECT_EQ (sp.nameEditor.getText(), "Lib");
    EXPECT_EQ (sp.hintText, "Rename the folder. The presets inside keep their own names untouched.");
}

TEST (BrowserRename, EveryConfirmRefusalKeepsThePanelAndTheBank)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset", "note", {"a"});
    bank.preset ("Lib/Taken.K4748Preset");
    // A directory that carries a preset's file name. It is not reported as an existing preset the
    // way "Taken" is; the attempt gets as far as the rename and fails there, which gives the other
    // status text.
    bank.file ("Lib/Folder.K4748Preset").createDirectory();
    rig.load (warm);
    rig.star (warm);

    // Builds t0 to t12, one tag more than the limit of 12.
    juce::StringArray thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.add ("t" + juce::String (i));

    struct Case
    {
        juce::String name, note, tags, status;
    };
    // The lengths sit just past their limits: 231 one-byte letters against 230 bytes, and 201
    // characters against 200. In the rows with a bad description or tag the name "Fine" is
    // acceptable, so the refusal can only come from the other field.
    const Case cases[] = {
        {"   ", {}, {}, "The name is empty."},
        {"a/b", {}, {}, "Names cannot contain  / \\ : * ? \" < > |"},
        {juce::String::repeatedString ("x", 231),
         {},
         {},
         "That name is too long (the limit is 230 bytes - accented or emoji characters cost 2-4 bytes each)."},
        {controlName(), {}, {}, "Names cannot contain control characters."},
        {".hidden", {}, {}, "A leading dot makes a hidden file the browser cannot show."},
        {"~home", {}, {}, "Names cannot start with ~ (it reads as a folder path)."},
        {"Warm_temp1a2b", {}, {}, "Names cannot end with _temp and a hex number (a save uses that form)."},
        {"Trailing.", {}, {}, "Names cannot end with a dot."},
        {"con", {}, {}, "That name is reserved on Windows."},
        {"Fine", juce::String::repeatedString ("n", 201), {}, "Description is 1 character over; the strip shows 200."},
        {"Fine", {}, thirteen.joinIntoString (", "), "That is 13 tags; the limit is 12."},
        {"Fine",
         {},
         "#warm",
         "A tag cannot start with # - typing #warm in the search box means \"the tag warm\", so a tag that "
         "started with one could never be searched for."},
        {"Taken", {}, {}, "\"Taken\" already exists there. Nothing was renamed."},
        {"Folder",
         {},
         {},
         "Could not rename that file to \"Folder\". Something took that name just now, or the folder refused the write. Nothing "
         "was renamed."},
    };

    // Opened once for the whole table. Each refusal has to leave the panel open and usable, or the
    // next case would have nothing to confirm.
    openRename (rig, warm);
    for (const auto& c : cases)
    {
        const auto before = rig.snapshot();
        typeAndConfirm (rig, c.name, c.note, c.tags);
        EXPECT_EQ (rig.status(), c.status) << c.name;
        EXPECT_TRUE (rig.browser.savePanel.isVisible());
        EXPECT_EQ (rig.snapshot(), before);
        // "Warm" was loaded before the loop, so this catches a refusal that already switched the
        // displayed name to the typed one.
        EXPECT_EQ (rig.browser.loadedName, "Warm");
    }
}

TEST (BrowserRename, TheDiskIsCheckedAgainAtOk)
{
    struct Case
    {
        // The preset is passed in because the table is built before any bank exists. Each case
        // then gets its own bank inside the loop.
        std::function<void (const juce::File& preset)> meanwhile;
        juce::String status;
    };
    // Each case changes the disk in a different way after the panel has opened: the file goes, a
    // folder takes its place, the parent folder goes, or the file stays and is merely touched. The
    // last one shows that finding the path still there is not enough to go ahead.
    const Case cases[] = {
        {[] (const juce::File& f) { f.deleteFile(); }, "\"Warm\" is gone (moved or deleted outside K4748). Nothing was renamed."},
        {[] (const juce::File& f)
         {
             // Deleting and then creating a directory leaves something at the same path, so a
             // plain existence test would still succeed.
             f.deleteFile();
             f.createDirectory();
         },
         "A folder now has the name \"Warm\". The preset file is gone. Nothing was renamed."},
        {[] (const juce::File& f) { f.getParentDirectory().deleteRecursively(); },
         "The folder that held \"Warm\" was renamed, moved or deleted outside K4748. K4748 does not guess which folder it "
         "became. Nothing was renamed - close this, find the preset in the browser and rename it there."},
        {[] (const juce::File& f) { browsertest::touch (f, 5); },
         "\"Warm\" changed on disk since you opened RENAME (another instance, or the file manager). Nothing was renamed - "
         "close this and reopen RENAME to work from the current contents."},
    };
    for (const auto& c : cases)
    {
        // A new bank and rig for each case, since the changes are destructive and would spoil the
        // next one.
        FILEOPS_RIG (bank, rig);
        const auto warm = bank.preset ("Lib/Warm.K4748Preset");
        openRename (rig, warm);
        c.meanwhile (warm);
        // Taken after the outside change and before OK, so the comparison covers only what the
        // confirm did.
        const auto before = rig.snapshot();
        typeAndConfirm (rig, "New");
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_TRUE (rig.browser.savePanel.isVisible());
        EXPECT_EQ (rig.snapshot(), before);
        // The target must not appear either, which would happen if the rename wrote a new file
        // from values held in memory.
        EXPECT_FALSE (bank.file ("Lib/New.K4748Preset").exists());
    }
}

TEST (BrowserRename, ACaseOnlyRenameNeverReplacesAnotherFile)
{
    FILEOPS_RIG (bank, rig);
    // Two presets that differ only in case: this file system keeps them apart.
    const auto pad = bank.preset ("Lib/Pad.K4748Preset", "lower");
    // Needs a file system that tells case apart. Where it does not, both paths would name one file
    // and the check that pad still reads "lower" could not hold.
    const auto upper = bank.preset ("Lib/PAD.K4748Preset", "upper");
    ASSERT_TRUE (pad.existsAsFile() && upper.existsAsFile());
    ASSERT_EQ (readBack (upper).note, "upper");

    openRename (rig, pad);
    const auto before = rig.snapshot();
    typeAndConfirm (rig, "PAD", "lower");
    // A target that differs from the current name only in case gets the failed-move text here, not
    // the "already exists" text that "Taken" gets. The protection of the other file therefore
    // shows at the move itself.
    EXPECT_EQ (
        rig.status(),
        "Could not rename that file to \"PAD\". Something took that name just now, or the folder refused the write. Nothing "
        "was renamed.");
    EXPECT_EQ (rig.snapshot(), before);
    // Reading both notes back shows that neither file was replaced by the other, which their names
    // alone would not tell.
    EXPECT_EQ (readBack (upper).note, "upper");
    EXPECT_EQ (readBack (pad).note, "lower");

    // With no other file of that spelling the case-only rename moves the file.
    const auto warm = bank.preset ("Lib/warm.K4748Preset", "n");
    openRename (rig, warm);
    typeAndConfirm (rig, "Warm", "n");
    EXPECT_EQ (rig.status(), "Renamed to Warm");
    EXPECT_FALSE (warm.exists());
    EXPECT_TRUE (bank.file ("Lib/Warm.K4748Preset").existsAsFile());
    // After a real move the old path is marked dirty. A rename to the identical name, tested next,
    // must not leave such a mark.
    EXPECT_TRUE (rig.browser.isDirtyPath (warm));
    EXPECT_FALSE (rig.browser.savePanel.isVisible());
}

TEST (BrowserRename, TheSameNameRewritesDescriptionAndTags)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset", "old note", {"old"});
    openRename (rig, warm);
    // The tag text is split at commas, each piece is trimmed and empty pieces are dropped: " b ",
    // " a ", "" and " " become "b" and "a". The typed order is kept, not sorted.
    typeAndConfirm (rig, "Warm", "new note", " b , a ,, ");
    EXPECT_EQ (rig.status(), "Renamed to Warm");
    const auto record = readBack (warm);
    EXPECT_EQ (record.note, "new note");
    EXPECT_EQ (record.tags, juce::StringArray ("b", "a"));
    // The path did not change, so it must not be treated as one that has gone away.
    EXPECT_FALSE (rig.browser.isDirtyPath (warm));

    // A typed mode suffix is dropped: a record read from a file has no mode.
    openRename (rig, warm);
    // The three escaped bytes are a long dash in UTF-8. "Cool", dash, "SIDE" is cut to "Cool"
    // before it is used for the file name and for the stored name entry, so both are checked
    // below.
    typeAndConfirm (rig, juce::String::fromUTF8 ("Cool \xe2\x80\x94 SIDE"), "new note", "a");
    EXPECT_EQ (rig.status(), "Renamed to Cool");
    const auto cool = bank.file ("Lib/Cool.K4748Preset");
    EXPECT_TRUE (cool.existsAsFile());
    EXPECT_EQ (storedName (cool), "Cool");
    // The selection has to follow the file to its new row, as the list is ordered afresh under the
    // new name.
    EXPECT_EQ (rig.browser.presets[rig.browser.presetList.getSelectedRow()], cool);
}

TEST (BrowserRename, TheLoadedPresetFollowsItsRename)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset");
    rig.load (warm);
    rig.star (warm);
    juce::StringArray shown;
    // Collects each name announced, so the later comparison checks that there was exactly one
    // announcement as well as what it said.
    rig.browser.onPresetNameChanged = [&] (const juce::String& name) { shown.add (name); };
    // Makes the later "no go-back point" check meaningful: there has to be one before the rename
    // for its removal to be seen.
    ASSERT_TRUE (rig.processor.hasGoBackPoint());

    openRename (rig, warm);
    typeAndConfirm (rig, "Hot");

    const auto hot = bank.file ("Lib/Hot.K4748Preset");
    EXPECT_EQ (rig.status(), "Renamed to Hot");
    EXPECT_EQ (rig.processor.getCurrentPresetPath(), hot.getFullPathName());
    EXPECT_EQ (rig.processor.getCurrentPresetName(), "Hot");
    // The remembered time must be that of the file now on disk. A stale time would make the
    // renamed preset look as if it had been changed from outside.
    EXPECT_EQ (rig.processor.getCurrentPresetTime(), bankindex::fileTimeMs (hot));
    EXPECT_FALSE (rig.processor.hasGoBackPoint());
    // Both A/B slots refer to the loaded preset, so both need the new path, name and time, not
    // just the current one.
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ (rig.processor.abSlots.getPresetRef (slot).path, hot.getFullPathName());
        EXPECT_EQ (rig.processor.abSlots.getPresetRef (slot).name, "Hot");
        EXPECT_EQ (rig.processor.abSlots.getPresetRef (slot).time, bankindex::fileTimeMs (hot));
    }
    EXPECT_EQ (rig.browser.loadedName, "Hot");
    EXPECT_EQ (shown, juce::StringArray ("Hot"));
    // Favourites are stored as paths relative to the bank, with forward slashes, so the entry
    // changes from Lib/Warm to Lib/Hot with the extension kept.
    EXPECT_EQ (k4748p::loadFavourites(), juce::StringArray ("Lib/Hot.K4748Preset"));
}

TEST (BrowserRename, AnotherPresetWithTheShownNameRenamesItOnlyWithNothingLoaded)
{
    // Two presets share the name "Same" in different folders, and the one that is renamed is not
    // the one that was loaded. Only the path can tell them apart.
    for (const bool somethingLoaded : {true, false})
    {
        FILEOPS_RIG (bank, rig);
        const auto a = bank.preset ("A/Same.K4748Preset");
        const auto b = bank.preset ("B/Same.K4748Preset");
        rig.load (a);
        // Clearing the processor's preset leaves the name on display, as the assertion below
        // confirms. With no path to compare, the displayed name alone decides, so it changes to
        // "Other"; with A/Same loaded it stays "Same".
        if (! somethingLoaded)
            rig.processor.clearCurrentPreset();
        ASSERT_EQ (rig.browser.loadedName, "Same");

        openRename (rig, b);
        typeAndConfirm (rig, "Other");
        EXPECT_EQ (rig.status(), "Renamed to Other");
        EXPECT_EQ (rig.browser.loadedName, somethingLoaded ? "Same" : "Other") << somethingLoaded;
    }
}

TEST (BrowserRename, FailuresAfterTheMoveAreAppendedToTheSuccessLine)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset", "old");
    rig.star (warm);

    // Static because the injector lambda captures nothing and could not reach an ordinary local.
    // Changing this string redirects the fault without installing the injector again.
    static juce::String failUnder;
    // A non-zero return makes the operation fail with that errno value, and 0 lets it run. Only
    // exclusive creation under failUnder fails; moving a file is a different operation and still
    // works, which is what separates the rename from the writes after it.
    platform::setFileFaultInjector (
        [] (platform::FileOperation op, const char* path) noexcept -> int
        { return op == platform::FileOperation::createExclusive && juce::String (path).startsWith (failUnder) ? EACCES : 0; });

    // The contents rewrite fails (no temporary file in the bank); the rename stands.
    failUnder = bank.root.getFullPathName();
    openRename (rig, warm);
    typeAndConfirm (rig, "Hot", "new");
    EXPECT_EQ (rig.status(),
               "Renamed to Hot, but could not update the file's contents - its description and tags are still the old ones.");
    // The file has its new name but the old note, so a failed rewrite must leave the earlier
    // contents readable.
    EXPECT_EQ (readBack (bank.file ("Lib/Hot.K4748Preset")).note, "old");

    // The favourites cannot be saved: the star stays behind.
    failUnder = fileopstest::privateHome().getChildFile (".config").getFullPathName();
    // The fault now covers the settings folder and no longer the bank, so this time the new note
    // is written and only the favourites list fails.
    openRename (rig, bank.file ("Lib/Hot.K4748Preset"));
    typeAndConfirm (rig, "Cold", "new");
    // The injector is global state. It is removed before the final checks so that it cannot affect
    // tests that run later.
    platform::setFileFaultInjector (nullptr);
    EXPECT_EQ (rig.status(), "Renamed to Cold Its star DID NOT FOLLOW: the favorites list could not be saved.");
    EXPECT_TRUE (bank.file ("Lib/Cold.K4748Preset").existsAsFile());
    EXPECT_EQ (readBack (bank.file ("Lib/Cold.K4748Preset")).note, "new");
}

//==============================================================================
namespace
{
void openFolderRename (fileopstest::Rig& rig, const juce::String& relative)
{
    // Rereads first, because an earlier pass or a direct change on disk may have left the folder
    // list out of date.
    rig.browser.rereadBank();
    const int index = rig.folderIndex (relative);
    // Index 0 is the bank root, which cannot be renamed, so a usable folder has an index of at
    // least 1.
    ASSERT_GT (index, 0);
    rig.browser.showFolder (index);
    // Rows in the category list are offset by 2 from folder indices: the folder with index 1 is in
    // row 3.
    rig.browser.categoryList.selectRow (index + 2);
    rig.browser.folderClickedLast = true;
    // A selected preset row wins over the folder, so it has to be cleared or RENAME would open for
    // the preset.
    rig.browser.presetList.deselectAllRows();
    rig.browser.onRenameClicked();
    ASSERT_TRUE (rig.browser.savePanel.isVisible());
    ASSERT_EQ (rig.browser.savePanel.nameLabel.getText(), "RENAME FOLDER");
}

// Goes straight to confirmFolderName instead of the OK button, so the test can see whether the
// confirm was accepted.
bool confirmFolder (fileopstest::Rig& rig, const juce::String& name)
{
    rig.browser.savePanel.nameEditor.setText (name, juce::dontSendNotification);
    return rig.browser.confirmFolderName (rig.browser.savePanel.nameEditor.getText());
}
} // namespace

TEST (BrowserRenameFolder, RefusalsAndTheIdenticalName)
{
    FILEOPS_RIG (bank, rig);
    bank.preset ("Lib/In.K4748Preset");
    bank.preset ("Other/x.K4748Preset");
    // A plain file blocks the name just as a folder does, even though it is no preset and has no
    // extension.
    bank.plain ("Blocker", "a file");

    openFolderRename (rig, "Lib");
    EXPECT_EQ (rig.browser.savePanel.hintText, "Rename the folder. The presets inside keep their own names untouched.");
    struct Case
    {
        juce::String name, status;
    };
    const Case cases[] = {
        {"Other", "\"Other\" already exists."},
        {"Blocker", "\"Blocker\" already exists."},
        {"", "The name is empty."},
        {"a:b", "Names cannot contain  / \\ : * ? \" < > |"},
    };
    for (const auto& c : cases)
    {
        const auto before = rig.snapshot();
        EXPECT_FALSE (confirmFolder (rig, c.name));
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_TRUE (rig.browser.savePanel.isVisible());
        EXPECT_EQ (rig.snapshot(), before);
    }

    // The same name closes the panel and says nothing.
    rig.browser.statusText.clear();
    // Clears the last refusal's text and its expiry, so that an empty status afterwards shows the
    // confirm wrote nothing.
    rig.browser.statusExpiry = 0;
    const auto before = rig.snapshot();
    // An unchanged name counts as accepted, not refused: the result is true and the panel closes
    // while the bank stays as it was.
    EXPECT_TRUE (confirmFolder (rig, "Lib"));
    EXPECT_FALSE (rig.browser.savePanel.isVisible());
    EXPECT_FALSE (rig.browser.newFolderPending);
    EXPECT_EQ (rig.status(), "");
    EXPECT_EQ (rig.snapshot(), before);

    // The folder vanished while the panel was open.
    openFolderRename (rig, "Lib");
    // Deleted after the panel opened, so the confirm has to look at the disk again instead of
    // relying on the folder list.
    bank.file ("Lib").deleteRecursively();
    EXPECT_FALSE (confirmFolder (rig, "New"));
    EXPECT_EQ (rig.status(), "\"Lib\" is no longer in the bank. Nothing was renamed.");
    EXPECT_FALSE (bank.file ("New").exists());
}

TEST (BrowserRenameFolder, TheLoadedPresetStarsAndSelectionFollowEvenForACaseChange)
{
    FILEOPS_RIG (bank, rig);
    const auto deep = bank.preset ("Lib/Sub/Deep.K4748Preset");
    const auto top = bank.preset ("Lib/Top.K4748Preset");
    rig.load (deep);
    rig.star (deep);
    rig.star (top);
    // Moving a folder does not rewrite the files in it, so this time must still hold after both
    // renames.
    const auto timeAtLoad = rig.processor.getCurrentPresetTime();

    // The passes build on each other: Lib becomes LIB, a change of case only, and then LIB becomes
    // Library. The second pass therefore starts from the name the first one produced.
    for (const juce::String newName : {"LIB", "Library"})
    {
        const auto oldName = newName == "LIB" ? juce::String ("Lib") : juce::String ("LIB");
        openFolderRename (rig, oldName);
        // Comes after opening the panel, because the opening helper clears the preset selection
        // that this test wants to see carried over.
        rig.browser.selectPresetRow (bank.file (oldName + "/Top.K4748Preset"));
        EXPECT_TRUE (confirmFolder (rig, newName));
        EXPECT_EQ (rig.status(), "Folder renamed to \"" + newName + "\".");
        EXPECT_FALSE (bank.file (oldName).exists());
        EXPECT_TRUE (bank.file (newName + "/Sub/Deep.K4748Preset").existsAsFile());
        EXPECT_EQ (rig.processor.getCurrentPresetPath(), bank.file (newName + "/Sub/Deep.K4748Preset").getFullPathName());
        EXPECT_EQ (rig.processor.getCurrentPresetTime(), timeAtLoad);
        EXPECT_EQ (rig.processor.abSlots.getPresetRef (0).path, bank.file (newName + "/Sub/Deep.K4748Preset").getFullPathName());
        auto stars = k4748p::loadFavourites();
        // Sorted before comparing so that the stored order of the favourites does not matter; Sub
        // comes before Top.
        stars.sort (true);
        EXPECT_EQ (stars, juce::StringArray (newName + "/Sub/Deep.K4748Preset", newName + "/Top.K4748Preset"));
        EXPECT_EQ (rig.browser.folders[rig.browser.selectedFolder], bank.file (newName));
        EXPECT_EQ (rig.browser.presets[rig.browser.presetList.getSelectedRow()], bank.file (newName + "/Top.K4748Preset"));
    }
}

TEST (BrowserNewFolder, HintsRefusalsAndCreation)
{
    FILEOPS_RIG (bank, rig);
    bank.preset ("A/B/x.K4748Preset");
    bank.plain ("A/B/Blocker", "file");
    bank.file ("A/B/Existing").createDirectory();
    rig.browser.rereadBank();
    auto& b = rig.browser;

    // The favourites view has no folder behind it, so there is no parent for a new folder and the
    // panel must stay closed.
    b.showFavourites();
    b.openNewFolder();
    EXPECT_EQ (rig.status(), "Pick a folder on the left first; Favorites is a view, not a place a folder can go inside.");
    EXPECT_FALSE (b.savePanel.isVisible());

    b.showFolder (0);
    b.openNewFolder();
    EXPECT_EQ (b.savePanel.hintText,
               "The new folder goes inside the top of the bank. Right-click a folder to create one inside that folder instead.");
    EXPECT_EQ (b.savePanel.nameLabel.getText(), "FOLDER NAME");
    // The panel is shared with preset renaming, and a folder has no description, so that field has
    // to be hidden.
    EXPECT_FALSE (b.savePanel.descriptionEditor.isVisible());
    EXPECT_TRUE (b.confirmFolderName ("Fresh"));
    EXPECT_EQ (rig.status(), "Folder \"Fresh\" ready; Save will put presets in it.");
    EXPECT_TRUE (bank.file ("Fresh").isDirectory());
    EXPECT_EQ (b.folders[b.selectedFolder], bank.file ("Fresh"));

    // Opens the panel for a nested folder. Its path A/B appears in the hint with a spaced middle
    // dot in place of the slash.
    b.showFolder (rig.folderIndex ("A/B"));
    b.openNewFolder();
    EXPECT_EQ (
        b.savePanel.hintText,
        juce::String::fromUTF8 ("The new folder goes inside \"A \xc2\xb7 B\". Right-click a folder to create one inside that "
                                "folder instead."));
    struct Case
    {
        juce::String name, status;
    };
    // A folder and a file that hold the name get different messages, and both leave the panel open
    // for another try.
    const Case cases[] = {
        {"Existing", "Folder \"Existing\" already exists."},
        {"Blocker", "A file named \"Blocker\" is in the way. Pick another name."},
        {".hidden", "A leading dot makes a hidden file the browser cannot show."},
    };
    for (const auto& c : cases)
    {
        const auto before = rig.snapshot();
        EXPECT_FALSE (b.confirmFolderName (c.name));
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_TRUE (b.savePanel.isVisible());
        EXPECT_EQ (rig.snapshot(), before);
    }

    // The parent goes away while the panel is open. The confirm must refuse, not bring A/B back in
    // order to hold "Late".
    bank.file ("A/B").deleteRecursively();
    EXPECT_FALSE (b.confirmFolderName ("Late"));
    EXPECT_EQ (rig.status(), "\"B\" is no longer in the bank. Nothing was created.");
    EXPECT_FALSE (bank.file ("A/B/Late").exists());
}

TEST (BrowserRename, TheDetailLineOpensRenameOnlyWhenItShowsTheSelection)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Lib/Warm.K4748Preset");
    auto& b = rig.browser;
    const auto line = b.detailBoxBounds();
    ASSERT_FALSE (line.isEmpty());
    const auto inside = line.getCentre();
    const auto mouseAt = [&] (juce::Point<int> p) { return testsupport::mouseEventFor (b, p.toFloat()); };

    // Nothing selected: the arrow, and a click does nothing.
    b.showFolder (rig.folderIndex ("Lib"));
    b.mouseMove (mouseAt (inside));
    EXPECT_EQ (b.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    b.mouseUp (mouseAt (inside));
    EXPECT_FALSE (b.savePanel.isVisible());

    rig.selectPreset (warm);
    // A status or a hover text would cover the selection's detail, so both are cleared before
    // checking that the line can be clicked.
    b.statusText.clear();
    b.statusExpiry = 0;
    b.hoverDetail.clear();
    EXPECT_TRUE (b.isOverClickableDetail (inside));
    // One pixel left of the box is outside. A JUCE rectangle does not include its bottom
    // coordinate, so y equal to getBottom() is outside too.
    EXPECT_FALSE (b.isOverClickableDetail ({line.getX() - 1, inside.y}));
    EXPECT_FALSE (b.isOverClickableDetail ({inside.x, line.getBottom()}));
    b.mouseMove (mouseAt (inside));
    EXPECT_EQ (b.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // A status showing, or a hover detail, takes the line away.
    b.setStatus ("something");
    EXPECT_FALSE (b.isOverClickableDetail (inside));
    // Expiry alone ends the status; its text is still "something". The next refusal is therefore
    // due to the hover detail.
    b.statusExpiry = 0;
    b.hoverDetail = "hovered";
    EXPECT_FALSE (b.isOverClickableDetail (inside));
    b.hoverDetail.clear();

    // Marks a folder as clicked last, to show that a click on the detail line still means the
    // preset it describes and resets the flag.
    b.folderClickedLast = true;
    b.mouseUp (mouseAt (inside));
    EXPECT_TRUE (b.savePanel.isVisible());
    EXPECT_TRUE (b.renamePending);
    EXPECT_EQ (b.savePanel.nameEditor.getText(), "Warm");
    EXPECT_FALSE (b.folderClickedLast);
    EXPECT_FALSE (b.isOverClickableDetail (inside)); // the panel is open
}
