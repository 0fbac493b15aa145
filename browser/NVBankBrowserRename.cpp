// RENAME, RENAME FOLDER and NEW FOLDER, and the click on the detail line that opens RENAME.
#include "browser/NVBankBrowser.h"

#include "browser/BankIndex.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankFolders.h"
#include "store/BankRoot.h"
#include "store/Favourites.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"
#include "store/SafeWrite.h"
#include "store/SaveTarget.h"

namespace
{
// Used once below, to turn a new name into a file name. Names in RenameCapture and ValueRecord are
// held without it.
const juce::String presetExtension{".K4748Preset"};

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// Joins the tags with commas and runs them through splitTags, the same function confirmRename
// applies to the field on the way back, so the user edits the tags in the form they will be stored
// in. {"pad", "soft"} shows as "pad, soft".
juce::String joinedTags (const juce::StringArray& tags)
{
    return k4748p::splitTags (tags.joinIntoString (",")).joinIntoString (", ");
}
} // namespace

// An empty result means the name passes. Folder names go through the same rules as preset names,
// because confirmFolderName asks here too.
juce::String NVBankBrowser::nameRuleProblem (const juce::String& name)
{
    const auto problem = k4748p::validatePresetName (name);
    return problem.isEmpty() ? problem : k4748p::capitaliseFirstLetter (problem);
}

//==============================================================================
void NVBankBrowser::onRenameClicked()
{
    const int row = presetList.getSelectedRow (0);
    const bool rowValid = juce::isPositiveAndBelow (row, presets.size());

    // A selected preset wins over the folder clicked last; the folder branch runs only when no
    // valid row is selected. With folderClickedLast set, no row and selectedFolder 2, folders[2]
    // is renamed. With selectedFolder 0 the click is refused, because index 0 is the bank itself.
    if (folderClickedLast && ! rowValid)
    {
        if (listMode != 0)
            setStatus (viewName() + " is a view, not a folder. Click a preset to rename it, or pick a folder on the left.");
        else if (selectedFolder > 0 && selectedFolder < folders.size())
            openRenameFolder (folders[selectedFolder]);
        else
            setStatus ("That is the preset bank itself, not a folder. Select a folder to rename it.");
        return;
    }

    if (! rowValid)
    {
        setStatus ("Select a preset to rename, or pick a folder on the left.");
        return;
    }

    openRenameOf (presets[row]);
}

// Captures path, file time and parsed record when the panel opens. The confirm step works from
// that capture and not from the list, so selecting another row while the panel is open does not
// change which file is renamed.
void NVBankBrowser::openRenameOf (const juce::File& file)
{
    resetSavePanel();
    renamePending = true;
    RenameCapture captured;
    captured.path = file;

    if (isDefaultPresetFile (captured.path))
    {
        setStatus ("\"Default\" is the startup preset and cannot be renamed. Every new instance looks for it by that name.");
        resetSavePanel();
        return;
    }

    // Taken before the contents are read. A write landing between the two steps then shows up as a
    // change at confirm; the other way round, an outdated record would pass as current.
    captured.fileTime = bankindex::fileTimeMs (captured.path);
    captured.oldName = captured.path.getFileNameWithoutExtension();
    if (! k4748p::readPresetFile (captured.path, captured.record))
    {
        setStatus (describeReadFailure (captured.path, "nothing renamed"));
        resetSavePanel();
        return;
    }

    PanelSetup setup;
    setup.mode = PanelMode::rename;
    setup.name = captured.oldName;
    // The field gets the note normalised without a mode. confirmRename normalises the edited text
    // again with the record's own hasMode and mode.
    setup.description = k4748p::normaliseModeLine (captured.record.note, false, 0);
    setup.tags = joinedTags (captured.record.tags);
    // The capture is copied into the lambda, since the local one is gone by the time the user
    // confirms.
    setup.onConfirm = [this, captured] { renamePreset (captured); };
    openSavePanelIn (setup);
}

// Takes the field texts as they stand at the confirm click. The result can be dropped: a
// successful rename hides the panel in finishRename, and confirmRename itself does not hide it on
// a refusal.
void NVBankBrowser::renamePreset (const RenameCapture& captured)
{
    confirmRename (
        captured, savePanel.nameEditor.getText(), savePanel.descriptionEditor.getText(), savePanel.tagsEditor.getText());
}

// Checks in order: the typed text, that the file is still there, that it is unchanged since the
// panel opened, that the final name is allowed and that it is free. The move is the first step
// that touches the disk, so each refusal before it can truthfully say that nothing was renamed.
// True means the file was moved, even if its star or metadata could not follow.
bool NVBankBrowser::confirmRename (const RenameCapture& captured,
                                   const juce::String& nameText,
                                   const juce::String& description,
                                   const juce::String& tagsText)
{
    const auto name = nameText.trim();
    if (const auto problem = nameRuleProblem (name); problem.isNotEmpty())
    {
        setStatus (problem);
        return false;
    }
    if (! checkNoteLength (description) || ! checkTags (tagsText))
        return false;

    const auto& path = captured.path;
    const auto& oldName = captured.oldName;
    const auto attributes = platform::getFileAttributes (path);
    if (! attributes.isRegularFile)
    {
        // The parent is looked up only to choose the message. For Pads/Warm, a missing Pads gives
        // the long text about the folder; if Pads is there, the message depends on whether
        // something that is a folder now has the preset's name.
        const bool folderThere = platform::getFileAttributes (path.getParentDirectory()).isFolder;
        if (folderThere && attributes.isFolder)
            setStatus ("A folder now has the name " + quoted (oldName) + ". The preset file is gone. Nothing was renamed.");
        else if (folderThere)
            setStatus (quoted (oldName) + " is gone (moved or deleted outside K4748). Nothing was renamed.");
        else
            setStatus ("The folder that held " + quoted (oldName) +
                       " was renamed, moved or deleted outside K4748. K4748 does not guess which folder it became. Nothing was "
                       "renamed - close this, find the preset in the browser and rename it there.");
        return false;
    }

    if (k4748p::changedOnDisk (path, captured.fileTime))
    {
        setStatus (quoted (oldName) + " changed on disk since you opened RENAME (another instance, or " +
                   k4748p::fileManagerName() +
                   "). Nothing was renamed - close this and reopen RENAME to work from the current "
                   "contents.");
        return false;
    }

    // Starts from the captured record, so whatever is not set here, such as the mode, is carried
    // over as it was read.
    auto record = captured.record;
    record.name = k4748p::normaliseModeSuffix (name, record.hasMode, record.mode);
    record.note = k4748p::normaliseModeLine (description, record.hasMode, record.mode);
    record.tags = k4748p::splitTags (tagsText);
    const auto newName = record.name;

    // The name is checked a second time because normaliseModeSuffix may have changed it: a text
    // that passed as typed can break a rule once the suffix is settled.
    if (const auto problem = nameRuleProblem (newName); problem.isNotEmpty())
    {
        setStatus (problem);
        return false;
    }

    const auto newPath = childPath (path.getParentDirectory(), newName + presetExtension);
    // Changing "warm" to "Warm" must skip the exists check: on a file system that ignores case,
    // the new path finds the file being renamed and the rename would be refused. An unchanged
    // name, with only the description or tags edited, takes this route as well.
    const bool sameIgnoringCase = newPath.getFullPathName().equalsIgnoreCase (path.getFullPathName());
    if (! sameIgnoringCase && platform::getFileAttributes (newPath).isRegularFile)
    {
        setStatus (quoted (newName) + " already exists there. Nothing was renamed.");
        return false;
    }

    // Both times must be read before the move. Afterwards there is no file at the old path to ask,
    // and finishRename needs the pair to tell whether the processor was up to date with the file.
    const auto oldTime = bankindex::fileTimeMs (path);
    const auto procTime = processor.getCurrentPresetTime();
    // childPath can hand back an empty File, which is refused before any move. The move itself
    // must not replace anything, because the name may have been taken since the check above.
    if (newPath == juce::File() || ! k4748p::moveFileNoReplace (path, newPath))
    {
        setStatus ("Could not rename that file to " + quoted (newName) +
                   ". Something took that name just now, or the folder refused the write. Nothing was renamed.");
        return false;
    }

    finishRename (captured, record, newPath, oldTime, procTime);
    return true;
}

// Brings everything that refers to the old path in line with the new one: stars, file contents,
// current preset, A/B slots and the list. The move is not undone from here on, so a failure with
// the stars or the metadata only adds to the status text.
void NVBankBrowser::finishRename (const RenameCapture& captured,
                                  const k4748p::ValueRecord& record,
                                  const juce::File& newPath,
                                  std::int64_t oldTime,
                                  std::int64_t procTime)
{
    const auto& path = captured.path;
    const auto& newName = record.name;

    juce::String starError;
    k4748p::moveFavourites (path, newPath, starError);
    if (newPath.getFullPathName() != path.getFullPathName())
        markPathDirty (path);
    // Rewritten only after the move has succeeded, so a refused move leaves the old file's
    // contents alone. If this fails, the file has its new name but its old contents.
    const bool contentsOk = k4748p::rewritePresetMetadata (newPath, record);

    bool wasLoaded = false, hasLoaded = false;
    {
        // Settled before forgetDeletedPreset is called, so the answer cannot depend on what that
        // call does to the current preset. The lock covers just the read and is released before
        // the processor calls that follow.
        const juce::ScopedLock held (processor.presetStateLock);
        const auto current = processor.getCurrentPresetPath();
        hasLoaded = current.isNotEmpty();
        wasLoaded = hasLoaded && juce::File (current) == path;
    }
    processor.forgetDeletedPreset (path);
    if (wasLoaded)
    {
        // Equal times mean the processor held the file as it was on disk just before the move. If
        // they differ, say 1000 in the processor and 2000 on disk, the old 1000 is kept:
        // savePreset uses it as the expected time, so the outside change can still be noticed
        // after the rename.
        if (procTime == oldTime)
            processor.setCurrentPreset (newPath, newName);
        else
            processor.setCurrentPresetWithTime (newPath, newName, procTime);
    }
    {
        const juce::ScopedLock held (processor.presetStateLock);
        // The new time is read here, after the metadata rewrite, so the slots get the time of the
        // finished file.
        processor.abSlots.updatePresetRef (
            path.getFullPathName(), newPath.getFullPathName(), newName, oldTime, bankindex::fileTimeMs (newPath));
    }

    // If the processor has a current path, that path alone decides. Only without one is the shown
    // name compared: with no path and loadedName "Warm", renaming a preset called "Warm" changes
    // the shown name too.
    if (hasLoaded ? wasLoaded : loadedName == captured.oldName)
    {
        loadedName = newName;
        // Called through a local copy, so a callback that replaces onPresetNameChanged does not
        // destroy the function while it runs.
        if (auto hook = onPresetNameChanged)
            hook (loadedName);
    }

    savePanel.setVisible (false);
    // The list has to be rebuilt first; selectPresetRow then looks for a path that was not there
    // before the rename.
    rereadBank();
    selectPresetRow (newPath);

    auto status = "Renamed to " + newName;
    if (! contentsOk)
        status << ", but could not update the file's contents - its description and tags are still the old ones.";
    if (starError.isNotEmpty())
        status << " Its star DID NOT FOLLOW: the favorites list could not be saved.";
    setStatus (status);
}

//==============================================================================
void NVBankBrowser::openRenameFolder (const juce::File& folder)
{
    if (listMode != 0)
    {
        openNewFolder(); // refuses in the views
        return;
    }
    PanelSetup setup;
    setup.mode = PanelMode::renameFolder;
    setup.name = folder.getFileName();
    setup.hint = "Rename the folder. The presets inside keep their own names untouched.";
    setup.pendingPath = folder.getFullPathName();
    setup.onConfirm = [this] { commitFolderName(); };
    openSavePanelIn (setup);
}

void NVBankBrowser::openNewFolder()
{
    if (listMode != 0)
    {
        setStatus ("Pick a folder on the left first; " + viewName() + " is a view, not a place a folder can go inside.");
        return;
    }

    // An index outside the list gives an empty pendingPath instead of reading past the folders.
    // Index 0 is valid and stands for the top of the bank.
    const bool validFolder = juce::isPositiveAndBelow (selectedFolder, folders.size());
    const auto where = selectedFolder == 0 ? juce::String ("the top of the bank") : quoted (folderDisplayName (selectedFolder));
    PanelSetup setup;
    setup.mode = PanelMode::newFolder;
    setup.hint = "The new folder goes inside " + where + ". Right-click a folder to create one inside that folder instead.";
    setup.pendingPath = validFolder ? folders[selectedFolder].getFullPathName() : juce::String();
    setup.onConfirm = [this] { commitFolderName(); };
    openSavePanelIn (setup);
}

void NVBankBrowser::commitFolderName()
{
    confirmFolderName (savePanel.nameEditor.getText());
}

// Serves both a created and a renamed folder. It needs a freshly read folder list; a folder that
// is not in it leaves the view as it is.
void NVBankBrowser::showCreatedFolder (const juce::File& folder)
{
    for (int i = 0; i < folders.size(); ++i)
        if (folders[i] == folder)
        {
            showFolder (i);
            // Folder rows start at row 2 of the category list, so folders[3] is row 5.
            categoryList.selectRow (i + 2, true, true);
        }
}

bool NVBankBrowser::confirmFolderName (const juce::String& nameText)
{
    const auto name = nameText.trim();
    const int row = presetList.getSelectedRow (0);
    // Remembered as a path, because a folder rename rereads the bank and the row number no longer
    // has to mean the same preset. confirmRenameFolder uses it to select the preset again.
    const auto selPath = juce::isPositiveAndBelow (row, presets.size()) ? presets[row] : juce::File();

    if (const auto problem = nameRuleProblem (name); problem.isNotEmpty())
    {
        setStatus (problem);
        return false;
    }

    // A filled renameFolderPath means rename, so it must be empty for a new folder to be created
    // below. A successful rename clears it.
    if (renameFolderPath.isNotEmpty())
        return confirmRenameFolder (name, selPath);

    const juce::File parent = newFolderParent.isEmpty() ? juce::File() : juce::File (newFolderParent);
    const auto target = childPath (parent, name);
    // The bank root is exempt from this test, so for a folder at the top the create step is the
    // one that decides.
    if (parent != k4748p::getBankRoot() && ! platform::getFileAttributes (parent).isFolder)
    {
        setStatus (quoted (parent.getFileName()) + " is no longer in the bank. Nothing was created.");
        return false;
    }
    const auto attributes = platform::getFileAttributes (target);
    if (attributes.isFolder)
    {
        setStatus ("Folder " + quoted (name) + " already exists.");
        return false;
    }
    // Asked after the folder case, so this is a non-folder holding the name. The separate link
    // test catches a link even when exists comes back false.
    if (attributes.exists || target.isSymbolicLink())
    {
        setStatus ("A file named " + quoted (name) + " is in the way. Pick another name.");
        return false;
    }
    // createFolder returns an error text, so empty means success. An empty target is caught first
    // and never reaches it.
    if (target == juce::File() || k4748p::createFolder (target).isNotEmpty())
    {
        setStatus ("Could not create that folder (permissions?)");
        return false;
    }

    savePanel.setVisible (false);
    newFolderPending = false;
    rereadBank();
    showCreatedFolder (target);
    setStatus ("Folder " + quoted (name) + " ready; Save will put presets in it.");
    return true;
}

// Moves the folder, then carries stars, current preset and selection over to the new path. The
// preset files inside are not rewritten.
bool NVBankBrowser::confirmRenameFolder (const juce::String& name, const juce::File& selPath)
{
    const juce::File old (renameFolderPath);
    const auto target = childPath (old.getParentDirectory(), name);

    // An unchanged name counts as done: the panel closes without touching the disk, and before
    // asking whether the folder still exists.
    if (name == old.getFileName())
    {
        savePanel.setVisible (false);
        newFolderPending = false;
        return true;
    }
    if (! platform::getFileAttributes (old).isFolder || old.isSymbolicLink())
    {
        setStatus (quoted (old.getFileName()) + " is no longer in the bank. Nothing was renamed.");
        return false;
    }
    // As with presets, "pads" to "Pads" skips the exists check, since the target may be found to
    // be the folder itself.
    const bool caseOnly = target.getFullPathName().equalsIgnoreCase (old.getFullPathName());
    if (! caseOnly && (platform::getFileAttributes (target).exists || target.isSymbolicLink()))
    {
        setStatus (quoted (name) + " already exists.");
        return false;
    }
    if (target == juce::File() || ! k4748p::moveFileNoReplace (old, target))
    {
        setStatus ("Could not rename that folder to " + quoted (name) +
                   ". Something took that name just now, or the bank refused the write.");
        return false;
    }

    juce::String starError;
    k4748p::moveFavourites (old, target, starError);
    markFolderDirty (old);
    {
        const juce::ScopedLock held (processor.presetStateLock);
        // An empty result means the current preset was not inside the folder. Moving Pads to Keys
        // turns Pads/Warm into Keys/Warm. Name and time are passed on unchanged because the file's
        // contents were not touched, and the lock is held so the current preset cannot change
        // between reading and setting it.
        if (const auto moved = pathAfterFolderMove (processor.getCurrentPresetPath(), old, target); moved != juce::File())
            processor.setCurrentPresetWithTime (moved, processor.getCurrentPresetName(), processor.getCurrentPresetTime());
    }
    processor.presetMoved (old, target);
    renameFolderPath.clear();
    savePanel.setVisible (false);
    newFolderPending = false;
    rereadBank();
    showCreatedFolder (target);
    // Comes after showCreatedFolder, so the row is looked for while the renamed folder is on show.
    if (const auto moved = pathAfterFolderMove (selPath.getFullPathName(), old, target); moved != juce::File())
        selectPresetRow (moved);

    setStatus (
        "Folder renamed to " + quoted (name) + "." +
        juce::String (starError.isNotEmpty() ? " The stars inside DID NOT FOLLOW: the favorites list could not be saved." : ""));
    return true;
}

//==============================================================================
bool NVBankBrowser::isOverClickableDetail (juce::Point<int> p) const
{
    if (savePanel.isVisible() || warningPanel.isVisible())
        return false;
    if (statusExpiry != 0 && statusText.isNotEmpty())
        return false;
    if (hoverDetail.isNotEmpty())
        return false;
    const int row = presetList.getSelectedRow (0);
    return juce::isPositiveAndBelow (row, presets.size()) && detailBoxBounds().contains (p);
}

void NVBankBrowser::mouseMove (const juce::MouseEvent& e)
{
    // Events can also come from child components, and their positions are in the child's
    // coordinates, which must not be compared with the detail box.
    if (e.eventComponent != this)
        return;
    setMouseCursor (isOverClickableDetail (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                            : juce::MouseCursor::NormalCursor);
}

void NVBankBrowser::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this || ! isOverClickableDetail (e.getPosition()))
        return;
    // The click is about the selected preset. Without this, a later RENAME with no row selected
    // could still go to the folder clicked earlier.
    folderClickedLast = false;
    onRenameClicked();
}
