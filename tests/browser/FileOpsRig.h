/*
 * Gives file operation tests a bank, a processor and a browser that live in a temporary home, and
 * a way to prove what an operation changed. FILEOPS_RIG sets the environment first, then makes and
 * empties the bank, then builds the rig, since the processor may touch those folders as soon as it
 * exists. A test then acts through the browser and compares Snapshots taken before and after.
 */
#pragma once

#include "browser/BrowserTestSupport.h"
#include "store/Favourites.h"

#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace fileopstest
{
/** HOME and the XDG data and config folders inside the process's own home, so the Trash
    is the test's own. Set once, before the processor or any bank call. */
inline const juce::File& privateHome()
{
    // A static initialiser runs once per process, so later calls just return the folder.
    static const juce::File home = []
    {
        // Creates the home and sets the Documents and settings overrides before the environment is
        // pointed at the same place.
        const auto& folder = browsertest::processHome();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return folder;
    }();
    return home;
}

// In the XDG trash layout "files" holds the trashed items and "info" a record for each, so tests
// can check both halves.
inline juce::File trashFiles()
{
    return privateHome().getChildFile (".local/share/Trash/files");
}
inline juce::File trashInfo()
{
    return privateHome().getChildFile (".local/share/Trash/info");
}
// Counts direct children, hidden ones included, without descending. A folder that does not exist
// yet counts as 0.
inline int entriesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
}

//==============================================================================
/** Everything an operation may change: every entry below the bank root (kind, bytes,
    time, link target), the favourites and the processor's preset references. */
struct Snapshot
{
    // Keyed by path relative to the bank root and kept sorted, so the order in which the disk
    // lists entries does not matter.
    std::map<juce::String, juce::String> entries;
    juce::StringArray favourites;
    juce::StringArray processorState;

    bool operator== (const Snapshot&) const = default;

    static juce::String describeEntry (const juce::File& f)
    {
        struct stat st
        {
        };
        // lstat looks at a link itself, so a link whose target is gone is still described as a
        // link and not as missing.
        if (::lstat (f.getFullPathName().toRawUTF8(), &st) != 0)
            return "missing";
        if (S_ISLNK (st.st_mode))
            return "link " + f.getLinkedTarget().getFullPathName();
        // Seconds and nanoseconds are joined as text, not as a decimal: 12 s and 5 ns give "12.5".
        // A rewrite with identical bytes still shows through its new time.
        const auto time = juce::String ((juce::int64) st.st_mtim.tv_sec) + "." + juce::String ((juce::int64) st.st_mtim.tv_nsec);
        // A folder's time moves when an entry in it is added or removed, so even a temporary file
        // that was created and deleted can show.
        if (S_ISDIR (st.st_mode))
            return "folder " + time;
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return "file " + time + " " + bytes.toBase64Encoding();
    }

    static Snapshot take (const juce::File& root, PluginProcessor& processor)
    {
        Snapshot s;
        // Links are listed but not followed, so the walk cannot leave the bank or run in a circle.
        for (const auto& entry :
             juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            s.entries[entry.getFile().getRelativePathFrom (root)] = describeEntry (entry.getFile());
        s.favourites = k4748p::loadFavourites();

        // Held while the fields and both slots are read, so they belong to the same moment.
        const juce::ScopedLock held (processor.presetStateLock);
        const auto goBack = processor.getGoBackPoint();
        s.processorState = {processor.getCurrentPresetPath(),
                            processor.getCurrentPresetName(),
                            juce::String (processor.getCurrentPresetTime()),
                            processor.getFallbackPresetPath(),
                            goBack.hasPoint ? "go-back " + goBack.path : "no go-back"};
        for (int slot = 0; slot < 2; ++slot)
        {
            const auto& ref = processor.abSlots.getPresetRef (slot);
            s.processorState.add (ref.path + "|" + ref.name + "|" + juce::String (ref.time));
        }
        return s;
    }
};

// GoogleTest prints this when a comparison fails. Entries are cut at 40 characters: "file ", a
// time of up to 20 and a space leave about 14 for the contents, so two entries can print alike and
// still differ.
inline std::ostream& operator<< (std::ostream& os, const Snapshot& s)
{
    for (const auto& [path, what] : s.entries)
        os << path << ": " << what.substring (0, 40) << "\n";
    os << "stars: " << s.favourites.joinIntoString (",") << "\nprocessor: " << s.processorState.joinIntoString (" / ");
    return os;
}

//==============================================================================
/** A bank, a real processor and a browser shown (so status lines land on the browser). */
struct Rig
{
    browsertest::TestBank& bank;
    // Declared before the two references below, which are bound to the objects it owns.
    browsertest::BrowserRig rig;
    NVBankBrowser& browser;
    PluginProcessor& processor;

    // The comma expression runs privateHome() while the first member is initialised, so the
    // environment is set before BrowserRig makes the processor.
    explicit Rig (browsertest::TestBank& b, bool keepDefault = false)
        : bank ((privateHome(), b)), rig (b, keepDefault), browser (*rig.browser), processor (*rig.processor)
    {
        browser.setVisible (true);
        browser.rereadBank();
    }

    Snapshot snapshot() const { return Snapshot::take (bank.root, processor); }
    const juce::String& status() const { return browser.statusText; }

    int folderIndex (const juce::String& relative) const
    {
        return browser.folderIndexOf (relative.isEmpty() ? bank.root : bank.file (relative));
    }

    /** Shows a folder and selects one of its presets, as clicks on them would. */
    void selectPreset (const juce::File& preset)
    {
        // Tests write presets after the rig was built, so the bank is read again before the folder
        // is looked up.
        browser.rereadBank();
        const int index = browser.folderIndexOf (preset.getParentDirectory());
        ASSERT_GE (index, 0) << preset.getFullPathName();
        browser.showFolder (index);
        // Folder rows start at row 2 of the category list, so folder 0 is row 2.
        browser.categoryList.selectRow (index + 2);
        ASSERT_TRUE (browser.selectPresetRow (preset)) << preset.getFullPathName();
    }

    /** Loads a preset through the browser, as a click does: current preset, go-back point, A/B. */
    void load (const juce::File& preset)
    {
        selectPreset (preset);
        browser.loadPresetRow (browser.presets.indexOf (preset), false);
        // Done after the load, so both A/B slots refer to the preset just loaded.
        processor.abSlots.seedBoth (preset.getFileNameWithoutExtension());
    }

    // Goes to the store and not through the browser, which must then reload its stars. It is a
    // toggle: calling it for a starred preset removes the star.
    void star (const juce::File& preset)
    {
        juce::String error;
        ASSERT_TRUE (k4748p::toggleFavourite (preset, error)) << error;
        browser.reloadFavourites();
    }
};

// Declares both names in the caller's scope, so the bank outlives the rig that refers to it. It
// can skip the test by returning, so it belongs directly in a test body.
#define FILEOPS_RIG(bank, rig)                                                                                                   \
    fileopstest::privateHome();                                                                                                  \
    BROWSER_TEST_BANK (bank);                                                                                                    \
    fileopstest::Rig rig (bank)
} // namespace fileopstest
