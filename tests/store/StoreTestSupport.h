#pragma once

#include "store/ValueRecord.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Fixtures and independent checks shared by the store's tests.
namespace storetest
{
/** A fresh folder under the temporary folder, removed with everything in it. */
struct TempFolder
{
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tidewell-store-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder()
    {
        // Give back the write bits a test took away, so the folder can go.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            entry.getFile().setReadOnly (false);
        folder.deleteRecursively();
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Names in the folder other than the ones given, to find left-over temporary files. */
    juce::StringArray namesOtherThan (const juce::StringArray& expected) const
    {
        juce::StringArray others;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (! expected.contains (entry.getFile().getFileName()))
                others.add (entry.getFile().getFileName());
        return others;
    }

    juce::File folder;
};

inline juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

inline void writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithData (data, size));
}

/** The binary preset framing, built by hand: magic, little-endian length, text, zero. */
inline std::string frame (const std::string& xmlText, std::uint32_t lengthField)
{
    std::string bytes = "VC2!";
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((char) ((lengthField >> (8 * i)) & 0xff));
    bytes += xmlText;
    bytes.push_back ('\0');
    return bytes;
}

inline std::string frame (const std::string& xmlText)
{
    return frame (xmlText, (std::uint32_t) xmlText.size());
}

inline void writeFramed (const juce::File& file, const std::string& xmlText)
{
    const auto bytes = frame (xmlText);
    writeBytes (file, bytes.data(), bytes.size());
}

inline const std::string xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** One child of a preset document as the checker found it, values unescaped. */
struct CheckedEntry
{
    std::string tag, id, value;
};

/** An independent reading of a preset file written by the store: the framing,
    the one-line document, the root, and the children in their order. Adds a
    failure for every deviation and returns the children it could read. */
std::vector<CheckedEntry> checkPresetFile (const juce::File& file);

/** Runs fn on a thread with a 1 MB stack, as the browser's poll thread has at most. */
void runOnSmallStack (std::function<void()> fn);

/** A record with every field set, to show that a refused read leaves it alone. */
k4748p::ValueRecord sentinelRecord();
void expectSameRecord (const k4748p::ValueRecord& a, const k4748p::ValueRecord& b);

} // namespace storetest
