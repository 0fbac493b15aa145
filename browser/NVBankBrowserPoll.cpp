// The browser's side of the bank poll: starting passes, installing their results, the dirty
// sets of its own changes, and the synchronous re-read of the folder list.
#include "browser/NVBankBrowser.h"

#include "platform/Platform.h"
#include "store/BankFolders.h"
#include "store/BankRoot.h"
#include "store/Favourites.h"

// Keeps the lists in step with the disk through a background pass and a direct re-read. startPoll
// hands the pass the current index and two counters, and the result returns through
// receivePollResult to applyBankIndex. ownWriteGeneration shows whether the browser changed
// something meanwhile, so that its dirty marks must stay; rereadGeneration shows whether the
// pass's fingerprint is out of date. rereadBank rebuilds the folders, stars, view and selection.
void NVBankBrowser::startPoll()
{
    if (pollThread.isThreadRunning())
        return;

    pollThread.previousIndex = bankIndex;
    pollThread.startOwnWriteGeneration = ownWriteGeneration;
    pollThread.startRereadGeneration = rereadGeneration;
    pollThread.startThread();
}

void NVBankBrowser::receivePollResult (std::int64_t fingerprint,
                                       std::shared_ptr<BankIndex> index,
                                       int startOwnWrite,
                                       int startReread)
{
    // Used once by applyBankIndex and then set back to -1, which switches the generation test off.
    pendingPollGeneration = startReread;
    applyBankIndex (fingerprint, std::move (index), startOwnWrite);
}

void NVBankBrowser::applyBankIndex (std::int64_t fingerprint, std::shared_ptr<BankIndex> index, int startOwnWriteGeneration)
{
    if (index != nullptr)
    {
        bankIndex = std::move (index);
        // A pass started at 4 that finds 5 here may have missed the change in between, so the
        // dirty marks wait for a later pass.
        if (startOwnWriteGeneration == ownWriteGeneration)
        {
            dirtyPaths.clear();
            dirtyFolderPrefixes.clear();
        }
        if (isVisible())
        {
            if (listMode == 2 && ! savePanel.isVisible())
                rerunSearchKeepingSelection();
            repaint();
        }
    }

    const int started = pendingPollGeneration;
    pendingPollGeneration = -1;

    // A re-read after this pass started took the fingerprint itself.
    if (started >= 0 && started != rereadGeneration)
        return;
    if (! isVisible())
        return;

    // While a panel is open the old fingerprint is kept, so a later pass still finds the
    // difference once it has closed.
    if (fingerprint != lastFingerprint && ! savePanel.isVisible() && ! warningPanel.isVisible())
    {
        rereadBank();
        setStatus ("The bank changed on disk; the list has been re-read.");
    }
}

void NVBankBrowser::markPathDirty (const juce::File& file)
{
    dirtyPaths.insert (file.getFullPathName());
    ++ownWriteGeneration;
}

void NVBankBrowser::markFolderDirty (const juce::File& folder)
{
    // The slash keeps neighbours out: with /bank/A/ marked, /bank/A/x is dirty but /bank/AB/x is
    // not.
    dirtyFolderPrefixes.push_back (folder.getFullPathName() + "/");
    ++ownWriteGeneration;
}

bool NVBankBrowser::isDirtyPath (const juce::File& file) const
{
    const auto path = file.getFullPathName();
    if (dirtyPaths.count (path) > 0)
        return true;
    for (const auto& prefix : dirtyFolderPrefixes)
        if (path.startsWith (prefix))
            return true;
    return false;
}

// Accepts the disk as it is now without a re-read. The raised counter makes applyBankIndex ignore
// the fingerprint of a pass already under way.
void NVBankBrowser::acknowledgeOwnWrite()
{
    lastFingerprint = bankindex::computeBankFingerprint();
    ++rereadGeneration;
}

void NVBankBrowser::rereadBank()
{
    // Taken before the listing, so a change that lands during it still differs from the stored
    // value and brings another re-read.
    const auto fingerprint = bankindex::computeBankFingerprint();

    // Kept as files, because the indexes lose their meaning when the lists are rebuilt.
    const auto keptFolder = juce::isPositiveAndBelow (selectedFolder, folders.size()) ? folders[selectedFolder] : juce::File();
    const int keptRow = presetList.getSelectedRow (0);
    const auto keptPreset = juce::isPositiveAndBelow (keptRow, presets.size()) ? presets[keptRow] : juce::File();

    folders.clear();
    presets.clear();
    detailCache.clear();
    // Stays false without a bank, and an incomplete listing leaves it false too; either way the
    // stars are not pruned on the strength of missing files.
    bool listedEveryFolder = false;

    // Without a Documents folder there is no bank and nothing is created anywhere.
    if (k4748p::hasBankRoot())
    {
        const auto root = k4748p::getBankRoot();
        if (! root.isDirectory())
            root.createDirectory();

        juce::Array<juce::File> below;
        listedEveryFolder = bankindex::listBankFoldersFully (root, below);
        std::sort (below.begin(),
                   below.end(),
                   [] (const juce::File& a, const juce::File& b) { return k4748p::compareBankPaths (a, b) < 0; });
        folders.add (root);
        folders.addArray (below);

        bankHasContent = false;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 root, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        {
            juce::ignoreUnused (entry);
            bankHasContent = true;
            break;
        }
    }
    else
    {
        bankHasContent = false;
    }

    folderStamp = computeFolderStamp();
    allPresetsStamp = 0;
    selectedFolder = 0;
    if (keptFolder != juce::File())
        for (int i = 0; i < folders.size(); ++i)
            if (folders[i] == keptFolder)
                selectedFolder = i;

    // A star whose file is missing only for a moment (an unmounted or unreadable folder) keeps it.
    k4748p::pruneFavourites (bankHasContent && listedEveryFolder && ! holdStarPrune);
    reloadFavourites();

    if (listMode == 1)
        showFavourites();
    else if (listMode == 2)
        runSearch();
    else
        showFolder (selectedFolder);

    categoryList.updateContent();
    categoryList.selectRow (listMode == 1 ? 0 : listMode == 2 ? 1 : selectedFolder + 2);

    if (keptPreset != juce::File() && ! presets.isEmpty())
        if (const int row = indexOfPath (presets, keptPreset); row >= 0)
            presetList.selectRow (row);

    lastFingerprint = fingerprint;
    ++rereadGeneration;
}
