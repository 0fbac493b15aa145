// The browser's context menus inside the real editor: the preset menu, the folder menu, the
// tag menu they open, revealing through the opener, and the one-second hold.
#include "browser/BrowserTestSupport.h"
#include "editor/EditorTestSupport.h"

#include "platform/Opener.h"
#include "store/BankKeys.h"
#include "store/BankRoot.h"
#include "store/Favourites.h"
#include "support/DesktopRig.h"
#include "support/MouseEvents.h"

#include <vector>

namespace
{
// The leading dot lets a preset's relative path be built by plain joining, so "Keys/Pad" + ext
// names Pad.K4748Preset in the folder Keys.
const juce::String ext{".K4748Preset"};

// An expected menu row, typed by hand in the tests and compared field by field with an
// InlineMenu::Item. The two flags default to false, so {1, "Load preset", true} is enough for an
// ordinary row.
struct Row
{
    int id;
    juce::String text;
    bool enabled;
    bool header = false;
    bool separator = false;
};

Row header (const juce::String& text)
{
    // Id 0 and enabled = false are part of the expectation, since expectRows compares them for
    // headers as well.
    return {0, text, false, true};
}
Row separator()
{
    return {0, {}, false, false, true};
}

// Turns the typed rows into a real menu page, so that InlineMenu::sizeFor can give the height the
// menu should have. Building it from the expected rows and not from the browser's own items keeps
// the two sides of that comparison apart.
InlineMenu::Page pageOf (const std::vector<Row>& rows)
{
    InlineMenu::Page page;
    for (const auto& r : rows)
    {
        if (r.separator)
            page.emplace_back();
        else if (r.header)
            page.emplace_back (r.text);
        else
            page.emplace_back (r.id, r.text, r.enabled, false, juce::String());
    }
    return page;
}

void expectRows (const std::vector<InlineMenu::Item>& items, const std::vector<Row>& expected)
{
    // The sizes must agree before the loop indexes both vectors by the same i. A failing ASSERT
    // leaves only this helper, so the calling test goes on with its next step.
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("row " + juce::String ((int) i) + " " + expected[i].text);
        EXPECT_EQ (items[i].separator, expected[i].separator);
        EXPECT_EQ (items[i].header, expected[i].header);
        EXPECT_EQ (items[i].text, expected[i].text);
        EXPECT_EQ (items[i].id, expected[i].id);
        EXPECT_EQ (items[i].enabled, expected[i].enabled);
        // Row has no tick or help field because the preset and folder menus are expected to have
        // neither. The tag menu ticks its rows, so its items can't be checked through this
        // function.
        EXPECT_FALSE (items[i].ticked);
        EXPECT_TRUE (items[i].help.isEmpty());
    }
}

/** The preset menu as typed out for a header and whether a row is under the click. */
std::vector<Row> presetMenu (const juce::String& title, bool hasRow, bool folderMode)
{
    // Ids 1, 3, 7, 8 and 4 follow hasRow, id 2 follows folderMode, and 6 and 5 stay enabled. For
    // the favourites without a row both flags are false, which leaves just the last two rows
    // enabled. The ids don't run in display order, so a test picks a row by id and not by
    // position.
    return {header (title),
            {1, "Load preset", hasRow},
            separator(),
            {2, "Save here...", folderMode},
            {3, "Rename...", hasRow},
            {7, "Edit description and tags...", hasRow},
            {8, "Tags", hasRow},
            {4, "Delete", hasRow},
            separator(),
            {6, "Save these settings as the startup default", true},
            {5, "Show in Explorer", true}};
}

// The whole argument list expected for one reveal: the program and the folder's full path as a
// single second element.
juce::StringArray opened (const juce::File& folder)
{
    return {"xdg-open", folder.getFullPathName()};
}

/** A sandboxed home, the real editor over a real processor, its browser open, and the opener
    replaced by a recorder. */
struct MenuRig
{
    // Declared first, so it is built before the constructor body asks for the bank root, and it is
    // destroyed after the other members.
    editortest::EditorFixture f;
    std::vector<juce::StringArray> launches;
    juce::File root;
    // Both pointers are null until open() or the test itself sets them, and the helpers below use
    // them unchecked. They point into the editor that f owns.
    PluginEditor* editor = nullptr;
    NVBankBrowser* b = nullptr;
    InlineMenu::Page shown; // the rows of the last menu a test opened

    MenuRig()
    {
        // The recorder captures this, so the rig must stay where it was built while the override
        // is installed. Each launch is appended, which is why tests clear the list just before the
        // step they measure.
        platform::setLauncherOverride (
            [this] (const juce::StringArray& argv)
            {
                launches.push_back (argv);
                return juce::String();
            });
        root = k4748p::getBankRoot();
    }

    ~MenuRig()
    {
        // The editor goes first, while the recorder is still installed, so nothing it does on the
        // way out can reach the real launcher. The override is then removed before launches is
        // destroyed, since the lambda refers to it.
        f.editor.reset();
        platform::setLauncherOverride ({});
    }

    // Writes a preset straight to disk, creating its folders and taking the record's name from the
    // file name. An open browser isn't told, so after open() a test has to call rereadBank()
    // before the new file has a row. Calling it again for the same path writes the file anew.
    juce::File preset (const juce::String& relative, const juce::String& note = {}, const juce::StringArray& tags = {}) const
    {
        const auto file = root.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        k4748p::ValueRecord record;
        record.name = file.getFileNameWithoutExtension();
        record.note = note;
        record.tags = tags;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE (k4748p::writePresetFile (file, record, nullptr, false)) << file.getFullPathName();
        return file;
    }

    // Needed before the helpers that use b or editor. The status line is cleared last, so text
    // found there later comes from the step under test.
    void open (int width = PluginEditor::designWidth)
    {
        editor = &f.open();
        // The height follows the width in the design's proportions, so the editor is scaled and
        // not stretched.
        if (editor->getWidth() != width)
            editor->setSize (width,
                             juce::roundToInt (width * (double) PluginEditor::fullDesignHeight / PluginEditor::designWidth));
        b = editor->getBankBrowser();
        b->setOpen (true);
        b->statusText.clear();
    }

    InlineMenu& menu() const { return editor->getInlineMenu(); }

    // Shows a folder and selects its row in the category list. Rows 0 and 1 there are Favorites
    // and Search, so folder index n sits on row n + 2, and the bank root, index 0, on row 2.
    void showFolder (const juce::File& folder)
    {
        const int index = b->folderIndexOf (folder);
        ASSERT_GE (index, 0) << folder.getFullPathName();
        b->showFolder (index);
        b->categoryList.selectRow (index + 2);
    }

    void search (const juce::String& text)
    {
        // The search works on the index, so one pass is run first if there is none yet. The text
        // is then set without a notification and runSearch() called directly, which makes the
        // search happen here at once and not through the box's listener.
        if (b->bankIndex == nullptr)
            browsertest::runPass (*b);
        b->searchBox.setText (text, juce::dontSendNotification);
        b->runSearch();
    }

    // Static, so the tests that can't build a MenuRig can still make a right click.
    static juce::MouseEvent right (juce::Component& c, juce::Point<int> p)
    {
        return testsupport::mouseEventFor (c, p.toFloat(), juce::ModifierKeys::rightButtonModifier);
    }

    // Gives -1 when the file isn't in the list now shown. The row is looked up on each call, so a
    // number kept from before a reread may name another file.
    int rowOf (const juce::File& file) const { return b->presets.indexOf (file); }

    void rightClickPreset (int row)
    {
        // The rows are built by a separate call just before the click, because choose() needs
        // their heights to find where to click. The click itself goes straight to the list's
        // handler, without a window peer.
        shown = b->buildPresetMenuItems (row);
        const auto at = b->presetList.getRowPosition (row, true).getCentre();
        b->listBoxItemClicked (row, right (b->presetList, at));
    }

    void rightClickPresetBackground()
    {
        shown = b->buildPresetMenuItems (-1);
        // The background handler is called directly, as the list would on a click below its rows.
        // The position only decides where the menu opens.
        b->backgroundClicked (right (b->presetList, {10, b->presetList.getHeight() - 4}));
    }

    void rightClickCategory (int row)
    {
        // A negative row stands for the empty area under the folders. Both kinds of click go to
        // catModel, the category list's own model, and not to the browser as the preset clicks do.
        shown = b->buildFolderMenuItems (row);
        if (row < 0)
            b->catModel.backgroundClicked (right (b->categoryList, {10, b->categoryList.getHeight() - 4}));
        else
            b->catModel.listBoxItemClicked (row, right (b->categoryList, b->categoryList.getRowPosition (row, true).getCentre()));
    }

    /** Clicks the row with that id in the open menu, as the pointer would. */
    void choose (int id)
    {
        // Finds the row by adding up the heights of the items in shown, starting below the top
        // padding, and clicks its vertical middle. That is right only while shown holds the rows
        // of the menu now open: after id 8 has opened the tag menu, a test must refill shown
        // before choosing again.
        ASSERT_TRUE (menu().isVisible());
        int y = InlineMenu::topPadding;
        for (const auto& item : shown)
        {
            // Headers and separators are passed over by kind, but their heights still count. A
            // disabled row is not passed over, so choosing its id sends the click to it all the
            // same.
            if (! item.separator && ! item.header && item.id == id)
            {
                const juce::Point<float> at (30.0f, (float) y + (float) InlineMenu::heightOf (item) / 2.0f);
                menu().mouseMove (testsupport::mouseEventFor (menu(), at));
                menu().mouseUp (testsupport::mouseEventFor (menu(), at));
                return;
            }
            y += InlineMenu::heightOf (item);
        }
        // Reached only when no row matched, since a match returns from inside the loop.
        FAIL() << "no row with id " << id;
    }

    // Saving, renaming, editing the description and both folder name operations use the save
    // panel, while the delete questions use the warning panel. Neither being visible therefore
    // shows that no such operation started.
    bool anyPanel() const { return b->savePanel.isVisible() || b->warningPanel.isVisible(); }
    void closePanels() const
    {
        b->resetSavePanel();
        b->statusText.clear();
    }
};
} // namespace

//==============================================================================
TEST (BrowserMenus, PresetMenuRowsOverTheListModesWithAndWithoutARow)
{
    MenuRig r;
    // The star is set before the editor opens, so Pad is already in the favourites list when the
    // cases show it. Organ has no star and doesn't match the search for "pad".
    const auto pad = r.preset ("Keys/Pad" + ext, "soft", {"warm"});
    r.preset ("Keys/Organ" + ext);
    juce::String error;
    ASSERT_TRUE (k4748p::toggleFavourite (pad, error)) << error;
    r.open();
    const auto keys = pad.getParentDirectory();

    struct Case
    {
        const char* name;
        std::function<void()> show;
        bool withRow;
        juce::String title;
        bool folderMode;
        juce::File revealed; // what "Show in Explorer" opens
    };
    // With a row, the title is the preset's name and the reveal goes to its folder, whichever view
    // lists it. Without one, the title is the view's name, and the reveal goes to the shown
    // folder, or to the bank root for Favorites and Search. The root itself is titled "Presets".
    // "Save here..." is enabled only where a folder is shown.
    const std::vector<Case> cases{
        {"folder, row", [&] { r.showFolder (keys); }, true, "Pad", true, keys},
        {"folder, no row", [&] { r.showFolder (keys); }, false, "Keys", true, keys},
        {"root folder, no row", [&] { r.showFolder (r.root); }, false, "Presets", true, r.root},
        {"favourites, row", [&] { r.b->showFavourites(); }, true, "Pad", false, keys},
        {"favourites, no row", [&] { r.b->showFavourites(); }, false, "Favorites", false, r.root},
        {"search, row", [&] { r.search ("pad"); }, true, "Pad", false, keys},
        {"empty search", [&] { r.search ("nothing-matches-this"); }, false, "Search", false, r.root},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one editor, so each sets its own view before clicking and ends with the
        // menu closed by its choice.
        c.show();
        if (c.withRow)
        {
            ASSERT_GE (r.rowOf (pad), 0);
            r.rightClickPreset (r.rowOf (pad));
            EXPECT_EQ (r.b->presetList.getSelectedRow (0), r.rowOf (pad)) << "the right click selects its row";
        }
        else
        {
            // An earlier case may have left Pad selected. Clearing the selection makes sure the
            // menu is really opened without a row.
            r.b->presetList.deselectAllRows();
            r.rightClickPresetBackground();
        }
        const auto expected = presetMenu (c.title, c.withRow, c.folderMode);
        expectRows (r.shown, expected);
        ASSERT_TRUE (r.menu().isVisible());
        // r.shown came from a separate call to the builder, so it says nothing about the menu on
        // screen. Comparing the visible menu's height with that of the expected page ties the two
        // together.
        EXPECT_EQ (r.menu().getHeight(), InlineMenu::sizeFor (pageOf (expected), PluginEditor::designWidth).y)
            << "the editor shows these rows";

        // Revealing never opens the file itself: its folder, or the menu's folder.
        r.launches.clear();
        r.choose (5);
        ASSERT_EQ (r.launches.size(), 1u);
        EXPECT_EQ (r.launches[0], opened (c.revealed));
        EXPECT_FALSE (r.menu().isVisible());
    }
}

TEST (BrowserMenus, EachPresetMenuIdRunsItsOperationOnTheRowsFile)
{
    MenuRig r;
    const auto pad = r.preset ("Keys/Pad" + ext, "soft", {"warm"});
    const auto organ = r.preset ("Keys/Organ" + ext);
    r.open();
    const auto keys = pad.getParentDirectory();
    // Brings the browser back to a known state before each id: panels of the last operation reset,
    // the browser opened again because loading closes it, the file's folder shown and the menu
    // opened on its row.
    const auto openOn = [&] (const juce::File& file)
    {
        r.closePanels();
        r.b->setOpen (true);
        r.showFolder (file.getParentDirectory());
        r.rightClickPreset (r.rowOf (file));
    };

    // 1 loads and closes.
    openOn (pad);
    r.choose (1);
    EXPECT_EQ (juce::File (r.f.processor->getCurrentPresetPath()), pad);
    EXPECT_FALSE (r.b->isVisible());

    // 2 SAVE AS into the shown folder.
    openOn (organ);
    r.choose (2);
    EXPECT_TRUE (r.b->savePanel.isVisible());
    EXPECT_FALSE (r.b->savePanel.nameEditor.isReadOnly());
    // RENAME, EDIT DESCRIPTION and NEW FOLDER use the same panel, so a visible panel alone doesn't
    // prove SAVE AS. It is SAVE AS only when none of their pending flags is set.
    EXPECT_FALSE (r.b->renamePending || r.b->editDescriptionPending || r.b->newFolderPending);

    // 3 RENAME, 7 EDIT DESCRIPTION AND TAGS and 4 the question, each for the row's file.
    openOn (organ);
    r.choose (3);
    EXPECT_TRUE (r.b->renamePending);
    EXPECT_EQ (r.b->savePanel.nameEditor.getText(), "Organ");

    openOn (pad);
    r.choose (7);
    EXPECT_TRUE (r.b->editDescriptionPending);
    EXPECT_EQ (r.b->savePanel.nameEditor.getText(), "Pad");
    EXPECT_EQ (r.b->savePanel.descriptionEditor.getText(), "soft");

    openOn (organ);
    r.choose (4);
    EXPECT_TRUE (r.b->warningPanel.isVisible());
    EXPECT_EQ (r.b->warningPanel.message, "Delete \"Organ\"?");

    // 5 reveals the folder holding the file.
    openOn (pad);
    r.launches.clear();
    r.choose (5);
    ASSERT_EQ (r.launches.size(), 1u);
    EXPECT_EQ (r.launches[0], opened (keys));

    // 6 writes the startup Default from the current settings.
    const auto def = k4748p::getDefaultPresetFile();
    // deleteFile() also succeeds when there was no file. Either way the path is empty afterwards,
    // so a file found there below was written by id 6.
    ASSERT_TRUE (def.deleteFile());
    openOn (pad);
    r.choose (6);
    EXPECT_TRUE (def.existsAsFile());
    EXPECT_TRUE (NVBankBrowser::isReadablePreset (def));

    // 8 opens the tag menu of the file; its first row is the file's own tag, ticked, and
    // choosing it takes the tag off that file.
    openOn (pad);
    r.choose (8);
    ASSERT_TRUE (r.menu().isVisible()) << "the tag menu";
    // shown still holds the preset menu's rows here. It is replaced by the tag menu's rows so that
    // choose(100) measures the menu now open. Item 0 is the header and item 1 the tag "warm",
    // hence the check for at least two items.
    r.shown = r.b->buildTagMenuItems (pad).items;
    ASSERT_GE (r.shown.size(), 2u);
    EXPECT_EQ (r.shown[0].text, "Pad - tags");
    EXPECT_TRUE (r.shown[1].ticked);
    r.choose (100);
    k4748p::ValueRecord record;
    // Read back from disk, so the check covers what was saved and not just what the menu shows.
    ASSERT_TRUE (k4748p::readPresetFile (pad, record));
    EXPECT_TRUE (record.tags.isEmpty());

    // A menu closed without a choice calls nothing.
    openOn (organ);
    const auto status = r.b->statusText;
    r.launches.clear();
    // The backdrop's handler is called directly, which closes the menu as a click beside it would,
    // with no id chosen.
    r.menu().getBackdrop().onClick();
    EXPECT_FALSE (r.menu().isVisible());
    EXPECT_FALSE (r.anyPanel());
    EXPECT_EQ (r.b->statusText, status);
    EXPECT_TRUE (r.launches.empty());
    EXPECT_TRUE (r.b->isVisible());
}

TEST (BrowserMenus, LoadFromTheMenuLooksTheFileUpAgain)
{
    MenuRig r;
    const auto pad = r.preset ("Pad" + ext);
    const auto organ = r.preset ("Organ" + ext);
    r.open();
    r.showFolder (r.root);

    // The list changed meanwhile: the row number now names another file, yet the menu's file loads.
    r.rightClickPreset (r.rowOf (organ));
    // Aaa is listed ahead of Organ and pushes it down a row. A menu that kept only the row number
    // would now load the wrong preset.
    const auto aaa = r.preset ("Aaa" + ext);
    r.b->rereadBank();
    ASSERT_NE (r.rowOf (aaa), -1);
    r.choose (1);
    EXPECT_EQ (juce::File (r.f.processor->getCurrentPresetPath()), organ);

    // Gone from the disk and the list: nothing loads.
    r.b->setOpen (true);
    r.rightClickPreset (r.rowOf (pad));
    ASSERT_TRUE (pad.deleteFile());
    r.b->rereadBank();
    r.choose (1);
    EXPECT_EQ (r.b->statusText, "Moved or vanished; nothing loaded.");
    // Organ is still the current preset from the first half, so an unchanged path shows that the
    // failed load left the processor alone.
    EXPECT_EQ (juce::File (r.f.processor->getCurrentPresetPath()), organ);
    EXPECT_TRUE (r.b->isVisible());
}

//==============================================================================
TEST (BrowserMenus, FolderMenuRowsAndWhatEachIdDoes)
{
    MenuRig r;
    r.preset ("One/Only" + ext);
    for (auto name : {"a", "b", "c"})
        r.preset ("Three/" + juce::String (name) + ext);
    // A file that is no preset. The delete row leaves it out and says "3 presets", while the
    // question further down counts it as "1 other file".
    r.root.getChildFile ("Three/notes.txt").replaceWithText ("x");
    // A folder with files but no presets. Its delete row is expected to carry no count at all, the
    // same as for the empty folder.
    r.root.getChildFile ("Others/readme.txt").create();
    r.root.getChildFile ("Others/cover.png").create();
    r.root.getChildFile ("Empty").createDirectory();
    r.open();
    // Turns a folder name into its row in the category list, where the two views come first. It is
    // worked out after open(), because the browser must have read the bank before it can give an
    // index.
    const auto folderRow = [&] (const char* name) { return r.b->folderIndexOf (r.root.getChildFile (name)) + 2; };

    const std::vector<Row> viewTail{{4, "Show preset bank in Explorer", true}};
    // The bank root can be neither renamed nor deleted from its menu, so it offers just a new
    // folder and the reveal. The empty area below the rows, row -1, gives the same menu.
    const std::vector<Row> bankMenu{
        header ("Preset bank"), {1, "New folder...", true}, separator(), {4, "Show in Explorer", true}};
    const auto folderMenu = [] (const juce::String& name, const juce::String& deleteRow)
    {
        return std::vector<Row>{header (name),
                                {1, "New folder...", true},
                                {2, "Rename folder...", true},
                                {3, deleteRow, true},
                                separator(),
                                {4, "Show in Explorer", true}};
    };

    struct Case
    {
        const char* name;
        int row;
        std::vector<Row> rows;
        juce::File revealed;
    };
    const std::vector<Case> cases{
        {"favourites", 0, {header ("Favorites"), viewTail[0]}, r.root},
        {"search", 1, {header ("Search"), viewTail[0]}, r.root},
        {"root", 2, bankMenu, r.root},
        {"empty area", -1, bankMenu, r.root},
        {"one preset", folderRow ("One"), folderMenu ("One", "Delete folder (1 preset)..."), r.root.getChildFile ("One")},
        {"three presets",
         folderRow ("Three"),
         folderMenu ("Three", "Delete folder (3 presets)..."),
         r.root.getChildFile ("Three")},
        {"other files only", folderRow ("Others"), folderMenu ("Others", "Delete folder..."), r.root.getChildFile ("Others")},
        {"empty", folderRow ("Empty"), folderMenu ("Empty", "Delete folder..."), r.root.getChildFile ("Empty")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        r.closePanels();
        // Index 0 is the bank root. Going back to it gives every case the same starting view,
        // whatever folder the previous click selected.
        r.b->showFolder (0);
        r.rightClickCategory (c.row);
        expectRows (r.shown, c.rows);
        ASSERT_TRUE (r.menu().isVisible());
        // Checks the menu on screen against the typed rows, since c.rows was compared above only
        // with a separate build of the items.
        EXPECT_EQ (r.menu().getHeight(), InlineMenu::sizeFor (pageOf (c.rows), PluginEditor::designWidth).y);
        r.launches.clear();
        r.choose (4);
        ASSERT_EQ (r.launches.size(), 1u);
        EXPECT_EQ (r.launches[0], opened (c.revealed));
    }

    // 1, 2 and 3 on a folder row: NEW FOLDER inside it, RENAME FOLDER of it, its question.
    const auto three = r.root.getChildFile ("Three");
    r.closePanels();
    r.rightClickCategory (folderRow ("Three"));
    r.choose (1);
    EXPECT_TRUE (r.b->savePanel.isVisible());
    // The new folder's parent is kept as a full path taken from the clicked row, here Three itself
    // and not the folder above it.
    EXPECT_EQ (r.b->newFolderParent, three.getFullPathName());

    r.closePanels();
    r.rightClickCategory (folderRow ("Three"));
    r.choose (2);
    EXPECT_TRUE (r.b->savePanel.isVisible());
    EXPECT_EQ (r.b->renameFolderPath, three.getFullPathName());
    EXPECT_EQ (r.b->savePanel.nameEditor.getText(), "Three");

    r.closePanels();
    r.rightClickCategory (folderRow ("Three"));
    r.choose (3);
    EXPECT_TRUE (r.b->warningPanel.isVisible());
    EXPECT_TRUE (r.b->warningPanel.message.startsWith ("Move the folder \"Three\" to the Trash?"));
    // Presets a, b and c make three, and notes.txt is the one other file.
    EXPECT_TRUE (r.b->warningPanel.message.contains ("3 presets and 1 other file")) << r.b->warningPanel.message;

    // The root's NEW FOLDER goes to the top of the bank.
    r.closePanels();
    r.rightClickCategory (2);
    r.choose (1);
    EXPECT_EQ (r.b->newFolderParent, r.root.getFullPathName());
}

TEST (BrowserMenus, TheDeleteRowCountsAsTheFoldersQuestionDoes)
{
    MenuRig r;
    // Hidden presets count; a linked folder full of presets, and a link loop, are never entered.
    r.preset ("Mixed/Seen" + ext);
    r.preset ("Mixed/.Hidden" + ext);
    // A hidden file that is no preset. It should appear in the question as the one other file and
    // leave the delete row's count alone.
    r.root.getChildFile ("Mixed/.cache").replaceWithText ("x");
    r.preset ("Elsewhere/x" + ext);
    r.preset ("Elsewhere/y" + ext);
    // The expected counts hold only if links are not followed. Entering this one would add x and y
    // and give 4 presets instead of 2, and the loop below leads back into Mixed itself. The links
    // aren't counted as other files either, or the question would say 3.
    ASSERT_TRUE (r.root.getChildFile ("Elsewhere").createSymbolicLink (r.root.getChildFile ("Mixed/link"), true));
    ASSERT_TRUE (r.root.getChildFile ("Mixed").createSymbolicLink (r.root.getChildFile ("Mixed/loop"), true));
    r.preset ("HiddenOnly/.a" + ext);
    r.open();

    struct Case
    {
        const char* folder;
        const char* row;
        const char* questionCount;
    };
    for (const auto& c : {Case{"Mixed", "Delete folder (2 presets)...", "It contains 2 presets and 1 other file,"},
                          Case{"HiddenOnly", "Delete folder (1 preset)...", "It contains 1 preset,"}})
    {
        SCOPED_TRACE (c.folder);
        r.closePanels();
        const int row = r.b->folderIndexOf (r.root.getChildFile (c.folder)) + 2;
        // Row 2 is the bank root, so a folder inside it can't be above row 3. This catches a
        // folder the browser didn't list before the wrong row is clicked.
        ASSERT_GE (row, 3);
        r.rightClickCategory (row);
        ASSERT_GE (r.shown.size(), 4u);
        // Item 3 is the delete row, after the header, "New folder..." and "Rename folder...".
        EXPECT_EQ (r.shown[3].text, c.row);
        r.choose (3);
        EXPECT_TRUE (r.b->warningPanel.message.contains (c.questionCount)) << r.b->warningPanel.message;
    }
}

TEST (BrowserMenus, WithoutAnEditorARightClickOnlySelects)
{
    browsertest::TestBank bank;
    if (! bank.isPrivate())
        GTEST_SKIP() << "the bank root was fixed elsewhere earlier in this run";
    bank.empty();
    bank.preset ("Keys/Pad" + ext);
    bank.preset ("Keys/Organ" + ext);
    std::vector<juce::StringArray> launches;
    platform::setLauncherOverride (
        [&] (const juce::StringArray& argv)
        {
            launches.push_back (argv);
            return juce::String();
        });
    {
        // The inner scope ends the browser and its window while the recorder and launches still
        // exist. The override is taken away only after that.
        browsertest::BrowserRig rig (bank);
        auto& b = *rig.browser;
        juce::Component window; // a parent, but no editor
        window.setSize (800, 600);
        window.addAndMakeVisible (b);
        b.setOpen (true);
        const int keys = b.folderIndexOf (bank.file ("Keys"));
        b.showFolder (keys);
        b.statusText.clear();

        const auto right = [] (juce::Component& c) { return MenuRig::right (c, {10, 10}); };
        // Row 1 is the second of the two presets in Keys. The handlers are called as the lists
        // would call them, and the selection must move even though no menu can open.
        b.listBoxItemClicked (1, right (b.presetList));
        EXPECT_EQ (b.presetList.getSelectedRow (0), 1);
        b.backgroundClicked (right (b.presetList));
        b.catModel.listBoxItemClicked (keys + 2, right (b.categoryList));
        EXPECT_EQ (b.categoryList.getSelectedRow (0), keys + 2);
        b.catModel.backgroundClicked (right (b.categoryList));

        EXPECT_EQ (b.presetList.getSelectedRow (0), 1) << "the selection stays";
        EXPECT_TRUE (b.statusText.isEmpty());
        EXPECT_FALSE (b.savePanel.isVisible() || b.warningPanel.isVisible());
        // A default point means that no opening position was recorded by any of the four clicks.
        EXPECT_EQ (b.lastMenuPosition(), juce::Point<int>());
        for (auto* child : window.getChildren())
            EXPECT_EQ (dynamic_cast<InlineMenu*> (child), nullptr) << "no menu anywhere";
        // The call must report false and drop the callback, which would fail the test if it ran.
        EXPECT_FALSE (b.showMenuAtPoint ({5, 5}, {InlineMenu::Item (1, "x", true, false, {})}, [] (int) { FAIL(); }));

        // The TAGS button opens nothing either.
        b.tagsButton.triggerClick();
        // triggerClick() only posts a message, so the loop has to run for a moment before the
        // click's effect, or the lack of one, can be checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (b.statusText.isEmpty());
        // Takes the browser out of the window while both still exist, as the window is destroyed
        // first.
        window.removeChildComponent (&b);
    }
    EXPECT_TRUE (launches.empty());
    platform::setLauncherOverride ({});
}

//==============================================================================
// The list changes under an open menu; RENAME, DELETE and EDIT still take the menu's file.
TEST (BrowserMenus, MenuActionsTakeTheMenusFileAfterTheListChanged)
{
    MenuRig r;
    r.open();
    juce::File alpha, bravo, charlie;
    const auto key = [] (const juce::File& f) { return k4748p::bankKeyForFile (f); };
    // Rebuilds the whole bank before each run, because id 4 really deletes Bravo. All three notes
    // contain "warm" and all three files are starred, so the search and the favourites both start
    // with Bravo in the list. The files are written before the list, the stars and the index are
    // read again.
    const auto freshBank = [&]
    {
        r.closePanels();
        for (const auto& child : r.root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            child.deleteRecursively();
        alpha = r.preset ("Alpha" + ext, "warm one");
        bravo = r.preset ("Bravo" + ext, "warm two");
        charlie = r.preset ("Charlie" + ext, "warm three");
        ASSERT_TRUE (k4748p::saveFavourites (juce::StringArray{key (alpha), key (bravo), key (charlie)}));
        r.b->rereadBank();
        r.b->reloadFavourites();
        browsertest::runPass (*r.b);
    };

    struct Change
    {
        const char* name;
        std::function<void()> before; // shows the list the menu opens on
        std::function<void()> during; // what changes while the menu is open
    };
    // The lambdas capture by reference, so they use the files set by the latest freshBank() and
    // not the empty ones that exist when this list is built.
    const std::vector<Change> changes{
        {"favourites rebuilt after another instance un-starred it",
         [&] { r.b->showFavourites(); },
         [&]
         {
             // Bravo is left out of the saved stars and the browser is told to follow them. Bravo
             // leaves the list under the open menu but stays on disk.
             ASSERT_TRUE (k4748p::saveFavourites (juce::StringArray{key (alpha), key (charlie)}));
             r.b->followOutsideStars();
         }},
        {"search re-run by a new index",
         [&] { r.search ("warm"); },
         [&]
         {
             k4748p::ValueRecord record;
             // The note no longer contains "warm", so the new pass drops Bravo from the search
             // results while its menu is open.
             record.note = "cold now";
             ASSERT_TRUE (k4748p::writePresetFile (bravo, record, nullptr, false));
             browsertest::touch (bravo, 5);
             browsertest::runPass (*r.b);
         }},
        {"selection moved to another row",
         [&] { r.showFolder (r.root); },
         [&] { r.b->presetList.selectRow (r.rowOf (charlie)); }},
    };

    // Three changes with three ids make nine runs, each on a fresh bank.
    for (const auto& change : changes)
        for (const int id : {3, 4, 7})
        {
            SCOPED_TRACE (juce::String (change.name) + ", id " + juce::String (id));
            freshBank();
            change.before();
            ASSERT_GE (r.rowOf (bravo), 0);
            r.rightClickPreset (r.rowOf (bravo));
            change.during();
            const int selected = r.b->presetList.getSelectedRow (0);
            // Without this the run would prove nothing, since acting on the selected row would
            // give the right file by luck. The range check comes first because the selection can
            // be -1, which must not be used as an index.
            ASSERT_FALSE (juce::isPositiveAndBelow (selected, r.b->presets.size()) && r.b->presets[selected] == bravo)
                << "the change took the selection off the menu's file";

            r.choose (id);
            // Bravo is still listed only after the selection change, and then its row must be
            // selected again. After the other two changes it has no row, and leaving another one
            // selected would suggest that the action is about that preset.
            if (r.rowOf (bravo) >= 0)
            {
                EXPECT_EQ (r.b->presetList.getSelectedRow (0), r.rowOf (bravo)) << "its row selected again";
            }
            else
            {
                EXPECT_EQ (r.b->presetList.getNumSelectedRows(), 0) << "no other row looks chosen";
            }
            if (id == 3)
            {
                EXPECT_TRUE (r.b->renamePending);
                EXPECT_EQ (r.b->savePanel.nameEditor.getText(), "Bravo");
            }
            else if (id == 7)
            {
                EXPECT_TRUE (r.b->editDescriptionPending);
                EXPECT_EQ (r.b->savePanel.nameEditor.getText(), "Bravo");
            }
            else
            {
                ASSERT_TRUE (r.b->warningPanel.isVisible());
                EXPECT_EQ (r.b->warningPanel.message, "Delete \"Bravo\"?");
                r.b->warningPanel.okButton.triggerClick();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                EXPECT_FALSE (bravo.exists());
                // Deleting by the selection would have removed Charlie in the third change, so it
                // matters that the others survive and not just that Bravo is gone.
                EXPECT_TRUE (alpha.existsAsFile() && charlie.existsAsFile()) << "no other preset went";
            }
        }
}

TEST (BrowserMenus, AVanishedMenuFileGetsTheOperationsOwnLine)
{
    MenuRig r;
    const auto gone = r.preset ("Gone" + ext);
    r.preset ("Stays" + ext);
    r.open();
    r.showFolder (r.root);

    struct Case
    {
        int id;
        juce::String line;
    };
    for (const auto& c : {Case{3, "Moved or vanished; nothing renamed."},
                          Case{4, "\"Gone\" is already gone (deleted or moved outside K4748). It was NOT moved to the Trash."},
                          Case{7, "Moved or vanished; nothing changed."}})
    {
        SCOPED_TRACE (c.id);
        r.closePanels();
        // Each case deletes the file, so it is written again and the list reread to give it a row.
        r.preset ("Gone" + ext);
        r.b->rereadBank();
        r.rightClickPreset (r.rowOf (gone));
        // Deleted with the menu open and without a reread. The list still shows the row, so the
        // operation has to notice by looking at the disk.
        ASSERT_TRUE (gone.deleteFile());
        r.choose (c.id);
        EXPECT_EQ (r.b->statusText, c.line);
        EXPECT_FALSE (r.anyPanel()) << "no panel and no question for a file that is gone";
    }
}

//==============================================================================
TEST (BrowserMenus, TheTagMenuOpensWhereThePresetMenuStoodAtEveryScale)
{
    MenuRig r;
    const auto pad = r.preset ("Pad" + ext);
    r.open();
    // Scale 1 and scale 1.5, as 2163 / 1442 = 1.5. A mix-up of design units and editor pixels
    // doesn't show at scale 1, so the second width is the one that finds it.
    for (const int width : {1442, 2163})
    {
        SCOPED_TRACE (width);
        r.editor->setSize (width, juce::roundToInt (width * 643.0 / 1442.0));
        const float s = r.editor->getUiScale();
        ASSERT_NEAR (s, width / 1442.0f, 1.0e-4f);
        // Written anew in each pass, because the end of the pass takes the tag off again and the
        // check there needs one to remove.
        r.preset ("Pad" + ext, {}, {"warm"});
        r.b->rereadBank();
        r.showFolder (r.root);

        r.rightClickPreset (r.rowOf (pad));
        const auto presetPoint = r.menu().getLastOpeningPoint();
        // Both positions are read now, because the tag menu opens in the same component and
        // replaces them.
        const auto presetOnScreen = r.menu().getScreenBounds().getTopLeft();
        // Independently: the click's place in the editor, in design units.
        const auto click =
            r.editor->getLocalPoint (&r.b->presetList, r.b->presetList.getRowPosition (r.rowOf (pad), true).getCentre());
        // At scale 1.5 a click 300 pixels into the editor should open the menu at 200 design
        // units. The points are whole numbers, so a difference of up to one unit is rounding.
        EXPECT_NEAR (presetPoint.x, click.x / s, 1.0);
        EXPECT_NEAR (presetPoint.y, click.y / s, 1.0);

        const auto position = r.b->lastMenuPosition();
        // The way back: 200 design units at scale 1.5 give 300 editor pixels again.
        EXPECT_NEAR (position.x, presetPoint.x * s, 1.0) << "editor coordinates";
        EXPECT_NEAR (position.y, presetPoint.y * s, 1.0);

        r.choose (8);
        ASSERT_TRUE (r.menu().isVisible());
        const auto tagPoint = r.menu().getLastOpeningPoint();
        EXPECT_LE (std::abs (tagPoint.x - presetPoint.x), 1);
        EXPECT_LE (std::abs (tagPoint.y - presetPoint.y), 1);
        const auto tagOnScreen = r.menu().getScreenBounds().getTopLeft();
        // One design unit of rounding is 1.5 pixels at the larger scale, so the screen check
        // allows 2 where the check in design units allows 1.
        EXPECT_LE (std::abs (tagOnScreen.x - presetOnScreen.x), 2) << "the same place in the window";
        EXPECT_LE (std::abs (tagOnScreen.y - presetOnScreen.y), 2);
        r.menu().close();

        // The TAGS button: below the button, for the selected preset.
        r.b->presetList.selectRow (r.rowOf (pad));
        r.b->tagsButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_TRUE (r.menu().isVisible());
        // The point (0, height) is the button's bottom left corner, brought into the editor's
        // coordinates.
        const auto below = r.editor->getLocalPoint (&r.b->tagsButton, juce::Point<int> (0, r.b->tagsButton.getHeight()));
        EXPECT_NEAR (r.menu().getLastOpeningPoint().x, below.x / s, 1.0);
        EXPECT_NEAR (r.menu().getLastOpeningPoint().y, below.y / s, 1.0);
        // Built for the menu the button has just opened, so that choose() finds the row's height
        // from the right items.
        r.shown = r.b->buildTagMenuItems (pad).items;
        r.choose (100);
        k4748p::ValueRecord record;
        ASSERT_TRUE (k4748p::readPresetFile (pad, record));
        EXPECT_TRUE (record.tags.isEmpty()) << "the tag menu's choice went to the selected preset";
    }
}

TEST (BrowserMenus, RevealingHandsTheFolderOnAsOneLiteralArgument)
{
    MenuRig r;
    // Names that a shell would split, expand or run, and one that looks like options. Each is used
    // for both the folder and the preset in it.
    const juce::StringArray names{"With spaces", "Quote \"double\" and 'single'", "$(touch pwned) `id` ; rm -rf x", "-n --help"};
    for (const auto& name : names)
        r.preset (name + "/" + name + ext);
    r.open();

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto folder = r.root.getChildFile (name);
        const auto file = folder.getChildFile (name + ext);
        r.showFolder (folder);

        r.launches.clear();
        r.rightClickPreset (r.rowOf (file));
        r.choose (5);
        r.rightClickCategory (r.b->folderIndexOf (folder) + 2);
        r.choose (4);
        // One launch from the preset's menu and one from the folder's. Both must name the same
        // folder, so the loop checks them alike.
        ASSERT_EQ (r.launches.size(), 2u);
        for (const auto& argv : r.launches)
        {
            // Exactly two elements shows that the path was not split at its spaces.
            ASSERT_EQ (argv.size(), 2);
            EXPECT_EQ (argv[0], "xdg-open");
            EXPECT_EQ (argv[1], r.root.getFullPathName() + "/" + name) << "the exact path, never the file";
        }
    }
    // A folder gone meanwhile is not handed on; the opener says why.
    const auto gone = r.root.getChildFile (names[0]);
    r.showFolder (gone);
    r.rightClickCategory (r.b->folderIndexOf (gone) + 2);
    // The order matters: the menu is opened while the folder exists, and the folder is removed
    // before the choice.
    ASSERT_TRUE (gone.deleteRecursively());
    r.launches.clear();
    r.choose (4);
    EXPECT_TRUE (r.launches.empty());
    EXPECT_EQ (r.b->statusText, gone.getFullPathName() + " does not exist.");

    // The third name would create this file if a shell ever ran it. Both the working directory and
    // the sandboxed home are checked, as either could be where such a command runs.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (r.f.home.root.getChildFile ("pwned").exists());
}

TEST (BrowserMenusNoBank, WithoutABankRootRevealingDoesNothing)
{
    // Needs a process whose bank root is not fixed yet: no Documents folder from the start.
    editortest::SandboxHome home;
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, juce::File());
    if (k4748p::hasBankRoot())
    {
        // GTEST_SKIP returns from the test, so the override has to be cleared first or it would
        // stay for later tests.
        platform::clearSpecialFolderOverrides();
        GTEST_SKIP() << "the bank root was fixed earlier in this run";
    }
    std::vector<juce::StringArray> launches;
    platform::setLauncherOverride (
        [&] (const juce::StringArray& argv)
        {
            launches.push_back (argv);
            return juce::String();
        });
    {
        // The editor is declared after the processor it refers to, so it is destroyed before it.
        // Both are gone before the overrides are removed.
        auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        PluginEditor editor (*processor);
        auto& b = *editor.getBankBrowser();
        b.setOpen (true);
        b.statusText.clear();
        b.backgroundClicked (MenuRig::right (b.presetList, {10, 10}));
        // The menu itself still opens without a bank, and it is the reveal that must do nothing.
        ASSERT_TRUE (editor.getInlineMenu().isVisible());
        b.handlePresetMenuResult (b.presetMenuTarget (-1), 5);
        // The empty area, both views and the row where the bank root would be.
        for (const int row : {-1, 0, 1, 2})
            b.handleFolderMenuResult (b.folderMenuTarget (row), 4);
        EXPECT_TRUE (launches.empty());
        EXPECT_TRUE (b.statusText.isEmpty());
    }
    platform::setLauncherOverride ({});
    platform::clearSpecialFolderOverrides();
}

//==============================================================================
// Real clicks and holds through the editor window's peer (Xvfb).
TEST (BrowserMenusDesktop, ARightClickAndAHoldOpenTheMenusAndTheReleaseLoadsNothing)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    MenuRig r;
    juce::Array<juce::File> files;
    // Forty presets overflow the list, which the scroll bar step at the end needs. The numbers are
    // padded to two digits, so the names sort in the order they were made, P00 to P39.
    for (int i = 0; i < 40; ++i)
        files.add (r.preset ("Keys/P" + juce::String (i).paddedLeft ('0', 2) + ext));
    // The steps of MenuRig::open() are done by hand, because the editor has to be placed on the
    // desktop before the browser is opened.
    r.editor = &r.f.open();
    DesktopRig desk (*r.editor, {40, 40, r.editor->getWidth(), r.editor->getHeight()});
    r.b = r.editor->getBankBrowser();
    r.b->setOpen (true);
    r.showFolder (files[0].getParentDirectory());
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return r.b->presetList.isShowing(); }));
    auto& list = r.b->presetList;
    // The desk takes positions in the editor's coordinates, so points inside a list or a scroll
    // bar are converted first.
    const auto inEditor = [&] (juce::Component& c, juce::Point<int> p) { return r.editor->getLocalPoint (&c, p); };
    const auto rowCentre = [&] (int row)
    { return inEditor (list, list.getRowPosition (row, true).getCentre().withX (list.getWidth() / 2)); };
    const auto loaded = [&] { return r.f.processor->getCurrentPresetPath(); };
    // The desktop's pointer polling would report the real pointer (somewhere else) as a drag
    // that cancels the hold: its second is run out at once, the press still pending.
    const auto holdFor = [] (HoldToMenu& hold)
    {
        ASSERT_TRUE (hold.isTiming());
        hold.timerCallback();
    };
    // Loading would change the processor's preset path, so each step compares it with this one.
    const auto before = loaded();

    // A right click on row 2: selected, its menu shown, nothing loaded.
    desk.moveTo (rowCentre (2));
    desk.press (rowCentre (2), juce::ModifierKeys::rightButtonModifier);
    desk.release (rowCentre (2));
    // The events travel through the window's peer and the message loop, so the menu is waited for
    // and not expected at once.
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return r.menu().isVisible(); }));
    EXPECT_EQ (list.getSelectedRow (0), 2);
    EXPECT_EQ (r.b->lastMenuRequest.row, 2);
    EXPECT_FALSE (r.b->lastMenuRequest.folderMenu);
    EXPECT_EQ (loaded(), before);
    r.menu().close();

    // Held one second on the selected row 2: its menu; the release selects and loads nothing.
    r.b->lastMenuRequest = {};
    desk.moveTo (rowCentre (2));
    desk.press (rowCentre (2));
    holdFor (r.b->presetHold);
    EXPECT_TRUE (r.menu().isVisible());
    EXPECT_EQ (r.b->lastMenuRequest.row, 2);
    // The button comes up only after the hold has opened the menu. The pump then gives a wrongly
    // delayed load or close time to show itself.
    desk.release (rowCentre (2));
    DesktopRig::pump (50);
    EXPECT_EQ (loaded(), before) << "the release loads nothing";
    EXPECT_EQ (list.getSelectedRow (0), 2);
    EXPECT_TRUE (r.menu().isVisible());
    r.menu().close();

    // Held on a category row: the folder menu of that row.
    auto& cats = r.b->categoryList;
    const int keysRow = r.b->folderIndexOf (files[0].getParentDirectory()) + 2;
    const auto catCentre = inEditor (cats, cats.getRowPosition (keysRow, true).getCentre());
    r.b->lastMenuRequest = {};
    desk.moveTo (catCentre);
    desk.press (catCentre);
    holdFor (r.b->categoryHold);
    EXPECT_TRUE (r.menu().isVisible());
    EXPECT_TRUE (r.b->lastMenuRequest.folderMenu);
    EXPECT_EQ (r.b->lastMenuRequest.row, keysRow);
    desk.release (catCentre);
    r.menu().close();

    // Held on the preset list's scroll bar: nothing.
    auto& bar = list.getVerticalScrollBar();
    ASSERT_TRUE (bar.isShowing()) << "forty rows scroll";
    const auto onBar = inEditor (bar, bar.getLocalBounds().getCentre());
    r.b->lastMenuRequest = {};
    desk.moveTo (onBar);
    desk.press (onBar);
    EXPECT_FALSE (r.b->presetHold.isTiming()) << "no hold starts on a scroll bar";
    // Run out by hand although no hold is timing: even then no menu may open, and the request
    // keeps its reset row of -2.
    r.b->presetHold.timerCallback();
    EXPECT_FALSE (r.menu().isVisible());
    EXPECT_EQ (r.b->lastMenuRequest.row, -2);
    desk.release (onBar);
    EXPECT_EQ (loaded(), before);
}

TEST (BrowserMenus, IdsWithoutTheirRowDoNothing)
{
    MenuRig r;
    r.preset ("Keys/Pad" + ext);
    r.open();
    r.showFolder (r.root.getChildFile ("Keys"));
    // With no row selected either, the handler can't fall back on a selection in place of the row
    // that the menu was opened without.
    r.b->presetList.deselectAllRows();
    const auto loaded = r.f.processor->getCurrentPresetPath();

    // Even if a disabled row were chosen: the row-bound ids of a menu opened without a row,
    // and every id but the reveal in a view's folder menu.
    for (const int id : {1, 3, 4, 7, 8})
    {
        SCOPED_TRACE (id);
        r.b->handlePresetMenuResult (r.b->presetMenuTarget (-1), id);
        EXPECT_FALSE (r.anyPanel());
        // Id 8 would show itself here, since what it opens is a menu and not a panel.
        EXPECT_FALSE (r.menu().isVisible());
        EXPECT_TRUE (r.b->statusText.isEmpty());
    }
    // Rows 0 and 1 are Favorites and Search, whose menus offer just the reveal, id 4. Ids 1 to 3
    // belong to real folders and must be ignored for these rows.
    for (const int row : {0, 1})
        for (const int id : {1, 2, 3})
        {
            SCOPED_TRACE (juce::String (row) + " " + juce::String (id));
            r.b->handleFolderMenuResult (r.b->folderMenuTarget (row), id);
            EXPECT_FALSE (r.anyPanel());
            EXPECT_TRUE (r.b->statusText.isEmpty());
        }
    EXPECT_EQ (r.f.processor->getCurrentPresetPath(), loaded);
    EXPECT_TRUE (r.b->isVisible());
    EXPECT_TRUE (r.launches.empty());
}
