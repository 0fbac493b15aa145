#pragma once

#include "store/ValueRecord.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

/** The 64-bit string hash the bank's path maps and fingerprint use. */
struct BankPathHash
{
    std::size_t operator() (const juce::String& path) const noexcept { return (std::size_t)path.hashCode64(); }
};

// One snapshot of the preset bank, built on the poll thread and shared read-only once posted.
struct BankIndex
{
    struct Entry
    {
        juce::String path;
        std::int64_t lastWriteMs = 0; // 0 when the attributes could not be read
        juce::String searchText;      // folded name, folder, note and tags
        juce::String note;
        juce::StringArray tags;
        juce::StringArray foldedTags;
        bool wasRead = false;
        bool readable = false;
    };

    std::vector<Entry> entries; // sorted by compareBankPaths
    std::unordered_map<juce::String, int, BankPathHash> pathToIndex;
    int unreadCount = 0;
    std::int64_t fingerprint = 0;

    void clear();
    const Entry* find (const juce::String& path) const;
};

namespace bankindex
{
inline constexpr int readBudget = 2000;

/** Reads one preset; the poll thread calls it. Tests count or fail reads through their own. */
using PresetReader = bool (*) (const juce::File& file, k4748p::ValueRecord& record);

/** nullptr restores the store's reader. Process-wide. */
void setPresetReader (PresetReader reader) noexcept;

/** Fills the index; false when the root is not an existing folder or thread was asked to exit. */
bool buildBankIndex (const juce::File& root, juce::Thread* thread, BankIndex& index, const BankIndex* previous);

/** Walks one folder and everything below it; its share of the fingerprint. index may be null
    (fingerprint only). */
std::int64_t walkBank (const juce::File& root,
                       const juce::File& folder,
                       juce::Thread* thread,
                       BankIndex* index,
                       const BankIndex* previous,
                       int& budget);

/** The fingerprint of the bank root, read now; 0 when the root is not an existing folder. */
std::int64_t computeBankFingerprint();

/** Appends every folder below the given one, a folder before its children; links and dot names
    are left out. */
void listBankFolders (const juce::File& folder, juce::Array<juce::File>& out);

/** As listBankFolders; false when some folder could not be opened, so the list may be short. */
bool listBankFoldersFully (const juce::File& folder, juce::Array<juce::File>& out);

/** Replaces the check that a folder can be opened (null restores it); for tests. */
using FolderOpenCheck = bool (*) (const juce::File&);
void setFolderOpenCheck (FolderOpenCheck check);

/** The file's time in milliseconds since 1970; 0 when it cannot be read. */
std::int64_t fileTimeMs (const juce::File& file);
} // namespace bankindex
