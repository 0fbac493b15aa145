// The browser's keyboard: one decision for every key that reaches it, from the lists and the
// search box (asked first, with themselves as origin) or travelling up from any other child.
#include "browser/NVBankBrowser.h"

namespace
{
// Any keyboard modifier rules a match out, so Ctrl+Delete or Shift+Escape is not taken for the
// bare key.
bool isPlain (const juce::KeyPress& key, int keyCode)
{
    return key.getKeyCode() == keyCode && ! key.getModifiers().isAnyModifierKeyDown();
}

bool isPlainReturn (const juce::KeyPress& key)
{
    return isPlain (key, juce::KeyPress::returnKey);
}

/** Tab alone or with Shift; forward is false with Shift. */
bool isTab (const juce::KeyPress& key, bool& forward)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return false;
    // JUCE keeps held mouse buttons in the same flags; left in, they would make the raw comparison
    // below fail.
    const auto mods = key.getModifiers().withoutMouseButtons();
    forward = ! mods.isShiftDown();
    // With Shift taken out, whatever flag remains spoils the match, so Ctrl+Tab returns false.
    // forward has been written by then, so callers may read it only after a true result.
    return mods.withoutFlags (juce::ModifierKeys::shiftModifier).getRawFlags() == 0;
}

/** Ctrl+S or Ctrl+Shift+S exactly, the letter in either case; saveAs with Shift. */
bool isSaveShortcut (const juce::KeyPress& key, bool& saveAs)
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    const int flags = key.getModifiers().withoutMouseButtons().getRawFlags();
    if (flags != ctrl && flags != (ctrl | shift))
        return false;
    if (key.getKeyCode() != 's' && key.getKeyCode() != 'S')
        return false;
    saveAs = flags == (ctrl | shift);
    return true;
}
} // namespace

// Hands each child's keys to handleKey with the child as origin. The callbacks hold a bare this,
// so they must not be called after the browser is gone.
void NVBankBrowser::connectKeys()
{
    searchBox.onKey = [this] (const juce::KeyPress& key) { return handleKey (key, &searchBox); };
    categoryList.onKey = [this] (const juce::KeyPress& key) { return handleKey (key, &categoryList); };
    presetList.onKey = [this] (const juce::KeyPress& key) { return handleKey (key, &presetList); };

    // The lists' own navigation keys moved the selection: show that view, or load that preset.
    categoryList.onKeyboardRowChange = [this] (int row)
    {
        folderClickedLast = true;
        // Category rows are offset by two: row 0 is the favourites, row 1 the search view, which
        // needs no action here, and row 2 is folders[0].
        if (row == 0)
            showFavourites();
        else if (row >= 2)
        {
            // showFolder comes first, so listMode has already left search mode when clearSearch
            // runs.
            showFolder (row - 2);
            clearSearch();
        }
    };
    presetList.onKeyboardRowChange = [this] (int row)
    {
        showDetailFor (row);
        // Loading with false keeps the browser open, so arrowing down the list loads one preset
        // after another.
        loadPresetRow (row, false);
    };
}

// Catches what travels up from the children. Ctrl+S refused by handleSearchKey, for example, opens
// the save panel if it arrives here, because a null origin leads to handleListKey.
bool NVBankBrowser::keyPressed (const juce::KeyPress& key)
{
    return handleKey (key, nullptr);
}

bool NVBankBrowser::keyStateChanged (bool isKeyDown)
{
    juce::ignoreUnused (isKeyDown);
    // Claims key state changes while a panel is open, which stops JUCE from passing them on to the
    // parents.
    return isVisible() && isPanelShowing();
}

bool NVBankBrowser::handleKey (const juce::KeyPress& key, juce::Component* origin)
{
    if (! isVisible())
        return false;
    // The panels are asked before the origin is looked at, and the warning before the save panel.
    // A key typed in a list behind an open panel therefore still goes to the panel.
    if (warningPanel.isVisible())
        return handleWarningKey (key);
    if (savePanel.isVisible())
        return handleSavePanelKey (key);
    if (origin == &searchBox)
        return handleSearchKey (key);
    return handleListKey (key, origin);
}

//==============================================================================
void NVBankBrowser::moveFocusInPanel (bool forward)
{
    auto* target = nextPanelFocus (juce::Component::getCurrentlyFocusedComponent(), forward);
    if (target == nullptr)
        return;
    // The panel buttons take focus only from the keyboard.
    if (auto* button = dynamic_cast<juce::Button*> (target))
        button->setWantsKeyboardFocus (true);
    // The wish for focus has to be set before this call, because JUCE does not give the focus to a
    // component that does not want it.
    target->grabKeyboardFocus();
}

bool NVBankBrowser::handleWarningKey (const juce::KeyPress& key)
{
    bool forward = true;
    if (isTab (key, forward))
        moveFocusInPanel (forward);
    else if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // The callback is copied before it runs, so it can replace or clear onCancel without
        // destroying the function being executed. With no callback set, the panel is just hidden.
        if (auto cancel = warningPanel.onCancel)
            cancel();
        else
            warningPanel.setVisible (false);
    }
    else if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Modifiers are not looked at here: Shift+Return confirms as well. With no onConfirm the
        // key is used up and the question stays.
        if (auto confirm = warningPanel.onConfirm)
            confirm();
    }
    // Everything else is swallowed: nothing behind the question may act.
    return true;
}

// Returns true on each path, so no key that gets here reaches the lists or the parents while the
// panel is open.
bool NVBankBrowser::handleSavePanelKey (const juce::KeyPress& key)
{
    bool forward = true;
    if (isTab (key, forward))
    {
        moveFocusInPanel (forward);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        closeSavePanel();
        return true;
    }
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return true;

    const auto mods = key.getModifiers();
    // Ctrl+Return passes this test and confirms like a bare Return. Alt+Return and
    // Ctrl+Shift+Return end here without effect.
    if (mods.isShiftDown() || mods.isAltDown())
    {
        // The text editor takes only a plain Return as a line break; Shift+Return is one too.
        auto& description = savePanel.descriptionEditor;
        if (mods.isShiftDown() && ! mods.isAltDown() && ! mods.isCtrlDown() && description.hasKeyboardFocus (false) &&
            ! description.isReadOnly())
            description.insertTextAtCaret ("\n");
        return true;
    }

    // Return confirms the way OK does; a disabled panel takes the key and does nothing.
    if (savePanel.isEnabled() && savePanel.okButton.isEnabled())
        if (auto confirm = savePanel.okButton.onClick)
            confirm();
    return true;
}

bool NVBankBrowser::handleSearchKey (const juce::KeyPress& key)
{
    if (isPlainReturn (key) || isPlain (key, juce::KeyPress::downKey))
    {
        // Moves into the results and selects the first one if no valid row is selected.
        focusPresets (true);
        return true;
    }
    if (isPlain (key, juce::KeyPress::escapeKey))
    {
        // Escape works in two steps: the first press empties the box, and the next one, with the
        // box empty, closes the browser.
        if (searchBox.getText().isNotEmpty())
            clearSearch();
        else
            setOpen (false);
        return true;
    }
    return false;
}

// A false result leaves the key to the list's own navigation, whose row changes come back through
// the onKeyboardRowChange callbacks.
bool NVBankBrowser::handleListKey (const juce::KeyPress& key, juce::Component* origin)
{
    const bool fromCategories = origin == &categoryList;
    const bool fromPresets = origin == &presetList;
    const int presetRow = presetList.getSelectedRow (0);
    // Covers both -1 for no selection and a selected row that lies beyond the present end of
    // presets.
    const bool rowValid = juce::isPositiveAndBelow (presetRow, presets.size());

    if (isPlain (key, juce::KeyPress::escapeKey))
    {
        setOpen (false);
        return true;
    }

    bool saveAs = false;
    if (isSaveShortcut (key, saveAs))
    {
        openSavePanel (saveAs);
        return true;
    }

    // With an origin that is neither list, folderClickedLast keeps the value the last click or
    // move gave it, and that decides what is deleted.
    if (isPlain (key, juce::KeyPress::deleteKey) || isPlain (key, juce::KeyPress::backspaceKey))
    {
        // From an empty preset list there is only the folder to ask about.
        if (fromCategories)
            folderClickedLast = true;
        else if (fromPresets)
            folderClickedLast = presets.isEmpty();
        onDeleteClicked();
        return true;
    }

    if (fromCategories && (isPlain (key, juce::KeyPress::rightKey) || isPlainReturn (key)))
    {
        focusPresets (true);
        // The row is read afresh because focusPresets may just have selected row 0, while
        // presetRow dates from before that.
        const int row = presetList.getSelectedRow (0);
        if (juce::isPositiveAndBelow (row, presets.size()))
            loadPresetRow (row, false);
        else
            setStatus (nothingToLoadMessage());
        return true;
    }

    if (! fromPresets)
        return false;

    if (isPlain (key, juce::KeyPress::upKey))
    {
        // Up leaves the list for the search box only in the search view, from the top row or an
        // empty list. Otherwise the list moves its own selection.
        if (listMode != 2 || ! (presetRow == 0 || presets.isEmpty()))
            return false;
        searchBox.grabKeyboardFocus();
        return true;
    }

    if (isPlainReturn (key))
    {
        // Return here loads and closes the browser; Return on a category loads and keeps it open.
        if (rowValid)
            loadPresetRow (presetRow, true);
        else
            setStatus (nothingToLoadMessage());
        return true;
    }

    if (isPlain (key, juce::KeyPress::leftKey))
    {
        focusCategories();
        // Without a selection, the next focusPresets (true) starts at the first row again.
        presetList.deselectAllRows();
        showDetailFor (-1);
        return true;
    }
    return false;
}

//==============================================================================
void NVBankBrowser::focusPresets (bool selectFirst)
{
    if (selectFirst && ! juce::isPositiveAndBelow (presetList.getSelectedRow (0), presets.size()) && ! presets.isEmpty())
        presetList.selectRow (0);
    presetList.grabKeyboardFocus();
    folderClickedLast = false;
    showDetailFor (presetList.getSelectedRow (0));
}

void NVBankBrowser::focusCategories()
{
    if (categoryList.getSelectedRow (0) < 0)
        categoryList.selectRow (categoryRowForMode());
    categoryList.grabKeyboardFocus();
    folderClickedLast = true;
}

int NVBankBrowser::categoryRowForMode() const
{
    if (listMode == 1)
        return 0;
    if (listMode == 2)
        return 1;
    // The inverse of row - 2 in connectKeys: folder 0 sits on row 2.
    return selectedFolder + 2;
}
