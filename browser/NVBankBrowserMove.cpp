// Dragging presets and folders onto the category list: moving them inside the bank.
#include "browser/NVBankBrowser.h"

#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankKeys.h"
#include "store/BankRoot.h"
#include "store/Favourites.h"
#include "store/SafeWrite.h"

namespace
{
// The mark that tells a dragged folder from a preset. dropOnCategory cuts it off by its length and
// takes a text without it as a preset path.
const juce::String folderPrefix{"K4748FOLDER:"};
const juce::String presetExtension{".K4748Preset"};
const juce::String foreignDropMessage{"Only presets and folders of this bank can be dropped here. Nothing was changed."};

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

} // namespace

bool NVBankBrowser::isDefaultPresetFile (const juce::File& file)
{
    const auto defaultFile = k4748p::getDefaultPresetFile();
    return defaultFile != juce::File() && file == defaultFile;
}

void NVBankBrowser::connectFileOperations()
{
    categoryList.onDropOnRow = [this] (const juce::String& description, int row) { dropOnCategory (description, row); };
    deleteButton.onClick = [this] { onDeleteClicked(); };
    renameButton.onClick = [this] { onRenameClicked(); };
    newFolderButton.onClick = [this] { openNewFolder(); };
}

// Joins the path as plain text and answers with an empty File for a name that is empty, holds a
// slash, or is "." or "..", since those would not give a direct child. The folder /bank and the
// name A give /bank/A; a base already ending in a slash gets no second one.
juce::File NVBankBrowser::childPath (const juce::File& folder, const juce::String& name)
{
    const auto base = folder.getFullPathName();
    if (base.isEmpty() || name.isEmpty() || name.containsChar ('/') || name == "." || name == "..")
        return {};
    return juce::File (base.endsWithChar ('/') ? base + name : base + "/" + name);
}

// Keeps the part of the path below the old folder: when /bank/A becomes /bank/B/A, the path
// /bank/A/x/p becomes /bank/B/A/x/p. A path outside the old folder gives an empty File, which
// tells moveFolder to leave the current preset alone.
juce::File NVBankBrowser::pathAfterFolderMove (const juce::String& path, const juce::File& from, const juce::File& to)
{
    if (path.isEmpty())
        return {};
    const juce::File file (path);
    if (! file.isAChildOf (from))
        return {};
    return to.getChildFile (file.getRelativePathFrom (from));
}

// The old flag comes back when the setter goes out of scope, and a hold that was already on
// survives a call with false.
void NVBankBrowser::rereadKeepingStars (bool keepStars)
{
    // Stars that could not follow a move stay listed under their old keys, as the status line says.
    const juce::ScopedValueSetter<bool> hold (holdStarPrune, keepStars || holdStarPrune);
    rereadBank();
}

// Only a single preset can be dragged. The lengths of the ranges are summed because one range may
// span several rows: rows 2 to 4 count as three, and the description stays empty.
juce::var NVBankBrowser::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    int count = 0;
    for (int i = 0; i < rows.getNumRanges(); ++i)
        count += rows.getRange (i).getLength();
    if (count != 1 || ! juce::isPositiveAndBelow (rows[0], presets.size()))
        return {};
    return presets[rows[0]].getFullPathName();
}

// The result also decides what source holds: nothing for foreign, but the file for both gone and
// fits, so that the move methods can still name an item that has vanished.
NVBankBrowser::DropSource NVBankBrowser::checkDropSource (const juce::String& path, bool isFolder, juce::File& source) const
{
    source = juce::File();
    // Only an absolute path is ever made into a file: a relative text would be taken from the working folder.
    if (! path.startsWithChar ('/') || ! juce::File::isAbsolutePath (path))
        return DropSource::foreign;

    const juce::File file (path);
    if (! k4748p::isInBank (file) || file == k4748p::getBankRoot())
        return DropSource::foreign;

    // Neither the item nor a folder on the way to it may be a link: that could lead out of the bank.
    const auto root = k4748p::getBankRoot();
    // The second test ends the walk at the top of the file system, where a folder is its own
    // parent.
    for (auto step = file; step != root && step.getParentDirectory() != step; step = step.getParentDirectory())
        if (step.isSymbolicLink())
            return DropSource::foreign;

    const auto attributes = platform::getFileAttributes (file);
    source = file;
    if (! attributes.exists)
        return DropSource::gone;

    // Index 0 is the bank root, so a folder must be listed at 1 or above. A preset is judged by
    // its kind and its extension, upper and lower case counting as different.
    const bool fits = isFolder ? (attributes.isFolder && folderIndexOf (file) >= 1)
                               : (attributes.isRegularFile && file.getFileName().endsWith (presetExtension));
    if (! fits)
    {
        source = juce::File();
        return DropSource::foreign;
    }
    return DropSource::fits;
}

// Rows 0 and 1 are Favorites and Search and the folders follow, so row 2 is the bank root and row
// 5 is folders[3]. Rows that cannot take the drop are answered before the path is checked. An item
// that has vanished still goes on to movePreset or moveFolder, which reports it and re-reads the
// bank.
void NVBankBrowser::dropOnCategory (const juce::String& description, int row)
{
    const bool isFolder = description.startsWith (folderPrefix);
    const auto path = isFolder ? description.substring (folderPrefix.length()) : description;

    if (row == 1)
    {
        setStatus ("Search is a view, not a place. Drop it on a folder, or on Favorites to star it.");
        return;
    }
    if (row < 0)
    {
        setStatus ("Drop it on a folder. Nothing was moved.");
        return;
    }
    if (row == 0 && isFolder)
    {
        setStatus ("Folders cannot be favorites. Star the presets inside it instead.");
        return;
    }

    juce::File source;
    if (checkDropSource (path, isFolder, source) == DropSource::foreign)
    {
        setStatus (foreignDropMessage);
        return;
    }

    if (row == 0)
        dropOnFavourites (source);
    else if (isFolder)
        moveFolder (source.getFullPathName(), row - 2);
    else
        movePreset (source.getFullPathName(), row - 2);
}

// Refusals return before anything is moved. After the move, the current preset and the stars are
// pointed at the new path before the re-read, because the re-read may prune stars whose file is
// missing.
void NVBankBrowser::movePreset (const juce::String& path, int folderIndex)
{
    const juce::File file = path.isEmpty() ? juce::File() : juce::File (path);
    const auto name = file.getFileNameWithoutExtension();

    if (path.isEmpty() || ! platform::getFileAttributes (file).isRegularFile)
    {
        setStatus (quoted (name) + " is gone (deleted or moved outside K4748). Nothing was moved.");
        markPathDirty (file);
        rereadBank();
        return;
    }
    if (isDefaultPresetFile (file))
    {
        setStatus ("\"Default\" is the startup preset and stays in the bank root. Nothing was moved.");
        return;
    }
    if (! juce::isPositiveAndBelow (folderIndex, folders.size()))
    {
        setStatus ("That folder is no longer in the bank. Nothing was moved.");
        rereadBank();
        return;
    }

    const auto destFolder = folders[folderIndex];
    const auto dest = folderIndex == 0 ? juce::String ("the top of the bank") : quoted (destFolder.getFileName());
    // Must come before the name test below, which would otherwise find the preset itself and ask
    // for a rename.
    if (file.getParentDirectory() == destFolder)
    {
        setStatus (quoted (name) + " is already in " + dest + ".");
        return;
    }

    const auto newPath = childPath (destFolder, file.getFileName());
    if (platform::getFileAttributes (newPath).isRegularFile)
    {
        setStatus (dest + " already has a " + quoted (name) + ". Rename one of them first; nothing was moved.");
        return;
    }
    if (newPath == juce::File() || ! k4748p::moveFileNoReplace (file, newPath))
    {
        setStatus ("Could not move " + quoted (name) + " to " + dest +
                   ". Something took that name just now, or the folder refused the write. Nothing was moved.");
        return;
    }

    {
        // The lock covers both the comparison and the update, so no other holder can switch
        // presets in between. The stored time is handed back unchanged.
        const juce::ScopedLock held (processor.presetStateLock);
        if (const auto current = processor.getCurrentPresetPath(); current.isNotEmpty() && juce::File (current) == file)
            processor.setCurrentPresetWithTime (newPath, name, processor.getCurrentPresetTime());
    }
    processor.presetMoved (file, newPath);
    juce::String error;
    const int count = k4748p::moveFavourites (file, newPath, error);

    markPathDirty (file);
    // rereadBank turns this index into a folder before it clears the list, so an index into the
    // old list is the right one here.
    selectedFolder = juce::jmax (0, folderIndex);
    rereadKeepingStars (count < 0);
    selectPresetRow (newPath);

    auto status = "Moved " + quoted (name) + " to " + dest + ".";
    if (count < 0)
        status << " ITS STAR DID NOT FOLLOW: that folder's name holds a character the favorites list cannot store. "
                  "Rename the folder and star it again.";
    if (error.isNotEmpty())
        status << " ITS STAR DID NOT FOLLOW: the favorites list could not be saved.";
    setStatus (status);
}

// Takes the same steps as movePreset for a whole tree: a current preset at any depth inside is
// given its new path, and the old folder is marked dirty as a prefix instead of as one path.
void NVBankBrowser::moveFolder (const juce::String& path, int folderIndex)
{
    const juce::File folder = path.isEmpty() ? juce::File() : juce::File (path);
    const auto name = folder.getFileName();

    if (path.isEmpty() || ! platform::getFileAttributes (folder).isFolder)
    {
        setStatus ("The folder " + quoted (name) + " is gone (renamed, moved or deleted outside K4748). Nothing was moved.");
        markFolderDirty (folder);
        rereadBank();
        return;
    }
    if (! juce::isPositiveAndBelow (folderIndex, folders.size()))
    {
        setStatus ("That folder is no longer in the bank. Nothing was moved.");
        rereadBank();
        return;
    }

    const auto destFolder = folders[folderIndex];
    const auto dest = folderIndex == 0 ? juce::String ("the top of the bank") : quoted (folderDisplayName (folderIndex));
    // A tree has no valid place inside itself: A can go neither into A nor into A/B.
    if (destFolder == folder || destFolder.isAChildOf (folder))
    {
        setStatus ("Cannot move " + quoted (name) + " inside itself.");
        return;
    }
    if (folder.getParentDirectory() == destFolder)
    {
        setStatus (quoted (name) + " is already in " + dest + ".");
        return;
    }

    const auto newPath = childPath (destFolder, name);
    // A link whose target is missing can look absent to an existence test and still hold the name,
    // so links are asked about separately.
    if (platform::getFileAttributes (newPath).exists || newPath.isSymbolicLink())
    {
        setStatus (dest + " already has a folder called " + quoted (name) + ". Rename one of them first; nothing was moved.");
        return;
    }
    if (newPath == juce::File() || ! k4748p::moveFileNoReplace (folder, newPath))
    {
        setStatus ("Could not move folder " + quoted (name) + " to " + dest +
                   ". Something took that name just now, or the folder refused the write. Nothing was moved.");
        return;
    }

    {
        const juce::ScopedLock held (processor.presetStateLock);
        if (const auto moved = pathAfterFolderMove (processor.getCurrentPresetPath(), folder, newPath); moved != juce::File())
            processor.setCurrentPresetWithTime (moved, processor.getCurrentPresetName(), processor.getCurrentPresetTime());
    }
    processor.presetMoved (folder, newPath);
    juce::String error;
    const int count = k4748p::moveFavourites (folder, newPath, error);

    markFolderDirty (folder);
    // The destination lies outside the moved folder, so its path is unchanged and the re-read
    // finds it again even if its index shifts.
    selectedFolder = juce::jmax (0, folderIndex);
    rereadKeepingStars (count < 0);

    auto status = "Moved folder " + quoted (name) + " to " + dest + ", with everything in it.";
    if (count < 0)
        status << " " << juce::String (-count)
               << " star(s) inside DID NOT FOLLOW: the destination folder's name holds a character the favorites list "
                  "cannot store. Rename it and star them again.";
    if (error.isNotEmpty())
        status << " The stars inside DID NOT FOLLOW: the favorites list could not be saved.";
    setStatus (status);
}
