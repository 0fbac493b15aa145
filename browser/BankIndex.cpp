/*
 * Walks the preset bank on disk and turns it into a sorted, searchable snapshot with a fingerprint
 * of its paths and times. buildBankIndex starts walkBank at the root; the walk copies unchanged
 * entries from the previous snapshot and reads others through makeEntry while the read budget
 * lasts. sortEntries then orders them, and the path map is filled last because it stores positions
 * in that order. computeBankFingerprint runs the same walk without an index, so its result can be
 * compared with a snapshot's. The preset reader and the folder check are process-wide and can be
 * swapped at run time.
 */
#include "browser/BankIndex.h"

#include "platform/Platform.h"
#include "store/BankFolders.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"
#include "store/SearchFolding.h"

#include <algorithm>
#include <atomic>

void BankIndex::clear()
{
    entries.clear();
    pathToIndex.clear();
    unreadCount = 0;
    fingerprint = 0;
}

// The pointer goes into entries, so it holds only until that vector is changed or cleared. The
// path must match exactly.
const BankIndex::Entry* BankIndex::find (const juce::String& path) const
{
    const auto it = pathToIndex.find (path);
    return it == pathToIndex.end() ? nullptr : &entries[(std::size_t)it->second];
}

namespace bankindex
{
namespace
{
const juce::String presetExtension{".K4748Preset"};

std::atomic<PresetReader> reader{nullptr};

bool readPreset (const juce::File& file, k4748p::ValueRecord& record)
{
    // Loaded once into r, so the test and the call use the same pointer even if it is swapped in
    // between. Relaxed is enough, as no other data is handed over with it.
    if (auto* r = reader.load (std::memory_order_relaxed))
        return r (file, record);
    return k4748p::readPresetFile (file, record);
}

// Without a thread the walk cannot be cancelled.
bool asked (juce::Thread* thread)
{
    return thread != nullptr && thread->threadShouldExit();
}

// Tested by name, since Windows does not treat a leading dot as hidden.
bool isDotName (const juce::File& f)
{
    return f.getFileName().startsWithChar ('.');
}

// Empty for a file directly in the root; a file in Bass/Sub below it gives that relative path,
// which makes folder names searchable.
juce::String folderPartOf (const juce::File& root, const juce::File& file)
{
    const auto parent = file.getParentDirectory();
    if (parent == root)
        return {};
    return parent.getRelativePathFrom (root);
}

BankIndex::Entry makeEntry (const juce::File& root, const juce::File& file, std::int64_t time, int& budget, int& unread)
{
    BankIndex::Entry entry;
    entry.path = file.getFullPathName();
    entry.lastWriteMs = time;
    const auto base = file.getFileNameWithoutExtension();
    const auto folder = folderPartOf (root, file);

    // Out of budget: the file is still listed and found by name and folder, and wasRead stays
    // false so a later build tries it. With 2500 new files and a budget of 2000, the first build
    // leaves 500 unread; the next reuses the 2000 that were readable and unchanged and reads the
    // 500.
    if (budget <= 0)
    {
        ++unread;
        entry.searchText = k4748p::foldForSearch (base + " " + folder);
        return entry;
    }

    // Spent before the outcome is known, so a failed read costs one as well.
    --budget;
    k4748p::ValueRecord record;
    entry.wasRead = true;
    entry.readable = readPreset (file, record);
    entry.note = record.note;
    entry.tags = record.tags;
    for (const auto& tag : entry.tags)
        entry.foldedTags.add (k4748p::foldForSearch (tag));
    entry.searchText = k4748p::foldForSearch (base + " " + folder + " " + entry.note + " " + entry.tags.joinIntoString (" "));
    return entry;
}
bool pathLess (const BankIndex::Entry& a, const BankIndex::Entry& b)
{
    return k4748p::compareBankPaths (a.path, b.path) < 0;
}

// The order depends on the paths alone, and the previous snapshot is sorted already: paths it
// holds keep its order, only new paths are compared, then both runs are merged. An unchanged
// bank costs no path comparison at all.
void sortEntries (std::vector<BankIndex::Entry>& entries, const BankIndex* previous)
{
    if (previous == nullptr || previous->entries.empty())
    {
        std::sort (entries.begin(), entries.end(), pathLess);
        return;
    }

    // The pointers go into entries, which must not be resized until the moves into kept are done.
    std::vector<std::pair<int, BankIndex::Entry*>> known;
    std::vector<BankIndex::Entry> fresh;
    known.reserve (entries.size());
    for (auto& e : entries)
    {
        const auto it = previous->pathToIndex.find (e.path);
        if (it != previous->pathToIndex.end())
            known.emplace_back (it->second, &e);
        else
            fresh.push_back (std::move (e));
    }

    // Example: the previous order was A, C, D and the walk now finds D, B, A. Known sorts by old
    // position to A, D, fresh holds B, and the merge gives A, B, D. C is gone and leaves only a
    // gap in the positions.
    std::sort (known.begin(), known.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::sort (fresh.begin(), fresh.end(), pathLess);

    std::vector<BankIndex::Entry> ordered;
    ordered.reserve (entries.size());
    std::vector<BankIndex::Entry> kept;
    kept.reserve (known.size());
    for (auto& k : known)
        kept.push_back (std::move (*k.second));
    std::merge (std::make_move_iterator (kept.begin()),
                std::make_move_iterator (kept.end()),
                std::make_move_iterator (fresh.begin()),
                std::make_move_iterator (fresh.end()),
                std::back_inserter (ordered),
                pathLess);
    entries = std::move (ordered);
}
} // namespace

void setPresetReader (PresetReader newReader) noexcept
{
    reader.store (newReader, std::memory_order_relaxed);
}

std::int64_t fileTimeMs (const juce::File& file)
{
    return platform::getFileAttributes (file).modifiedMs;
}

// Returns 0 when cancelled, which a sum could also be, so callers have to ask the thread and not
// the result. The budget is shared by the whole recursion.
std::int64_t walkBank (const juce::File& root,
                       const juce::File& folder,
                       juce::Thread* thread,
                       BankIndex* index,
                       const BankIndex* previous,
                       int& budget)
{
    std::uint64_t sum = 0; // wraps modulo 2^64

    for (const auto& listed : juce::RangedDirectoryIterator (folder,
                                                             false,
                                                             "*",
                                                             juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                             juce::File::FollowSymlinks::yes))
    {
        if (asked (thread))
            return 0;

        const auto file = listed.getFile();
        const bool isFolder = listed.isDirectory();
        // Linked folders are left out, so a link to a parent cannot make the recursion endless.
        // Linked files stay in.
        if ((isFolder && file.isSymbolicLink()) || isDotName (file))
            continue;

        const auto time = fileTimeMs (file);
        // Addition makes the sum independent of the listing order. It takes in folders and files
        // of other types too: a rename changes the hash part, a new write time the time part.
        sum += (std::uint64_t)file.getFullPathName().hashCode64() + (std::uint64_t)time;

        if (isFolder)
        {
            sum += (std::uint64_t)walkBank (root, file, thread, index, previous, budget);
            if (asked (thread))
                return 0;
            continue;
        }

        // Comes after the sum, so a walk without an index yields the same fingerprint as one that
        // fills it.
        if (index == nullptr || ! file.getFileName().endsWithIgnoreCase (presetExtension))
            continue;
        if (k4748p::isTempFileName (file.getFileNameWithoutExtension()))
            continue; // a save in progress: counted, not listed

        // Only an entry that was read and readable is kept: a read that failed once is tried again.
        if (previous != nullptr)
            if (const auto* old = previous->find (file.getFullPathName()))
                if (old->lastWriteMs == time && old->wasRead && old->readable)
                {
                    // Copied, not moved, because the previous snapshot may still be in use by
                    // readers.
                    index->entries.push_back (*old);
                    continue;
                }

        // Asked again right before a file is read; with no budget left nothing is read, so the
        // check at the loop's top is enough.
        if (budget > 0 && asked (thread))
            return 0;
        index->entries.push_back (makeEntry (root, file, time, budget, index->unreadCount));
    }

    return (std::int64_t)sum;
}

// previous must be another object than index, which is cleared before the walk. After a cancelled
// walk index is partly filled and unsorted, so its content must not be used on false.
bool buildBankIndex (const juce::File& root, juce::Thread* thread, BankIndex& index, const BankIndex* previous)
{
    if (root == juce::File() || ! platform::getFileAttributes (root).isFolder)
        return false;

    index.clear();
    int budget = readBudget;
    index.fingerprint = walkBank (root, root, thread, &index, previous, budget);
    if (asked (thread))
        return false;

    sortEntries (index.entries, previous);

    index.pathToIndex.clear();
    // Set before reserve, which works out the bucket count from it; the loop then fills the map
    // without rehashing.
    index.pathToIndex.max_load_factor (1.0f);
    index.pathToIndex.reserve (index.entries.size());
    for (std::size_t i = 0; i < index.entries.size(); ++i)
        index.pathToIndex[index.entries[i].path] = (int)i;
    return true;
}

std::int64_t computeBankFingerprint()
{
    const auto root = k4748p::getBankRoot();
    if (root == juce::File() || ! platform::getFileAttributes (root).isFolder)
        return 0;
    // Unused by this walk: without an index no preset is read.
    int budget = 0;
    return walkBank (root, root, nullptr, nullptr, nullptr, budget);
}

void listBankFolders (const juce::File& folder, juce::Array<juce::File>& out)
{
    for (const auto& listed : juce::RangedDirectoryIterator (
             folder, false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles, juce::File::FollowSymlinks::yes))
    {
        const auto sub = listed.getFile();
        if (sub.isSymbolicLink() || isDotName (sub))
            continue;
        out.add (sub);
        listBankFolders (sub, out);
    }
}
static std::atomic<FolderOpenCheck> folderOpenCheck{nullptr};

void setFolderOpenCheck (FolderOpenCheck check)
{
    folderOpenCheck.store (check);
}

// Checks that the folder opens before iterating, because the iterator shows an unreadable folder
// just like an empty one. A subfolder that fails is still in out, since its parent added it; only
// its children are missing.
bool listBankFoldersFully (const juce::File& folder, juce::Array<juce::File>& out)
{
    const auto check = folderOpenCheck.load();
    if (! (check != nullptr ? check (folder) : platform::canListFolder (folder)))
        return false;

    bool complete = true;
    for (const auto& listed : juce::RangedDirectoryIterator (
             folder, false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles, juce::File::FollowSymlinks::yes))
    {
        const auto sub = listed.getFile();
        if (sub.isSymbolicLink() || isDotName (sub))
            continue;
        out.add (sub);
        // The call stands left of the &&, so the remaining folders are still listed after one has
        // failed.
        complete = listBankFoldersFully (sub, out) && complete;
    }
    return complete;
}
} // namespace bankindex
