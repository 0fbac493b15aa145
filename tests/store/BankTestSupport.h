#pragma once

#include "platform/Platform.h"
#include "support/DefaultPresetTestLock.h"
#include "store/BankRoot.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>

namespace banktest
{
/** A folder of its own inside the real bank root, removed afterwards. */
struct BankFolder
{
    juce::File folder;

    BankFolder()
    {
        const auto root = k4748p::initBankRoot();
        folder = root.getChildFile ("t" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
    }

    ~BankFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& relative) const { return folder.getChildFile (relative); }

    /** The key the folder's child has, built by hand from the root. */
    juce::String key (const juce::String& relative) const { return folder.getFileName() + "/" + relative; }
};

/** Tests that write the bank's one Default run one at a time, also across
    the processes a parallel test run starts. */
struct DefaultPresetLock
{
    juce::InterProcessLock::ScopedLockType held { testsupport::defaultPresetTestLock() };
};

/** Points the application-data folder into a temporary folder for one test. */
struct AppDataFolder
{
    juce::TemporaryFile temp;
    juce::File folder = temp.getFile();

    AppDataFolder()
    {
        folder.createDirectory();
        platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, folder);
    }

    ~AppDataFolder()
    {
        platform::clearSpecialFolderOverrides();
        folder.deleteRecursively();
    }

    juce::File settings() const { return folder.getChildFile ("Norvik/K4748 Tidewell/Settings"); }
    juce::File globals() const { return settings().getChildFile ("K4748 Tidewell_Globals.settings"); }
    juce::File preferences() const { return settings().getChildFile ("K4748 Tidewell_Preferences.settings"); }
    juce::File presets() const { return settings().getChildFile ("K4748 Tidewell_Presets.settings"); }
};

/** Writes a file whose parents are created first. */
inline void writeText (const juce::File& file, const juce::String& text)
{
    // Written in place: a temporary beside a 243-byte name would pass the name limit.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    out.writeText (text, false, false, nullptr);
    out.flush();
    ASSERT_TRUE (out.getStatus().wasOk());
}

/** What a settings file holds on disk: name to stored text, read from its XML
    without JUCE's property classes. An unparsable file gives ok false. */
struct StoredSettings
{
    bool ok = false;
    std::map<juce::String, juce::String> values;

    bool has (const juce::String& key) const { return values.count (key) > 0; }
    juce::String operator[] (const juce::String& key) const { return has (key) ? values.at (key) : juce::String(); }
};

inline StoredSettings readStoredSettings (const juce::File& file)
{
    StoredSettings stored;
    const auto xml = juce::parseXML (file);
    if (xml == nullptr || xml->getTagName() != "PROPERTIES")
        return stored;

    stored.ok = true;
    for (auto* value : xml->getChildIterator())
        if (value->getTagName() == "VALUE")
            stored.values[value->getStringAttribute ("name")] = value->getStringAttribute ("val");
    return stored;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

} // namespace banktest
