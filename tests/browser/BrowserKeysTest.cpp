// The browser's keyboard, through the real editor's window on the X display (Xvfb): every key
// goes in through the window's peer, so focus and JUCE's key dispatch are the real ones.
#include "browser/BrowserListBox.h"
#include "browser/NVBankBrowser.h"
#include "browser/SearchEditor.h"
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "platform/Opener.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"
#include "support/DesktopRig.h"

#include <gtest/gtest.h>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

// The masks are plain ints so that combinations such as ctrl | shift stay ints, which is the type
// with() takes.
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int alt = ModifierKeys::altModifier;

// Carries no modifiers and no text character, which suits keys such as Tab, Escape and the arrows.
// A letter sent this way would type nothing into a text field; letter() is for that.
KeyPress plain (int code)
{
    return KeyPress (code);
}
// The text character travels beside the key code and is 0 unless given. The shortcut tests pass
// one, so that a shortcut is also matched when the key event brings a character with it.
KeyPress with (int code, int mods, juce::juce_wchar text = 0)
{
    return KeyPress (code, ModifierKeys (mods), text);
}
// Sets c as both the key code and the text character, because a JUCE text editor inserts the text
// character and not the key code.
KeyPress letter (char c)
{
    return KeyPress (c, ModifierKeys(), (juce::juce_wchar) c);
}

// Turns a focus pointer into a short name, so that a failed expectation prints "tags" and not an
// address. The OK and CANCEL buttons of the two panels share their names, so a test has to know
// which panel is open.
const char* nameOf (juce::Component* c, NVBankBrowser& b)
{
    auto& sp = b.savePanel;
    auto& wp = b.warningPanel;
    if (c == nullptr)
        return "nothing";
    if (c == &sp.nameEditor)
        return "name";
    if (c == &sp.descriptionEditor)
        return "description";
    if (c == &sp.tagsEditor)
        return "tags";
    if (c == &sp.okButton || c == &wp.okButton)
        return "OK";
    if (c == &sp.cancelButton || c == &wp.cancelButton)
        return "CANCEL";
    // Focus inside a list may sit on one of its child components, so any descendant counts as the
    // list.
    if (c == &b.presetList || b.presetList.isParentOf (c))
        return "presets";
    if (c == &b.categoryList || b.categoryList.isParentOf (c))
        return "categories";
    if (c == &b.searchBox)
        return "search";
    if (c == &b)
        return "browser";
    // A child of the browser that has no name above ends here too, since "browser" stands for
    // focus on the browser component itself.
    return "other";
}

/** The real editor over a real processor in a home of its own, shown on the display, with the
    browser open. The opener records instead of starting anything. */
struct FocusKeys : ::testing::Test
{
    // A skip in SetUp() leaves out the test body, but GoogleTest still runs TearDown(), which
    // therefore has to cope with a processor, editor and desk that were never made.
    void SetUp() override
    {
        if (! DesktopRig::displayAvailable())
            GTEST_SKIP() << "needs a display (run under Xvfb)";
        // Installed before the processor exists, so that a launch during its construction is
        // recorded as well. The lambda holds this, so it has to be removed before the fixture goes
        // away.
        platform::setLauncherOverride (
            [this] (const juce::StringArray& argv)
            {
                launched.add (argv.joinIntoString (" | "));
                return juce::String();
            });
        processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        root = k4748p::getBankRoot();
        // The tests create, overwrite and delete files below root, so they run only when root lies
        // inside this fixture's own home.
        if (! root.isAChildOf (home.root))
            GTEST_SKIP() << "the bank root was fixed in another home earlier in this process";
    }

    void TearDown() override
    {
        // The order follows the references: the desk was built on the editor and the editor on the
        // processor, so each goes before what it refers to. The launcher override is lifted last,
        // so a launch during this clean-up is still caught.
        desk.reset();
        editor.reset();
        processor.reset();
        platform::setLauncherOverride ({});
        // Makes every test in the fixture also check that no key started an outside program.
        EXPECT_TRUE (launched.isEmpty()) << launched.joinIntoString ("\n");
    }

    // Writes a preset file with the bank's own writer, creating the folders above it. The record's
    // name is the file name without its extension, so "Pads/Pad A.K4748Preset" holds "Pad A". A
    // failed write is recorded as a test failure, but the path is returned all the same.
    juce::File preset (const juce::String& relative, const juce::String& note = {})
    {
        const auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        k4748p::ValueRecord record;
        record.name = f.getFileNameWithoutExtension();
        record.note = note;
        EXPECT_TRUE (k4748p::writePresetFile (f, record, nullptr, false)) << f.getFullPathName();
        return f;
    }

    /** The editor on the desktop and the browser open, the preset list focused. */
    NVBankBrowser& open()
    {
        // The tests write their files before calling open() and ask for no reread afterwards. The
        // editor has to exist before the desk, which shows it in a window at a fixed place and
        // size.
        editor = std::make_unique<PluginEditor> (*processor);
        desk = std::make_unique<DesktopRig> (*editor, juce::Rectangle<int> (40, 40, 1442, 643));
        auto& b = *editor->getBankBrowser();
        b.setOpen (true);
        // The window system grants focus through events, so the message loop has to run until the
        // list has it. A key sent earlier could go to another component.
        EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.presetList.hasKeyboardFocus (true); }));
        DesktopRig::pump (100); // the display's focus events settle first
        return b;
    }

    // Usable only after open(), because the editor is null until then.
    NVBankBrowser& browser() { return *editor->getBankBrowser(); }

    // The result says whether anything took the key. Several tests depend on it to tell a
    // swallowed key from one that was passed on.
    bool key (const KeyPress& k) { return desk->key (k); }

    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }

    // Waits until the focus has really arrived, on c or on a child of it. A failed ASSERT leaves
    // this helper only: the failure is recorded and the calling test goes on.
    void focus (juce::Component& c)
    {
        c.grabKeyboardFocus();
        ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return c.hasKeyboardFocus (true); })) << nameOf (focused(), browser());
    }

    // Two fixed rows stand above the folders in the category list, so folder 0 is row 2. An index
    // of -1 for an unknown folder would give row 1, which showFolder() refuses.
    int folderRow (const juce::String& relative) { return browser().folderIndexOf (root.getChildFile (relative)) + 2; }

    /** Shows a folder as a click on its category row does. */
    void showFolder (const juce::String& relative)
    {
        auto& b = browser();
        const int row = folderRow (relative);
        ASSERT_GE (row, 2) << relative;
        // The browser wants the folder index and the list wants the row, so the 2 is taken off for
        // one and kept for the other: row 3 shows folder 1.
        b.showFolder (row - 2);
        b.categoryList.selectRow (row);
    }

    juce::String loadedPath() const
    {
        // The path is read with the processor's preset state lock held. The returned string is
        // built before the lock is released, so the caller gets a consistent value.
        const juce::ScopedLock held (processor->presetStateLock);
        return processor->getCurrentPresetPath();
    }

    // Declared first and so destroyed last: the home outlives everything below it that works with
    // files in it.
    editortest::SandboxHome home;
    juce::File root;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    std::unique_ptr<DesktopRig> desk;
    juce::StringArray launched;
};
} // namespace

//==============================================================================
TEST_F (FocusKeys, TheWarningTabsBetweenItsButtonsSwallowsLettersAndCancelsOrConfirms)
{
    const auto padA = preset ("Pads/Pad A.K4748Preset");
    preset ("Pads/Pad B.K4748Preset");
    auto& b = open();
    auto& w = b.warningPanel;
    showFolder ("Pads");
    // Row 0 is Pad A, as the question's text confirms.
    b.presetList.selectRow (0);
    focus (b.presetList);

    ASSERT_TRUE (key (plain (KeyPress::deleteKey)));
    ASSERT_TRUE (w.isVisible());
    EXPECT_EQ (w.message, "Delete \"Pad A\"?");
    // The buttons do not want focus when the question appears. The first Tab changes that, and the
    // check after the Tab walk finds both wanting it.
    EXPECT_FALSE (w.okButton.getWantsKeyboardFocus());

    // From the browser itself Tab starts at the left button, Shift+Tab at the right; both wrap.
    const std::vector<std::pair<KeyPress, const char*>> steps{{plain (KeyPress::tabKey), "OK"},
                                                              {plain (KeyPress::tabKey), "CANCEL"},
                                                              {plain (KeyPress::tabKey), "OK"},
                                                              {with (KeyPress::tabKey, shift), "CANCEL"},
                                                              {with (KeyPress::tabKey, shift), "OK"},
                                                              {with (KeyPress::tabKey, shift), "CANCEL"}};
    // Traced from the browser: Tab gives OK, then CANCEL, then wraps to OK. Shift+Tab from OK
    // wraps back to CANCEL, then gives OK, then wraps to CANCEL again. The walk ends on CANCEL.
    for (const auto& [k, expected] : steps)
    {
        EXPECT_TRUE (key (k));
        // The result of the wait is ignored on purpose: the comparison after it reports both names
        // if the focus did not arrive within the limit.
        DesktopRig::pumpUntil ([&] { return juce::String (nameOf (focused(), b)) == expected; }, 500);
        EXPECT_STREQ (nameOf (focused(), b), expected) << k.getTextDescription();
    }
    EXPECT_TRUE (w.okButton.getWantsKeyboardFocus() && w.cancelButton.getWantsKeyboardFocus());

    // Letters, the save shortcut and Delete again are all swallowed while the question stands.
    for (const auto& k : {letter ('x'), letter ('D'), with ('s', ctrl), plain (KeyPress::deleteKey), plain (KeyPress::upKey)})
    {
        // A result of true with nothing changed is what swallowed means here. The unchanged
        // message shows that Delete asked no second question, and the hidden save panel that
        // Ctrl+S did not get through.
        EXPECT_TRUE (key (k)) << k.getTextDescription();
        EXPECT_TRUE (w.isVisible());
        EXPECT_FALSE (b.savePanel.isVisible());
        EXPECT_EQ (w.message, "Delete \"Pad A\"?");
    }

    EXPECT_TRUE (key (plain (KeyPress::escapeKey)));
    EXPECT_FALSE (w.isVisible());
    EXPECT_TRUE (padA.existsAsFile());
    EXPECT_FALSE (w.okButton.getWantsKeyboardFocus()) << "the buttons stop wanting focus when the panel hides";
    // The next Delete goes in through the window's focus, so the list must have it back first.
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.presetList.hasKeyboardFocus (true); }));

    // Return confirms: the preset goes to the Trash.
    ASSERT_TRUE (key (plain (KeyPress::deleteKey)));
    ASSERT_TRUE (w.isVisible());
    // No Tab came before this one, so Return confirms without a button having been focused.
    EXPECT_TRUE (key (plain (KeyPress::returnKey)));
    EXPECT_FALSE (w.isVisible());
    EXPECT_FALSE (padA.existsAsFile());
    EXPECT_EQ (b.statusText, "Deleted (moved to the Trash).");
}

TEST_F (FocusKeys, SavePanelTabOrderSkipsTheFixedName)
{
    preset ("Pads/Pad A.K4748Preset");
    auto& b = open();
    showFolder ("Pads");
    // SAVE writes over the loaded preset, so one has to be loaded for its case. The browser stays
    // open, and the next line focuses its list.
    b.loadPresetRow (0, false);
    focus (b.presetList);
    auto& sp = b.savePanel;

    // first is where the focus lands when the panel opens. forward and backward are full rounds
    // that end there again, so the Shift+Tab round starts from the same field as the Tab round.
    struct Case
    {
        const char* what;
        KeyPress shortcut;
        const char* first;
        std::vector<const char*> forward, backward;
    };
    // SAVE AS has five stops and SAVE four: with the loaded name fixed, the name field takes no
    // part in the order. From "description", Shift+Tab therefore wraps straight to CANCEL.
    const std::vector<Case> cases{
        {"SAVE AS",
         with ('S', ctrl | shift),
         "name",
         {"description", "tags", "OK", "CANCEL", "name"},
         {"CANCEL", "OK", "tags", "description", "name"}},
        {"SAVE",
         with ('s', ctrl),
         "description",
         {"tags", "OK", "CANCEL", "description"},
         {"CANCEL", "OK", "tags", "description"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (key (c.shortcut));
        ASSERT_TRUE (sp.isVisible());
        ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return juce::String (nameOf (focused(), b)) == c.first; }))
            << nameOf (focused(), b);

        for (bool forward : {true, false})
            for (const char* expected : forward ? c.forward : c.backward)
            {
                EXPECT_TRUE (key (forward ? plain (KeyPress::tabKey) : with (KeyPress::tabKey, shift)));
                // As in the warning test, the wait only gives the focus time to move; the next
                // line judges where it went.
                DesktopRig::pumpUntil ([&] { return juce::String (nameOf (focused(), b)) == expected; }, 500);
                EXPECT_STREQ (nameOf (focused(), b), expected) << (forward ? "Tab" : "Shift+Tab");
            }

        // Escape closes from a button as from a field; focus goes back to the list.
        for (int i = 0; i < 6 && juce::String (nameOf (focused(), b)) != "OK"; ++i)
            key (plain (KeyPress::tabKey));
        // OK is three Tabs from "name" and two from "description". The limit of six in the loop
        // makes a broken order fail here instead of looping for good.
        ASSERT_STREQ (nameOf (focused(), b), "OK");
        EXPECT_TRUE (key (plain (KeyPress::escapeKey)));
        EXPECT_FALSE (sp.isVisible());
        // The next case sends its shortcut from the preset list, so the focus has to be back there
        // before the loop goes on.
        ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return b.presetList.hasKeyboardFocus (true); }));
    }
}

TEST_F (FocusKeys, SavePanelReturnConfirmsFromNameAndTagsAndIsALineBreakInTheDescription)
{
    preset ("Pads/Pad A.K4748Preset");
    auto& b = open();
    showFolder ("Pads");
    focus (b.presetList);
    auto& sp = b.savePanel;
    // Does not exist yet. The folder should come from the one shown and the file name from the
    // name field.
    const auto written = root.getChildFile ("Pads/Fresh.K4748Preset");

    ASSERT_TRUE (key (with ('s', ctrl | shift)));
    ASSERT_TRUE (sp.isVisible());
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return sp.nameEditor.hasKeyboardFocus (false); }));
    // The texts are set directly, without a change notification, because this test is about Return
    // and not about typing.
    sp.nameEditor.setText ("Fresh", false);
    sp.tagsEditor.setText ("air", false);

    // Shift+Return and Alt+Return neither confirm nor type anything in the one-line fields.
    for (auto* field : {&sp.nameEditor, &sp.tagsEditor})
    {
        focus (*field);
        const auto before = field->getText();
        for (int mods : {shift, alt, shift | alt})
        {
            // The key must count as used although nothing happens. Comparing the text as well
            // catches a line break that slipped into a one-line field.
            EXPECT_TRUE (key (with (KeyPress::returnKey, mods)));
            EXPECT_TRUE (sp.isVisible());
            EXPECT_EQ (field->getText(), before);
        }
    }
    // Three modifier combinations in two fields make six presses, and none of them may have saved
    // the preset.
    EXPECT_FALSE (written.exists());

    // In the description Return starts a new line, with or without Shift.
    focus (sp.descriptionEditor);
    sp.descriptionEditor.setText ("ab", false);
    // The breaks have to land after "ab": with the caret at the start the result would be two line
    // breaks followed by "ab".
    sp.descriptionEditor.moveCaretToEnd();
    EXPECT_TRUE (key (plain (KeyPress::returnKey)));
    EXPECT_TRUE (key (with (KeyPress::returnKey, shift)));
    EXPECT_EQ (sp.descriptionEditor.getText(), "ab\n\n");
    EXPECT_TRUE (key (with (KeyPress::returnKey, alt)));
    EXPECT_EQ (sp.descriptionEditor.getText(), "ab\n\n") << "Alt+Return is nothing, there too";
    EXPECT_TRUE (sp.isVisible());
    EXPECT_FALSE (written.exists());

    // Return in the tags field runs OK: the preset is written where the form said.
    sp.descriptionEditor.setText ("airy", false);
    // The last form state before OK is name "Fresh", description "airy" and tags "air".
    focus (sp.tagsEditor);
    EXPECT_TRUE (key (plain (KeyPress::returnKey)));
    EXPECT_FALSE (sp.isVisible());
    ASSERT_TRUE (written.existsAsFile()) << b.statusText;
    k4748p::ValueRecord record;
    // Reads the file back, so the check covers what reached the disk and not just what the form
    // held. The note is "airy", so the line breaks tried earlier are gone.
    ASSERT_TRUE (k4748p::readPresetFile (written, record));
    EXPECT_EQ (record.note, "airy");
    EXPECT_EQ (record.tags, juce::StringArray ("air"));
}

TEST_F (FocusKeys, SearchBoxReturnAndDownGoToTheResultsEscapeClearsThenCloses)
{
    preset ("Pads/Pad A.K4748Preset", "warm");
    preset ("Pads/Pad B.K4748Preset", "bright");
    preset ("Bells/Bell.K4748Preset");
    auto& b = open();
    // Taken before any key is sent; moving into the results later must leave it as it is.
    const auto loadedBefore = loadedPath();
    // The index comes from a background thread. The wait of up to 20 seconds lets that thread end,
    // and the pump then lets its result be delivered. Without both, bankIndex could still be null
    // when the typing starts.
    b.pollThread.waitForThreadToExit (20000);
    DesktopRig::pump (50); // the poll's index arrives
    ASSERT_NE (b.bankIndex, nullptr);
    auto& box = b.searchBox;
    focus (box);

    // The letters go in one at a time through the window, so each has to reach the box and be
    // reported as used.
    for (char c : juce::String ("padx"))
        EXPECT_TRUE (key (letter (c)));
    // The search follows the typing through the message loop, so the loop has to run before the
    // list is looked at.
    DesktopRig::pump (30);
    EXPECT_EQ (box.getText(), "padx");
    // Mode 2 is the list of search results and mode 0 a folder's presets. No preset matches
    // "padx", so the list is empty.
    EXPECT_EQ (b.listMode, 2);
    EXPECT_TRUE (b.presets.isEmpty());

    EXPECT_TRUE (key (plain (KeyPress::backspaceKey)));
    DesktopRig::pump (30);
    EXPECT_EQ (box.getText(), "pad") << "Backspace is the box's own";
    // Removing the x leaves "pad", which matches Pad A and Pad B but not Bell.
    ASSERT_EQ (b.presets.size(), 2);
    // Refreshing the results must not take the focus away from someone who is still typing.
    EXPECT_TRUE (box.hasKeyboardFocus (false));

    // Down is the browser's: the caret stays where it was and the first result is selected.
    box.setCaretPosition (1);
    // The caret stands at 1 of 3, away from both ends, so a Down handled by the text field itself
    // would show as a moved caret.
    EXPECT_TRUE (key (plain (KeyPress::downKey)));
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.presetList.hasKeyboardFocus (true); }));
    EXPECT_EQ (b.presetList.getSelectedRow(), 0);
    // The order of the two results is not assumed: the expected note is chosen by whichever preset
    // came first.
    EXPECT_EQ (b.selectionDetail, b.presets[0].getFileNameWithoutExtension() == "Pad A" ? "warm" : "bright");
    EXPECT_EQ (box.getCaretPosition(), 1);
    // The selection is now a preset, so an action that depends on what was clicked last must no
    // longer mean the folder.
    EXPECT_FALSE (b.folderClickedLast);

    // Up on the first result goes back to the box; Return there goes to the results again.
    EXPECT_TRUE (key (plain (KeyPress::upKey)));
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return box.hasKeyboardFocus (false); }));
    EXPECT_TRUE (key (plain (KeyPress::returnKey)));
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.presetList.hasKeyboardFocus (true); }));
    EXPECT_EQ (b.presetList.getSelectedRow(), 0);
    EXPECT_EQ (loadedPath(), loadedBefore) << "nothing is loaded by moving there";
    EXPECT_TRUE (key (plain (KeyPress::upKey)));
    // Both Escapes that follow are meant for the box, so the focus has to be there first.
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return box.hasKeyboardFocus (false); }));

    EXPECT_TRUE (key (plain (KeyPress::escapeKey)));
    EXPECT_TRUE (box.getText().isEmpty());
    // Clearing the search also leaves the results and goes back to showing a folder.
    EXPECT_EQ (b.listMode, 0);
    EXPECT_TRUE (b.isVisible()) << "the first Escape only clears";
    EXPECT_TRUE (key (plain (KeyPress::escapeKey)));
    EXPECT_FALSE (b.isVisible());
}

TEST_F (FocusKeys, EscapeAndTheSaveShortcutsWorkFromEitherList)
{
    preset ("Pads/Pad A.K4748Preset");
    auto& b = open();
    showFolder ("Pads");
    // Without a loaded preset SAVE would have nothing to write over, and its cases could not show
    // a fixed name.
    b.loadPresetRow (0, false);
    auto& sp = b.savePanel;

    // What a key should lead to, whichever of the two lists has the focus.
    enum Outcome
    {
        closes,
        save,
        saveAs,
        nothing
    };
    struct Case
    {
        KeyPress k;
        Outcome outcome;
    };
    // Both letter cases are tried with and without Shift: the Shift modifier chooses between SAVE
    // and SAVE AS, not the case of the letter. Alt cancels the shortcut, even together with Ctrl.
    const std::vector<Case> cases{{plain (KeyPress::escapeKey), closes},
                                  {with ('s', ctrl, 0x13), save},
                                  {with ('S', ctrl, 0x13), save},
                                  {with ('s', ctrl | shift, 0x13), saveAs},
                                  {with ('S', ctrl | shift, 0x13), saveAs},
                                  {with ('s', ctrl | alt, 0x13), nothing},
                                  {with ('s', ctrl | alt | shift, 0x13), nothing},
                                  {with ('s', alt, 's'), nothing}};

    // The casts give both lists one pointer type, which the braced list needs. Two lists with
    // eight keys each make sixteen rounds.
    for (auto* list : {static_cast<juce::Component*> (&b.presetList), static_cast<juce::Component*> (&b.categoryList)})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (nameOf (list, b)) + " " + c.k.getTextDescription());
            // A round that ended in Escape leaves the browser closed, and one that saved leaves
            // the panel open. Undoing both here makes the rounds independent of their order.
            if (! b.isVisible())
                b.setOpen (true);
            b.closeSavePanel();
            focus (*list);

            // The result is not checked, because a key with no outcome here may still be used by
            // the list.
            key (c.k);
            EXPECT_EQ (b.isVisible(), c.outcome != closes);
            EXPECT_EQ (sp.isVisible(), c.outcome == save || c.outcome == saveAs);
            if (sp.isVisible())
            {
                // SAVE and SAVE AS open the same panel, so the read-only name is what tells them
                // apart.
                EXPECT_EQ (sp.nameEditor.isReadOnly(), c.outcome == save) << "SAVE keeps the loaded name fixed";
            }
            EXPECT_FALSE (b.warningPanel.isVisible());
        }
}

TEST_F (FocusKeys, DeleteAndBackspaceAskAboutTheFolderOrThePreset)
{
    preset ("Pads/Pad A.K4748Preset");
    preset ("Pads/Pad B.K4748Preset");
    root.getChildFile ("Empty").createDirectory();
    auto& b = open();
    auto& w = b.warningPanel;

    // folderClickedBefore is the value forced into the browser before the key. A presetRow of -1
    // means that no row is selected.
    struct Case
    {
        const char* what;
        const char* folder;
        bool fromCategories;
        int presetRow;
        bool folderClickedBefore;
        const char* question;
    };
    // The first two cases set the focus against folderClickedLast. With the categories focused the
    // folder is meant although the flag is false; with the presets focused Pad B, row 1, is meant
    // although the flag is true. In the third the list has nothing to delete, so the question
    // falls back to the folder.
    const std::vector<Case> cases{
        {"the category list, a preset still selected",
         "Pads",
         true,
         1,
         false,
         "Move the folder \"Pads\" to the Trash?\n\nIt contains 2 presets, which go with it. You can put them back from the "
         "Trash."},
        {"the preset list, the folder clicked last", "Pads", false, 1, true, "Delete \"Pad B\"?"},
        {"an empty preset list", "Empty", false, -1, false, "Move the folder \"Empty\" to the Trash?\n\nIt is empty."},
    };

    for (int code : {(int) KeyPress::deleteKey, (int) KeyPress::backspaceKey})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (code == KeyPress::deleteKey ? ", Delete" : ", Backspace"));
            showFolder (c.folder);
            if (c.presetRow >= 0)
                b.presetList.selectRow (c.presetRow);
            focus (c.fromCategories ? static_cast<juce::Component&> (b.categoryList) : b.presetList);
            // Set after the folder, the row and the focus, because changing the selection can
            // change this flag.
            b.folderClickedLast = c.folderClickedBefore;

            EXPECT_TRUE (key (plain (code)));
            ASSERT_TRUE (w.isVisible()) << b.statusText;
            EXPECT_EQ (w.message, c.question);
            // Each question is cancelled, so both folders are still whole for the next round.
            EXPECT_TRUE (key (plain (KeyPress::escapeKey)));
            EXPECT_FALSE (w.isVisible());
        }
    // Two keys with three cases each have asked six questions by now, and cancelling them must
    // have moved nothing.
    EXPECT_TRUE (root.getChildFile ("Empty").isDirectory());
    EXPECT_EQ (root.getChildFile ("Pads").getNumberOfChildFiles (juce::File::findFiles), 2);

    // Confirmed from the empty list, the folder itself goes to the Trash.
    showFolder ("Empty");
    focus (b.presetList);
    EXPECT_TRUE (key (plain (KeyPress::deleteKey)));
    ASSERT_TRUE (w.isVisible());
    EXPECT_TRUE (key (plain (KeyPress::returnKey)));
    EXPECT_FALSE (root.getChildFile ("Empty").exists()) << b.statusText;
    // The other folder keeps its two presets: only the folder that was shown is removed.
    EXPECT_EQ (root.getChildFile ("Pads").getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (FocusKeys, RightAndReturnInTheCategoriesLoadIntoTheOpenBrowser)
{
    const auto padA = preset ("Pads/Pad A.K4748Preset", "warm");
    const auto padB = preset ("Pads/Pad B.K4748Preset", "bright");
    root.getChildFile ("Empty").createDirectory();
    auto& b = open();
    auto& cats = b.categoryList;

    // Down moves the category list onto Pads, which shows it with no preset selected.
    cats.selectRow (folderRow ("Pads") - 1);
    focus (cats);
    // The selection starts on the row just above Pads, so a single Down lands on it.
    EXPECT_TRUE (key (plain (KeyPress::downKey)));
    ASSERT_EQ (cats.getSelectedRow(), folderRow ("Pads"));
    ASSERT_EQ (b.presets.size(), 2);
    // -1 means no selected row. Moving onto a folder shows its presets without choosing or loading
    // one.
    EXPECT_EQ (b.presetList.getSelectedRow(), -1);
    EXPECT_TRUE (b.folderClickedLast);

    // Right: the first preset is selected, shown and loaded; the browser stays open.
    EXPECT_TRUE (key (plain (KeyPress::rightKey)));
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.presetList.hasKeyboardFocus (true); }));
    EXPECT_EQ (b.presetList.getSelectedRow(), 0);
    EXPECT_EQ (b.selectionDetail, "warm");
    // Being selected and being loaded are separate things, so the row, the detail line and the
    // processor's path are each checked.
    EXPECT_EQ (loadedPath(), padA.getFullPathName());
    EXPECT_TRUE (b.isVisible());
    EXPECT_FALSE (b.folderClickedLast);

    // Down in the presets loads the next one as the selection moves.
    EXPECT_TRUE (key (plain (KeyPress::downKey)));
    EXPECT_EQ (b.presetList.getSelectedRow(), 1);
    // Moving by keyboard is enough to load: no Return was pressed between the two presets.
    EXPECT_EQ (loadedPath(), padB.getFullPathName());
    EXPECT_EQ (b.selectionDetail, "bright");

    // Return with a preset selected loads that one, not the first.
    b.loadPresetRow (0, false);
    // Row 0 is loaded and row 1 selected, so the two possible answers differ: loading the first
    // preset would give Pad A, loading the selected one gives Pad B.
    b.presetList.selectRow (1);
    focus (cats);
    EXPECT_TRUE (key (plain (KeyPress::returnKey)));
    EXPECT_EQ (loadedPath(), padB.getFullPathName());
    EXPECT_EQ (b.presetList.getSelectedRow(), 1);
    // Return in the categories keeps the browser open, while Return on a row of the preset list
    // closes it.
    EXPECT_TRUE (b.isVisible());

    // An empty folder: the presets take focus and the line says why nothing loaded.
    for (int code : {(int) KeyPress::rightKey, (int) KeyPress::returnKey})
    {
        // The round before moved the focus to the presets, so each key starts again from the
        // category list.
        showFolder ("Empty");
        focus (cats);
        EXPECT_TRUE (key (plain (code)));
        EXPECT_EQ (b.statusText, "No preset here to load.");
        EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.presetList.hasKeyboardFocus (true); }));
        // Pad B stays loaded: a folder without presets must not unload or replace it.
        EXPECT_EQ (loadedPath(), padB.getFullPathName());
    }
}

TEST_F (FocusKeys, ReturnUpAndLeftInThePresets)
{
    const auto padB = preset ("Pads/Pad B.K4748Preset");
    preset ("Pads/Pad A.K4748Preset");
    root.getChildFile ("Empty").createDirectory();
    auto& b = open();
    // Searches are run further down, so the poll has to be finished and its result delivered
    // before the test goes on.
    b.pollThread.waitForThreadToExit (20000);
    DesktopRig::pump (50);
    const auto loadedBefore = loadedPath();

    // Return without a row, in a full and in an empty list: a line, and the browser stays.
    for (const auto& [folder, line] : {std::pair<const char*, const char*> ("Pads", "Select a preset first."),
                                       std::pair<const char*, const char*> ("Empty", "No preset here to load.")})
    {
        // Showing a folder leaves no row selected. Pads has presets to choose from, so the line
        // asks for one; Empty has none, so it says so.
        showFolder (folder);
        focus (b.presetList);
        EXPECT_TRUE (key (plain (KeyPress::returnKey)));
        EXPECT_EQ (b.statusText, line);
        EXPECT_TRUE (b.isVisible());
        EXPECT_EQ (loadedPath(), loadedBefore);
    }

    // Up on the first row of a folder is the list's own: focus and selection stay.
    showFolder ("Pads");
    b.presetList.selectRow (0);
    focus (b.presetList);
    // The same key on the first search result would move to the search box. In a folder there is
    // no such step, so the key is used but changes nothing.
    EXPECT_TRUE (key (plain (KeyPress::upKey)));
    EXPECT_TRUE (b.presetList.hasKeyboardFocus (true));
    EXPECT_EQ (b.presetList.getSelectedRow(), 0);

    // Left: the categories take focus, keep their row, and the presets lose theirs.
    b.presetList.selectRow (1);
    // With no category row selected, the row found afterwards must have been chosen by the Left
    // key.
    b.categoryList.deselectAllRows();
    EXPECT_TRUE (key (plain (KeyPress::leftKey)));
    EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.categoryList.hasKeyboardFocus (true); }));
    EXPECT_EQ (b.categoryList.getSelectedRow(), folderRow ("Pads")) << "the folder's row, chosen when none was selected";
    EXPECT_EQ (b.presetList.getNumSelectedRows(), 0);
    // The folder is the current target again, and with no preset selected the detail line has
    // nothing to show.
    EXPECT_TRUE (b.folderClickedLast);
    EXPECT_TRUE (b.selectionDetail.isEmpty());

    // In the results: Up from the first row, or from an empty list, returns to the box.
    for (const char* text : {"pad", "nothing like it"})
    {
        SCOPED_TRACE (text);
        // Set without a notification, so the search is run by hand on the next line and the list
        // is ready at once.
        b.searchBox.setText (text, false);
        b.runSearch();
        ASSERT_EQ (b.listMode, 2);
        // "pad" has results and so a first row to leave from. The other text should find nothing,
        // and Up then has to work with no row at all.
        if (! b.presets.isEmpty())
            b.presetList.selectRow (0);
        focus (b.presetList);
        EXPECT_TRUE (key (plain (KeyPress::upKey)));
        EXPECT_TRUE (DesktopRig::pumpUntil ([&] { return b.searchBox.hasKeyboardFocus (false); }));
    }

    // Left in search mode with no category row selected picks the Search row.
    b.searchBox.setText ("pad", false);
    b.runSearch();
    b.categoryList.deselectAllRows();
    focus (b.presetList);
    EXPECT_TRUE (key (plain (KeyPress::leftKey)));
    // Row 1 is the Search row. The folders begin at row 2.
    EXPECT_EQ (b.categoryList.getSelectedRow(), 1);

    // Return on a row loads it and closes the browser.
    b.clearSearch();
    showFolder ("Pads");
    // The row is looked up by file, so the test does not depend on how the folder is sorted.
    b.presetList.selectRow (b.presets.indexOf (padB));
    focus (b.presetList);
    EXPECT_TRUE (key (plain (KeyPress::returnKey)));
    EXPECT_EQ (loadedPath(), padB.getFullPathName());
    EXPECT_FALSE (b.isVisible());
}

TEST_F (FocusKeys, KeyStateChangesStopAtTheBrowserOnlyWhileAPanelIsOpen)
{
    preset ("Pads/Pad A.K4748Preset");
    auto& b = open();
    showFolder ("Pads");
    focus (b.presetList);

    // Without a panel the browser must let key state changes through. It is asked directly, then
    // by way of the window's peer, which also covers the components between the focus and the
    // window.
    EXPECT_FALSE (b.keyStateChanged (true));
    EXPECT_FALSE (desk->peer().handleKeyUpOrDown (true)) << "nothing on the way takes it";

    // The action is null because this question is cancelled and not confirmed.
    b.showWarning ("Delete \"Pad A\"?", nullptr);
    // The peer starts at the focused component, so the browser has to hold the focus before that
    // route is tried.
    ASSERT_TRUE (DesktopRig::pumpUntil ([&] { return b.hasKeyboardFocus (false); }));
    EXPECT_TRUE (b.keyStateChanged (true));
    EXPECT_TRUE (b.keyStateChanged (false));
    EXPECT_TRUE (desk->peer().handleKeyUpOrDown (true)) << "stopped at the browser";
    // The warning has to go first, because it would swallow the Ctrl+Shift+S that follows.
    key (plain (KeyPress::escapeKey));

    ASSERT_TRUE (key (with ('s', ctrl | shift)));
    ASSERT_TRUE (b.savePanel.isVisible());
    EXPECT_TRUE (b.keyStateChanged (true));

    // A panel left showing in a hidden browser stops nothing.
    b.setVisible (false);
    // Hiding a parent does not change a child's own visible flag, so the save panel still counts
    // as visible here. The browser's own visibility has to be considered too, or a hidden browser
    // would go on stopping keys.
    EXPECT_FALSE (b.keyStateChanged (true));
    EXPECT_FALSE (b.handleKey (plain (KeyPress::escapeKey), nullptr)) << "a hidden browser takes no key";
}

//==============================================================================
namespace
{
// Counts the Return and Delete keys that get as far as the list's model. Five rows leave room to
// move both ways from row 2.
struct CountingModel : juce::ListBoxModel
{
    int getNumRows() override { return 5; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    void returnKeyPressed (int) override { ++returns; }
    void deleteKeyPressed (int) override { ++deletes; }
    int returns = 0, deletes = 0;
};
} // namespace

TEST (BrowserKeyHooks, AKeyTheHookTakesNeverReachesTheListOrTheField)
{
    CountingModel model;
    BrowserListBox list ("list", &model);
    list.setBounds (0, 0, 200, 200);
    // Makes the list take its row count from the model before any row is selected.
    list.updateContent();
    std::vector<int> moves;
    // Collects the rows reported after a move by keyboard, which lets the test tell that a taken
    // key reports none.
    list.onKeyboardRowChange = [&] (int row) { moves.push_back (row); };

    // used is the expected result of keyPressed(), and the other fields are what should be found
    // after it.
    struct Case
    {
        KeyPress k;
        bool hookTakes;
        bool used;
        int rowAfter, returns, deletes;
        std::vector<int> moves;
    };
    // Every case starts on row 2. A Down that is passed on gives row 3 and the report {3}; Home
    // gives row 0 and {0}. A taken key leaves row 2 and no report but still counts as used. The
    // letter q is wanted by neither the hook nor the list, so it comes back unused.
    const std::vector<Case> cases{
        {plain (KeyPress::downKey), true, true, 2, 0, 0, {}},
        {plain (KeyPress::downKey), false, true, 3, 0, 0, {3}},
        {plain (KeyPress::upKey), false, true, 1, 0, 0, {1}},
        {plain (KeyPress::returnKey), true, true, 2, 0, 0, {}},
        {plain (KeyPress::returnKey), false, true, 2, 1, 0, {}},
        {plain (KeyPress::deleteKey), true, true, 2, 0, 0, {}},
        {plain (KeyPress::deleteKey), false, true, 2, 0, 1, {}},
        {plain (KeyPress::homeKey), false, true, 0, 0, 0, {0}},
        {letter ('q'), false, false, 2, 0, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.k.getTextDescription() + (c.hookTakes ? " taken" : " passed"));
        list.selectRow (2);
        model.returns = model.deletes = 0;
        // Cleared after the starting row is selected, so that anything reported for that step is
        // not counted.
        moves.clear();
        int asked = 0;
        // Set anew in each round because it refers to that round's case and counter.
        list.onKey = [&] (const KeyPress&)
        {
            ++asked;
            return c.hookTakes;
        };

        EXPECT_EQ (list.keyPressed (c.k), c.used);
        // The hook is asked exactly once for each key, also when the list goes on to handle it.
        EXPECT_EQ (asked, 1);
        EXPECT_EQ (list.getSelectedRow(), c.rowAfter);
        EXPECT_EQ (model.returns, c.returns);
        EXPECT_EQ (model.deletes, c.deletes);
        EXPECT_EQ (moves, c.moves);
    }

    // The search field: a taken key leaves text and caret alone; a passed one edits.
    SearchEditor box;
    box.setBounds (0, 0, 200, 24);
    for (bool takes : {true, false})
    {
        box.setText ("pad", false);
        box.setCaretPosition (3);
        box.onKey = [takes] (const KeyPress&) { return takes; };
        // Both keys count as used in either round, so the text shows the difference. Taken, "pad"
        // stays. Passed on, Backspace gives "pa" and the s makes it "pas".
        EXPECT_TRUE (box.keyPressed (plain (KeyPress::backspaceKey)));
        EXPECT_TRUE (box.keyPressed (letter ('s')));
        EXPECT_EQ (box.getText(), takes ? "pad" : "pas");
    }
}
