// The hover line over preset rows and controls, and the SavePanel's field help.
#include "BrowserTestSupport.h"

#include "editor/HelpTexts.h"

using namespace browsertest;

namespace
{
// The separator between the parts of a hover line: a middle dot with two spaces on each side. It
// is written as UTF-8 bytes and wrapped in CharPointer_UTF8, because a plain char string given to
// juce::String is expected to be ASCII.
const juce::String dot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

/** Help lines switched off for one scope. */
struct HelpLinesOff
{
    // Replaces the source that says whether help lines are on with one that says no.
    HelpLinesOff()
    {
        tooltipEnabledSource() = [] { return false; };
    }
    // Sets the source to null and does not put an earlier one back, so these scopes should not be
    // nested. Being a destructor, it also runs when an ASSERT leaves the test early.
    ~HelpLinesOff() { tooltipEnabledSource() = nullptr; }
};

// The hover functions take points in the browser's coordinates, so the control's area is converted
// before its centre is taken.
juce::Point<int> centreOf (NVBankBrowser& b, juce::Component& c)
{
    return b.getLocalArea (&c, c.getLocalBounds()).getCentre();
}

// The row's position is asked for relative to the list, which allows for scrolling, and is then
// converted to the browser's coordinates.
juce::Point<int> rowPoint (NVBankBrowser& b, int row)
{
    return b.getLocalPoint (&b.presetList, b.presetList.getRowPosition (row, true).getCentre());
}
} // namespace

TEST (BrowserListTexts, HoverLineOverPresetRows)
{
    BROWSER_TEST_BANK (bank);
    const auto tagged = bank.preset ("tagged.K4748Preset", {}, {"warm", "wide"});
    const auto noted = bank.preset ("noted.K4748Preset", "Open top.");
    // Its content is not a preset, so the browser has to list a file it cannot read.
    bank.plain ("broken.K4748Preset", "no");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    // Whole seconds, which a file's time can be set back to exactly.
    touch (noted, -10);
    b.rereadBank();
    b.showFolder (0);
    // The unreadable file is counted too: it keeps its row and says what is wrong when hovered.
    ASSERT_EQ (b.presets.size(), 3);
    // Finds the row by file, so the sort order does not matter, and returns the line the browser
    // would show there.
    auto hoverOver = [&] (const juce::String& name)
    {
        b.showHoverDetailAt (rowPoint (b, b.presets.indexOf (bank.file (name + ".K4748Preset"))));
        return b.hoverDetail;
    };

    // The parts are name, tags, description. A preset with tags but no description says so in
    // brackets; one without tags goes straight from the name to the description.
    EXPECT_EQ (hoverOver ("tagged"), "tagged" + dot + "warm, wide  (no description)");
    EXPECT_EQ (hoverOver ("noted"), "noted" + dot + "Open top.");
    EXPECT_EQ (hoverOver ("broken"), "broken  (unreadable preset)");
    b.showDetailFor (b.presets.indexOf (tagged));
    // The line for a selected preset leaves out the name. With tags and no description it ends in
    // the separator.
    EXPECT_EQ (b.selectionDetail, "warm, wide" + dot);

    // With help lines off a preset's line still shows.
    {
        HelpLinesOff off;
        EXPECT_EQ (hoverOver ("noted"), "noted" + dot + "Open top.");
    }

    // A file read once is not read again while its time stays: a rewrite kept at the old time
    // still shows the old text; a new time shows the new one.
    const auto time = noted.getLastModificationTime();
    bank.preset ("noted.K4748Preset", "Closed top.");
    // Putting the old time back hides the rewrite: the remembered text belongs to that time, so
    // the next hover still shows "Open top.".
    ASSERT_TRUE (noted.setLastModificationTime (time));
    EXPECT_EQ (hoverOver ("noted"), "noted" + dot + "Open top.");
    touch (noted, 5);
    EXPECT_EQ (hoverOver ("noted"), "noted" + dot + "Closed top.");

    // An index entry of the same time answers without the file.
    auto index = std::make_shared<BankIndex>();
    BankIndex::Entry entry;
    entry.path = noted.getFullPathName();
    // The entry counts only while this equals the file's own time, so it is taken from the file
    // itself.
    entry.lastWriteMs = bankindex::fileTimeMs (noted);
    entry.note = "From the index.";
    entry.tags = {"idx"};
    entry.wasRead = entry.readable = true;
    index->entries.push_back (entry);
    // Maps the path to the entry's position in entries, which is 0 for the single one here.
    index->pathToIndex[entry.path] = 0;
    // The browser shares this index with the test, so the changes made to the entry below take
    // effect without setting it again.
    b.bankIndex = index;
    // The file holds neither this tag nor this note, so the line can only have come from the
    // entry.
    EXPECT_EQ (hoverOver ("noted"), "noted" + dot + "idx" + dot + "From the index.");
    index->entries[0].readable = false;
    EXPECT_EQ (hoverOver ("noted"), "noted  (unreadable preset)");
    index->entries[0].lastWriteMs += 1000;
    // One second added to the entry's time makes it differ from the file's. The line then comes
    // from the file, although the entry still says unreadable.
    EXPECT_EQ (hoverOver ("noted"), "noted" + dot + "Closed top.") << "a stale entry is not trusted";
}

TEST (BrowserListTexts, ControlHelpWordForWord)
{
    BROWSER_TEST_BANK (bank);
    bank.preset ("one.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.rereadBank();
    b.showFolder (0);
    // Ten pixels above the bottom of the list, well below its single row. The pointer is over the
    // list but over no preset, so the list's own help is shown.
    const auto belowRows = b.getLocalPoint (&b.presetList, juce::Point<int> (40, b.presetList.getHeight() - 10));

    // A null control stands for the point below the rows.
    struct Case
    {
        juce::Component* control;
        int listMode;
        bool folderLast;
        const char* text;
    };
    // The three null entries differ only in listMode: favorites are 1, search results 2 and a
    // folder 0. RENAME and DELETE appear twice because their text depends on whether a folder or a
    // preset was clicked last.
    const std::vector<Case> cases{
        {&b.categoryList,
         0,
         false,
         "Click a folder to show its presets. Drag a preset onto a folder to move it. Right-click to add, rename, or delete."},
        {nullptr, 1, false, "Starred presets from across the bank. Click a preset's star to unstar it."},
        {nullptr, 2, false, "Presets matching every word you typed. Click to load; double-click to load and close."},
        {nullptr,
         0,
         false,
         "Click to load; double-click to load and close. Click the star to add a favorite. Right-click for more."},
        {&b.newFolderButton, 0, false, "Creates a folder inside the selected folder."},
        {&b.saveButton,
         0,
         false,
         "Overwrites the preset you loaded, in its own folder, keeping its name and description. Nothing loaded? Use SAVE AS."},
        {&b.saveAsButton, 0, false, "Names a new preset."},
        {&b.renameButton,
         0,
         true,
         "Renames the FOLDER highlighted on the left, because that is what you clicked last. The presets inside keep their own "
         "names untouched."},
        {&b.renameButton,
         0,
         false,
         "Renames the selected preset and re-edits its description. Click a folder on the left first if you mean to rename the "
         "folder."},
        {&b.deleteButton, 0, true, "Moves the selected folder and everything in it to the Trash."},
        {&b.deleteButton, 0, false, "Moves the selected preset to the Trash."},
        {&b.closeButton, 0, false, "Closes the browser. Nothing is saved or discarded by closing."},
        {&b.searchBox, 0, false, "Search names, folders, descriptions, and tags. Start a word with # to search tags only."},
        {&b.tagsButton, 0, false, "Add or remove tags for this preset. Choose New tag... to create one."},
        {&b.starButton,
         0,
         false,
         "While lit, search results are restricted to favorites. It stacks with the search box; nothing else does."}};
    for (const auto& c : cases)
    {
        // The mode and the flag are set directly, so each text is checked without first clicking
        // through the browser to reach that state.
        b.listMode = c.listMode;
        b.folderClickedLast = c.folderLast;
        const auto at = c.control != nullptr ? centreOf (b, *c.control) : belowRows;
        b.showHoverDetailAt (at);
        EXPECT_EQ (b.hoverDetail, juce::String (juce::CharPointer_UTF8 (c.text))) << c.text;
    }
    b.listMode = 0;

    // Over the frame itself, or a hidden control, nothing.
    b.showHoverDetailAt ({2, 2});
    EXPECT_EQ (b.hoverDetail, "");
    // A hidden button keeps its bounds, so the same point is hovered as before and the missing
    // text can only come from its being hidden.
    b.closeButton.setVisible (false);
    b.showHoverDetailAt (centreOf (b, b.closeButton));
    EXPECT_EQ (b.hoverDetail, "");
    b.closeButton.setVisible (true);

    // Stays in force to the end of the test. Controls and the list's own help fall silent, unlike
    // the line for a preset row.
    HelpLinesOff off;
    b.showHoverDetailAt (centreOf (b, b.saveButton));
    EXPECT_EQ (b.hoverDetail, "") << "with help lines off a button says nothing";
    b.showHoverDetailAt (belowRows);
    EXPECT_EQ (b.hoverDetail, "");
}

TEST (BrowserListTexts, SavePanelFieldHelpByModeAndTheStatusCopyUntilItExpires)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    // Holds the time still, so the status line expires when the test advances the clock and not
    // while it runs.
    HeldClock clock;
    auto& sp = b.savePanel;
    b.setVisible (true);
    sp.setVisible (true);
    // The fields are placed by hand and do not overlap, so each centre taken below falls on one
    // field only. The bounds have to be set before those centres are worked out.
    sp.nameEditor.setBounds (10, 10, 200, 24);
    sp.descriptionEditor.setBounds (10, 50, 200, 60);
    sp.tagsEditor.setBounds (10, 120, 200, 24);
    const auto name = centreOf (b, sp.nameEditor), description = centreOf (b, sp.descriptionEditor),
               tags = centreOf (b, sp.tagsEditor);

    // The browser keeps no single mode value for the panel. The mode follows from these flags and
    // from whether the name can be edited.
    struct Case
    {
        const char* mode;
        bool newFolder, renameFolder, editDescription, rename, readOnly;
        const char* nameHelp;
    };
    // SAVE differs from SAVE AS only in the read-only name. RENAME FOLDER also has newFolder set,
    // so the folder path has to be considered before that flag, or the help would speak of
    // creating a folder.
    for (const auto& c :
         {Case{"SAVE AS", false, false, false, false, false, "The name of the new preset. It is also its file name."},
          Case{"SAVE", false, false, false, false, true, "SAVE writes over the loaded preset. Use SAVE AS for a new name."},
          Case{"NEW FOLDER",
               true,
               false,
               false,
               false,
               false,
               "The folder is created inside whichever folder is selected on the left."},
          Case{"RENAME FOLDER",
               true,
               true,
               false,
               false,
               false,
               "The new name of this folder. Its presets and stars move with it."},
          Case{"description",
               false,
               false,
               true,
               false,
               true,
               "Edit the description and tags here. Use Rename to change the name."},
          Case{"RENAME", false, false, false, true, false, "The new name of this preset. It is also its file name."}})
    {
        // Every flag is written in every round, so nothing is left over from the case before.
        b.newFolderPending = c.newFolder;
        b.renameFolderPath = c.renameFolder ? bank.file ("A").getFullPathName() : juce::String();
        b.editDescriptionPending = c.editDescription;
        b.renamePending = c.rename;
        sp.nameEditor.setReadOnly (c.readOnly);
        b.updatePanelHelpAt (name);
        EXPECT_EQ (sp.getFieldHelp(), c.nameHelp) << c.mode;
        b.updatePanelHelpAt (description);
        // The help for the description and the tags is the same in all six modes; only the name's
        // changes.
        EXPECT_EQ (sp.getFieldHelp(), "Up to 200 characters, read in the browser before loading.") << c.mode;
        b.updatePanelHelpAt (tags);
        EXPECT_EQ (sp.getFieldHelp(), "Up to 12 tags, 24 characters each, comma separated. Search #warm to find them.") << c.mode;
        b.updatePanelHelpAt ({2, 2});
        EXPECT_EQ (sp.getFieldHelp(), "") << c.mode;
    }

    // A status line is copied into the panel and outlives the hover until its 4000 ms are up.
    b.setStatus ("That name is taken.");
    // Shown at once, without any pointer movement.
    EXPECT_EQ (sp.getFieldHelp(), "That name is taken.");
    clock.advance (3999);
    b.updatePanelHelpAt (tags);
    // At 3999 ms the status still wins over the help of the field under the pointer. Two more make
    // 4001, past the limit, and the same hover shows the field's help again.
    EXPECT_EQ (sp.getFieldHelp(), "That name is taken.");
    clock.advance (2);
    b.updatePanelHelpAt (tags);
    EXPECT_EQ (sp.getFieldHelp(), "Up to 12 tags, 24 characters each, comma separated. Search #warm to find them.");
    // The hover that found the status expired has also set the time back to 0.
    EXPECT_EQ (b.savePanelStatusExpiry, 0u);

    HelpLinesOff off;
    b.updatePanelHelpAt (name);
    EXPECT_EQ (sp.getFieldHelp(), "");
}
