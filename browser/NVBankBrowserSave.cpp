// SAVE, SAVE AS and the startup Default: opening the form, its confirm step and the write.
#include "browser/NVBankBrowser.h"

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
const juce::String hostRestoredMessage{
    "There is nothing loaded to overwrite any more (the host restored this session's state). Use SAVE AS."};
const juce::String startupNote{"Loaded on every new instance of K4748."};

// Turns the empty path of "nothing loaded" into an empty File. Its file name is empty too, which
// is how confirmSaveFromPanel notices that there is nothing to overwrite.
juce::File fileOrNone (const juce::String& path)
{
    return path.isEmpty() ? juce::File() : juce::File (path);
}

juce::String tagsForField (const juce::StringArray& tags)
{
    return k4748p::splitTags (tags.joinIntoString (",")).joinIntoString (", ");
}

// The refusal of a failed write: a conflict is the changed-on-disk line, else the writable check.
juce::String describeWriteFailure (const juce::File& file, const k4748p::WriteReport& report, const juce::String& otherwise)
{
    if (report.failure == k4748p::WriteFailure::conflict)
        return k4748p::changedOnDiskMessage();
    if (const auto message = k4748p::checkWritable (file); message.isNotEmpty())
        return message;
    return otherwise;
}
} // namespace

void NVBankBrowser::openSavePanel (bool saveAs)
{
    // SAVE AS needs a real folder as its target. SAVE goes by the loaded file's path, so it is
    // allowed in the views.
    if (saveAs && listMode != 0)
    {
        setStatus ("Pick a folder on the left to save into; " + juce::String (listMode == 1 ? "Favorites" : "Search") +
                   " is a view, not a folder. SAVE (overwrite the loaded preset) still works from here.");
        return;
    }

    resetSavePanel();

    PanelSetup setup;
    setup.mode = saveAs ? PanelMode::saveAs : PanelMode::save;
    setup.onConfirm = [this, saveAs] { confirmSaveFromPanel (saveAs); };

    if (! saveAs)
    {
        const auto path = processor.getCurrentPresetPath();
        if (path.isEmpty())
        {
            setStatus ("Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");
            return;
        }
        const auto loaded = juce::File (path);
        // Refused before the panel opens, so nobody fills in a form for a file that is gone.
        if (! platform::getFileAttributes (loaded).isRegularFile)
        {
            setStatus (k4748p::describeMissingLoadedPreset (loaded));
            return;
        }

        k4748p::ValueRecord record;
        // If the file cannot be read, the panel still opens, with description and tags left empty.
        if (k4748p::readPresetFile (loaded, record))
        {
            setup.description = k4748p::normaliseModeLine (record.note, false, 0);
            setup.tags = tagsForField (record.tags);
        }
    }

    openSavePanelIn (setup);
    // For SAVE, setup.name is left empty and the field is filled once the panel is open.
    if (! saveAs)
        fillNameFromLoadedPreset();
}

void NVBankBrowser::fillNameFromLoadedPreset()
{
    const auto loaded = fileOrNone (processor.getCurrentPresetPath());
    // The false keeps the editor from reporting this as a change to its text.
    savePanel.nameEditor.setText (k4748p::normaliseModeSuffix (loaded.getFileNameWithoutExtension(), false, 0), false);
}

void NVBankBrowser::confirmSaveFromPanel (bool saveAs)
{
    auto& sp = savePanel;
    // SAVE keeps the loaded file's own name, the one the user saw fixed in the field.
    const auto name =
        saveAs ? sp.nameEditor.getText().trim() : fileOrNone (processor.getCurrentPresetPath()).getFileNameWithoutExtension();

    // Only a typed name needs checking; for SAVE the name belongs to a file that already exists.
    if (saveAs)
    {
        if (const auto message = k4748p::validatePresetName (name); message.isNotEmpty())
        {
            setStatus (k4748p::capitaliseFirstLetter (message));
            return;
        }
    }

    // For SAVE the name comes from the processor's current path, which can have become empty while
    // the panel was open. The form has no target left, so it is closed.
    if (name.isEmpty())
    {
        setStatus (hostRestoredMessage);
        closeSavePanel();
        return;
    }

    const auto description = sp.descriptionEditor.getText();
    const auto tagsText = sp.tagsEditor.getText();
    // Returns without closing the panel, so the typed text can be corrected.
    if (! checkNoteLength (description) || ! checkTags (tagsText))
        return;

    savePreset (name, description, tagsText, saveAs);
}

//==============================================================================
void NVBankBrowser::savePreset (const juce::String& name,
                                const juce::String& description,
                                const juce::String& tagsText,
                                bool isSaveAs)
{
    // From here on record.name is used for the target and the messages, not the name passed in.
    auto record = processor.capturePreset (name, description);
    record.tags = k4748p::splitTags (tagsText);

    const auto folder = juce::isPositiveAndBelow (selectedFolder, folders.size()) ? folders[selectedFolder] : juce::File();
    const auto loadedTime = processor.getCurrentPresetTime();
    const auto loadedFile = fileOrNone (processor.getCurrentPresetPath());

    // What the loaded file is as the check sees it: the replace must still find it so.
    const auto seen = platform::getFileAttributes (loadedFile);
    // A loaded time of 0 means none is known, so the file's present time is taken instead. With
    // 4000 loaded and 5000 on disk, 4000 is expected and the write can detect the conflict; with 0
    // loaded, 5000 is expected.
    const auto expectedTime = loadedTime != 0 ? loadedTime : seen.modifiedMs;
    const auto expectedSize = seen.size;

    const auto t = k4748p::resolveSaveTarget (loadedFile, loadedTime, folder, isSaveAs, record.name);
    if (t.error.isNotEmpty())
    {
        setStatus (t.error);
        return;
    }

    // Runs after the expected time and size were noted, so a change the hook makes to the file
    // falls inside the span the write checks.
    if (auto hook = beforeSaveWrite)
        hook();

    juce::String starError;
    k4748p::WriteReport report;

    if (t.replaced != juce::File() && t.replaced.getFullPathName() != t.target.getFullPathName())
    {
        // The new contents go into the loaded file first; only then does it take the new name.
        if (! k4748p::writePresetFile (t.replaced, record, nullptr, expectedTime, expectedSize, &report))
        {
            setStatus (describeWriteFailure (t.replaced, report, "Could not write that file. Nothing was changed."));
            return;
        }
        markPathDirty (t.replaced);

        // If the rename fails, the new contents are already in the old file. The processor and the
        // browser are therefore set to that file under its old name, and the save counts as done
        // apart from the name.
        if (! k4748p::moveFileNoReplace (t.replaced, t.target))
        {
            const auto oldName = t.replaced.getFileNameWithoutExtension();
            processor.setCurrentPreset (t.replaced, oldName);
            loadedName = oldName;
            closeSavePanel();
            rereadBank();
            if (auto loaded = onPresetLoaded)
                loaded (loadedName);
            setStatus ("Saved, but could not rename the file to \"" + record.name +
                       "\" (something took that name, or permissions). The name will follow on the next save.");
            return;
        }

        k4748p::moveFavourites (t.replaced, t.target, starError);
        {
            // The A/B slots are updated under the same lock the rename code takes for them.
            const juce::ScopedLock lock (processor.presetStateLock);
            processor.abSlots.updatePresetRef (t.replaced.getFullPathName(), t.target.getFullPathName(), record.name, 0, 0);
        }
    }
    else
    {
        // Only the loaded file itself is ever replaced; every other target is created.
        const bool overLoaded = ! isSaveAs && t.target.getFullPathName() == loadedFile.getFullPathName();
        const bool written = overLoaded ? k4748p::writePresetFile (t.target, record, nullptr, expectedTime, expectedSize, &report)
                                        : k4748p::writePresetFile (t.target, record, nullptr, true);
        if (! written)
        {
            if (isSaveAs)
            {
                // The name may have been taken between the first check and the write. Resolving
                // again with fresh processor values can give the precise reason in place of the
                // general failure text.
                const auto again = k4748p::resolveSaveTarget (
                    fileOrNone (processor.getCurrentPresetPath()), processor.getCurrentPresetTime(), folder, true, record.name);
                if (again.error.isNotEmpty())
                {
                    setStatus (again.error);
                    return;
                }
            }
            setStatus (describeWriteFailure (t.target, report, "Could not write that file."));
            return;
        }
    }

    // Reached only once the contents are stored under the target name; both routes return earlier
    // on failure.
    processor.clearGoBackPoint();
    processor.setCurrentPreset (t.target, record.name);
    loadedName = record.name;
    markPathDirty (t.target);
    // The panel closes and the list is rebuilt before the row is selected, since a new file has no
    // row until then.
    closeSavePanel();
    rereadBank();
    selectPresetRow (t.target);
    if (auto loaded = onPresetLoaded)
        loaded (loadedName);

    auto line = "Saved " + record.name;
    const auto defaultFile = k4748p::getDefaultPresetFile();
    // Reassures the user when SAVE went to a file beside the startup Default whose name begins the
    // same way. Saving to "Default 2" in that folder adds the note; saving to the Default file
    // itself, by SAVE AS or with a rename does not.
    if (! isSaveAs && t.replaced == juce::File() && t.target != defaultFile &&
        t.target.getParentDirectory() == defaultFile.getParentDirectory() &&
        t.target.getFileNameWithoutExtension().startsWith ("Default"))
        line << " - your startup Default is kept unchanged";
    if (starError.isNotEmpty())
        line << " Its star DID NOT FOLLOW the new name: the favorites list could not be saved.";
    setStatus (line);
}

// Writes the current state to the one startup file, whatever preset is loaded. Unlike savePreset
// it replaces an existing file without comparing its time.
void NVBankBrowser::saveAsStartupDefault()
{
    auto record = processor.capturePreset ("Default", startupNote);
    const auto def = k4748p::getDefaultPresetFile();

    k4748p::ValueRecord existing;
    // Tags and a non-blank note from the earlier Default are kept. If there is none, or it cannot
    // be read, the record keeps the standard startup note.
    if (k4748p::readPresetFile (def, existing))
    {
        record.tags = existing.tags;
        if (existing.note.trim().isNotEmpty())
            record.note = existing.note;
    }

    const auto ranges = k4748p::ParameterRanges::fromParameters (processor.getParameters());
    // Without a bank root the write is not attempted. The same question is asked again below only
    // to choose the message.
    if (! k4748p::hasBankRoot() || ! k4748p::writePresetFile (def, record, &ranges, false))
    {
        if (! k4748p::hasBankRoot())
            setStatus (k4748p::describeMissingBankRoot());
        else if (const auto message = k4748p::checkWritable (def); message.isNotEmpty())
            setStatus (message);
        else
            setStatus ("Could not write the startup default.");
        return;
    }

    processor.clearGoBackPoint();
    // The current preset is set again only if it is the Default itself. If another preset is
    // loaded, it stays the current one.
    if (const auto current = processor.getCurrentPresetPath(); current.isNotEmpty() && juce::File (current) == def)
        processor.setCurrentPreset (def, processor.getCurrentPresetName());

    markPathDirty (def);
    rereadBank();
    // The Default lives in the bank root, so the view goes to folder 0, which is row 2 of the
    // category list, and the search is cleared before its row is looked for.
    showFolder (0);
    clearSearch();
    categoryList.selectRow (2);
    selectPresetRow (def);
    setStatus ("Saved as the startup default (in the bank root); every new insert of K4748 starts here. Save over it again "
               "to change it.");
}
