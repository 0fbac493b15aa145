// Loading a preset row into the processor, and stepping through the bank or the shown view.
#include "browser/NVBankBrowser.h"

#include "browser/BankIndex.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"

namespace
{
bool isExistingFile (const juce::File& file)
{
    const auto attributes = platform::getFileAttributes (file);
    return attributes.exists && ! attributes.isFolder;
}
} // namespace

// Looks at the disk after the failure to tell an unreadable file from a missing one. The tail is
// spliced in, as in "Moved or vanished; nothing loaded."
juce::String NVBankBrowser::describeReadFailure (const juce::File& file, const juce::String& tail)
{
    if (file.getFullPathName().isNotEmpty() && isExistingFile (file))
        return "Could not read that file.";
    return "Moved or vanished; " + tail + ".";
}

juce::String NVBankBrowser::skippedFileMessage (const juce::File& file)
{
    return "Skipped \"" + file.getFileNameWithoutExtension() + "\". " + describeReadFailure (file, "nothing loaded from it");
}

juce::String NVBankBrowser::nothingToLoadMessage() const
{
    return presets.isEmpty() ? "No preset here to load." : "Select a preset first.";
}

// Reads the file in full by the same call as loadPresetRow and throws the record away.
bool NVBankBrowser::isReadablePreset (const juce::File& file)
{
    k4748p::ValueRecord scratch;
    return k4748p::readPresetFile (file, scratch);
}

// Cuts a note down to what fits: whole sentences if at least the first fits, else whole words.
// Without a measuring function the note comes back uncut.
juce::String NVBankBrowser::fitNoteToHelpLine (const juce::String& note, const std::function<bool (const juce::String&)>& fits)
{
    if (! fits || note.isEmpty() || fits (note))
        return note;

    juce::String sentences;
    const int length = note.length();
    for (int k = 1; k <= length; ++k)
    {
        const auto c = note[k - 1];
        // A mark ends a sentence just before whitespace or at the very end, so the point in 1.5
        // does not count. If "Warm pad. Turn the wheel up." is too long, "Warm pad." is kept.
        if ((c == '.' || c == '!' || c == '?') && (k == length || juce::CharacterFunctions::isWhitespace (note[k])))
        {
            const auto candidate = note.substring (0, k);
            if (! fits (candidate))
                break;
            sentences = candidate;
        }
    }
    if (sentences.isNotEmpty())
        return sentences;

    auto trimEnd = [] (juce::String s)
    {
        while (s.isNotEmpty() && juce::String (",;:").containsChar (s.getLastCharacter()))
            s = s.dropLastCharacters (1);
        return s;
    };
    auto words = juce::StringArray::fromTokens (note, " ", {});
    words.removeEmptyStrings (false);
    if (words.isEmpty())
        return note;
    juce::String line;
    for (const auto& word : words)
    {
        const auto grown = line.isEmpty() ? word : line + " " + word;
        // Measured without trailing punctuation, the form that would be returned. The line itself
        // keeps its comma, since another word may still follow.
        if (! fits (trimEnd (grown)))
            break;
        line = grown;
    }
    line = trimEnd (line);
    // If not even the first word fits, it is returned all the same, so a note with words does not
    // become empty.
    return line.isEmpty() ? words[0] : line;
}

void NVBankBrowser::loadPresetRow (int row, bool closeAfter)
{
    if (! juce::isPositiveAndBelow (row, presets.size()))
        return;
    const auto file = presets[row];
    // The time is taken before the read. If the file is written in between, the noted time is the
    // older one and a later comparison can still see the change.
    const auto fileTime = bankindex::fileTimeMs (file);

    k4748p::ValueRecord record;
    // Reading goes into a local record, so a failure leaves the processor, the loaded name and the
    // selection as they were.
    if (! k4748p::readPresetFile (file, record))
    {
        setStatus (describeReadFailure (file, "nothing loaded"));
        return;
    }

    loadedName = file.getFileNameWithoutExtension();
    // Has to precede applyPresetKeepingBypass, or the point to go back to would already hold the
    // new preset.
    processor.setGoBackPoint();
    processor.applyPresetKeepingBypass (record, loadedName);
    processor.setCurrentPresetWithTime (file, loadedName, fileTime);

    if (savePanel.isVisible())
        closeSavePanel();
    presetList.selectRow (row);
    updateStepNeighbours (row);
    if (auto loaded = onPresetLoaded)
        loaded (loadedName);
    if (auto show = showMessage; show && record.note.isNotEmpty())
        show (fitNoteToHelpLine (record.note, fitsHelpLine));
    if (closeAfter)
        setOpen (false);
}

//==============================================================================
std::int64_t NVBankBrowser::computeFolderStamp() const
{
    auto stamp = (std::uint64_t) (folders.size() + 1);
    // An unsigned sum may wrap without harm, and the order of the folders does not affect it.
    // Adding, removing or renaming a file normally changes its folder's time and with it the
    // stamp.
    for (const auto& folder : folders)
        stamp += (std::uint64_t)folder.getFullPathName().hashCode64() + (std::uint64_t)bankindex::fileTimeMs (folder);
    // 0 is kept for an empty cache, see allBankPresets, so a sum of 0 is given out as 1.
    return stamp == 0 ? 1 : (std::int64_t)stamp;
}

juce::Array<juce::File> NVBankBrowser::allBankPresets()
{
    // Taken before the walk: a folder that changes during it no longer matches the stored stamp,
    // and the next call walks again.
    const auto stamp = computeFolderStamp();
    if (allPresetsStamp != 0 && allPresetsStamp == stamp)
        return allPresetsCache;
    juce::Array<juce::File> walk;
    for (const auto& folder : folders)
        walk.addArray (listFolderPresets (folder));
    allPresetsCache = walk;
    allPresetsStamp = stamp;
    return walk;
}

juce::String NVBankBrowser::stepScopeKey() const
{
    if (listMode == 1)
        return "*";
    // The leading question mark keeps a search for the word walk apart from the key of the folder
    // view.
    if (listMode == 2)
        return "?" + searchBox.getText();
    return "walk";
}

// Stores the neighbours as paths, so they still hold after the list is refilled. A row out of
// range clears them together with the scope.
void NVBankBrowser::updateStepNeighbours (int row)
{
    if (! juce::isPositiveAndBelow (row, presets.size()))
    {
        stepPrevPath.clear();
        stepNextPath.clear();
        stepScope.clear();
        return;
    }
    if (listMode == 0)
    {
        const auto list = stepListOverride != nullptr ? *stepListOverride : allBankPresets();
        // In the folder view the neighbours come from the whole bank, so stepping runs on into the
        // next folder. A file missing from that list falls through to the shown rows.
        if (const int at = list.indexOf (presets[row]); at >= 0)
        {
            const int m = list.size();
            // Wraps round: of four entries, index 0 has 3 before it and index 3 has 0 after it. A
            // single entry is its own neighbour on both sides.
            stepPrevPath = list[(at + m - 1) % m].getFullPathName();
            stepNextPath = list[(at + 1) % m].getFullPathName();
            stepScope = stepScopeKey();
            return;
        }
    }
    const int b = presets.size();
    stepPrevPath = presets[(row + b - 1) % b].getFullPathName();
    stepNextPath = presets[(row + 1) % b].getFullPathName();
    stepScope = stepScopeKey();
}

bool NVBankBrowser::selectFolderOf (const juce::File& file)
{
    const int index = folderIndexOf (file.getParentDirectory());
    if (index < 0)
        return false;
    // A folder already on show is not loaded again, since showFolder would drop the selected
    // preset.
    if (index != selectedFolder || listMode != 0)
        showFolder (index);
    categoryList.selectRow (index + 2);
    return true;
}
