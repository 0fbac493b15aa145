// The folder and favourites views, the folder helpers and selecting rows by file.
#include "browser/NVBankBrowser.h"

#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankFolders.h"
#include "store/Favourites.h"
#include "store/PresetTextRules.h"

// Fills presets, the array behind the preset list, from a folder, from the favourites or through
// runSearch, with listMode as 0, 1 or 2 telling which. Every refill replaces the array, so a row
// number means nothing afterwards; code that keeps a selection remembers the file and looks up its
// new row. folders[0] is the root from which depths and display names are measured. Category rows
// lie two above the folder indices.
juce::Array<juce::File> NVBankBrowser::listFolderPresets (const juce::File& folder) const
{
    juce::Array<juce::File> found;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*.K4748Preset", juce::File::findFiles, juce::File::FollowSymlinks::yes))
    {
        const auto file = entry.getFile();
        // "._" files are another system's resource forks; temp names are an interrupted save.
        if (file.getFileName().startsWith ("._") || k4748p::isTempFileName (file.getFileNameWithoutExtension()))
            continue;
        found.add (file);
    }
    // A directory walk promises no order, so it is made here; stepping through the bank relies on
    // it too.
    std::sort (found.begin(),
               found.end(),
               [] (const juce::File& a, const juce::File& b) { return k4748p::compareBankPaths (a, b) < 0; });

    // Starts at 1 because a Default in first place needs no move. Bass, Default, Lead becomes
    // Default, Bass, Lead: the others keep their order.
    for (int i = 1; i < found.size(); ++i)
        if (found[i].getFileNameWithoutExtension().equalsIgnoreCase ("Default"))
        {
            found.move (i, 0);
            break;
        }
    return found;
}

void NVBankBrowser::showFolder (int index)
{
    if (! juce::isPositiveAndBelow (index, folders.size()))
        return;
    listMode = 0;
    leaveSearchCounts();
    selectedFolder = index;
    presets = listFolderPresets (folders[index]);
    // updateContent asks getNumRows, so presets must have been replaced before it.
    presetList.updateContent();
    presetList.deselectAllRows();
    presetList.repaint();
    selectionDetail.clear();
    repaint();
}

void NVBankBrowser::showFavourites()
{
    listMode = 1;
    leaveSearchCounts();
    presets = k4748p::getFavouriteFiles();
    presetList.updateContent();
    presetList.deselectAllRows();
    presetList.repaint();
    selectionDetail.clear();
    repaint();
}

void NVBankBrowser::leaveSearchCounts()
{
    // Outside search mode the count is 0 and the label empty; the box keeps its text.
    searchHitCount = 0;
    starLabel.setText ({}, juce::dontSendNotification);
}

void NVBankBrowser::reloadFavourites()
{
    favourites = k4748p::loadFavourites();
}

void NVBankBrowser::followOutsideStars()
{
    // The old list is kept for comparison: if nothing changed, view and selection are left alone.
    const auto before = favourites;
    reloadFavourites();
    if (favourites == before)
        return;
    const int row = presetList.getSelectedRow (0);
    // Remembers the file, because rows shift when a star is added or removed. A file that is no
    // longer listed is not found again and nothing gets selected.
    const auto kept = juce::isPositiveAndBelow (row, presets.size()) ? presets[row] : juce::File();
    showFavourites();
    presetList.updateContent();
    if (kept != juce::File())
        if (const int again = indexOfPath (presets, kept); again >= 0)
            presetList.selectRow (again);
    categoryList.repaint();
}

// Puts the refresh off until the message loop comes round, so the list is not rebuilt under the
// caller. The SafePointer turns null if the browser is deleted before then.
void NVBankBrowser::postRefresh()
{
    juce::Component::SafePointer<NVBankBrowser> safe (this);
    juce::MessageManager::callAsync (
        [safe]
        {
            if (auto* browser = safe.getComponent())
                browser->refreshCurrentList();
        });
}

void NVBankBrowser::refreshCurrentList()
{
    if (listMode == 0)
        return;
    const int row = presetList.getSelectedRow (0);
    const auto kept = juce::isPositiveAndBelow (row, presets.size()) ? presets[row] : juce::File();

    if (listMode == 1)
        showFavourites();
    else
        runSearch();
    presetList.updateContent();

    if (kept != juce::File())
        if (const int again = indexOfPath (presets, kept); again >= 0)
        {
            // The first true keeps the list from scrolling to the row, so a refresh does not make
            // the view jump.
            presetList.selectRow (again, true, true);
            showDetailFor (again);
        }
    categoryList.repaint();
}

int NVBankBrowser::folderIndexOf (const juce::File& folder) const
{
    if (folder == juce::File() || folders.isEmpty())
        return -1;
    return folders.indexOf (folder);
}

int NVBankBrowser::folderDepth (int index) const
{
    if (index <= 0 || index >= folders.size())
        return 0;
    // Counts the separators below the root: Bass has none and gives 1, Bass/Deep has one and gives
    // 2. The root itself was answered with 0 above.
    return 1 + folders[index].getRelativePathFrom (folders[0]).retainCharacters ("/").length();
}

juce::String NVBankBrowser::folderDisplayName (int index) const
{
    if (index <= 0 || index >= folders.size())
        return "All / root";
    // Shows Bass/Deep as the two names with a middle dot between them.
    return folders[index].getRelativePathFrom (folders[0]).replace ("/", juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

int NVBankBrowser::indexOfPath (const juce::Array<juce::File>& files, const juce::File& file)
{
    return files.indexOf (file);
}

// Also clears folderClickedLast, so a following delete is about the preset and not its folder.
bool NVBankBrowser::selectPresetRow (const juce::File& file)
{
    for (int row = 0; row < presets.size(); ++row)
        if (presets[row] == file)
        {
            presetList.selectRow (row);
            folderClickedLast = false;
            return true;
        }
    return false;
}

void NVBankBrowser::selectLoadedPreset()
{
    juce::String path;
    {
        // The lock covers just the copying of the path; the file system is asked after it is
        // released, so a slow disk does not hold up another thread waiting for the lock.
        const juce::ScopedLock held (processor.presetStateLock);
        path = processor.getCurrentPresetPath();
    }

    const auto attributes = platform::getFileAttributes (juce::File (path));
    if (path.isEmpty() || ! attributes.exists || attributes.isFolder)
    {
        presetList.deselectAllRows();
        return;
    }

    const juce::File file (path);
    // Must come before selectPresetRow, which searches just the rows now shown. The favourites and
    // search views are not switched away from; a file missing there simply leaves nothing
    // selected.
    if (listMode == 0)
        selectFolderOf (file);

    if (selectPresetRow (file))
        updateStepNeighbours (presetList.getSelectedRow (0));
    else
        presetList.deselectAllRows();
}

int NVBankBrowser::getNumRows()
{
    return presets.size();
}
