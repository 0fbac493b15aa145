/*
 * Toggles stars through the browser and checks the status line, the stored favourites and what
 * must stay as it was. Presets are written into an emptied bank, the star is toggled by row, and
 * the list is read back from the store. The refusal test compares the settings files before and
 * after, with injected write errors for the first of its two cases.
 */
#include "FileOpsRig.h"

#include "platform/FileSystem.h"

#include <cerrno>

namespace
{
juce::File settingsFolder()
{
    return fileopstest::privateHome().getChildFile (".config");
}

// Joins path and text of the files below the settings folder, so a file that appears, vanishes or
// changes its text makes the string differ.
juce::String settingsBytes()
{
    juce::String all;
    for (const auto& f : settingsFolder().findChildFiles (juce::File::findFiles, true, "*"))
        all << f.getFullPathName() << "=" << f.loadFileAsString() << "\n";
    return all;
}

// Paths outside the settings folder get 0, so preset writes in the bank still work while the
// favourites cannot be saved.
int failSettingsWrites (platform::FileOperation op, const char* path) noexcept
{
    const bool settings = juce::String (path).startsWith (settingsFolder().getFullPathName());
    return settings && (op == platform::FileOperation::createExclusive || op == platform::FileOperation::replace) ? EACCES : 0;
}
} // namespace

TEST (BrowserStars, AStarInFolderModeKeepsTheSelectionAndLoadsNothing)
{
    FILEOPS_RIG (bank, rig);
    const auto a = bank.preset ("Lib/A.K4748Preset");
    const auto b = bank.preset ("Lib/B.K4748Preset");
    rig.selectPreset (a);
    const auto before = rig.snapshot();

    rig.browser.toggleStar (rig.browser.presets.indexOf (b));
    EXPECT_EQ (rig.status(), "\"B\" starred.");
    EXPECT_EQ (k4748p::loadFavourites(), juce::StringArray ("Lib/B.K4748Preset"));
    EXPECT_TRUE (rig.browser.isStarredRow (rig.browser.presets.indexOf (b)));
    EXPECT_EQ (rig.browser.presets[rig.browser.presetList.getSelectedRow()], a);
    // Compares the processor's part alone, since the favourites in the full snapshot have rightly
    // changed.
    EXPECT_EQ (rig.snapshot().processorState, before.processorState);

    rig.browser.toggleStar (rig.browser.presets.indexOf (b));
    EXPECT_EQ (rig.status(), "\"B\" un-starred.");
    EXPECT_TRUE (k4748p::loadFavourites().isEmpty());
}

TEST (BrowserStars, AnUnstarInFavouritesLeavesAfterTheRefreshAndKeepsTheSelection)
{
    FILEOPS_RIG (bank, rig);
    const auto a = bank.preset ("Lib/A.K4748Preset");
    const auto b = bank.preset ("Lib/B.K4748Preset");
    rig.star (a);
    rig.star (b);
    rig.browser.showFavourites();
    ASSERT_EQ (rig.browser.presets.size(), 2);
    // When A goes, B's row may shift, so the selection has to follow the file and not the row
    // number.
    rig.browser.presetList.selectRow (rig.browser.presets.indexOf (b));

    rig.browser.toggleStar (rig.browser.presets.indexOf (a));
    EXPECT_EQ (rig.status(), "\"A\" un-starred.");
    // The row leaves in a later refresh, so the message loop runs for 30 ms before the list is
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (rig.browser.presets, juce::Array<juce::File> ({b}));
    EXPECT_EQ (rig.browser.presets[rig.browser.presetList.getSelectedRow()], b);
}

TEST (BrowserStars, TheStoresRefusalsAreShownAndChangeNothing)
{
    FILEOPS_RIG (bank, rig);
    const auto a = bank.preset ("Lib/A.K4748Preset");
    const auto twoLines = bank.preset ("Lib/Two\nLines.K4748Preset");
    rig.star (a);
    // The presets were written after the rig first read the bank, so Lib must be read in before it
    // can be shown.
    rig.browser.rereadBank();
    rig.browser.showFolder (rig.folderIndex ("Lib"));
    const auto stored = settingsBytes();

    platform::setFileFaultInjector (&failSettingsWrites);
    rig.browser.toggleStar (rig.browser.presets.indexOf (a));
    // Removed before the second toggle, so that refusal comes from the line break in the name and
    // not from a failed write.
    platform::setFileFaultInjector (nullptr);
    EXPECT_EQ (
        rig.status(),
        "The favorites list could not be saved (the settings file is not writable, or the disk is full). Nothing was changed; "
        "the stars are as they were.");
    EXPECT_EQ (settingsBytes(), stored);
    EXPECT_TRUE (rig.browser.isStarredRow (rig.browser.presets.indexOf (a)));

    rig.browser.toggleStar (rig.browser.presets.indexOf (twoLines));
    EXPECT_EQ (
        rig.status(),
        "That preset cannot be starred: its name or its folder's name holds a character the favorites list cannot store (a "
        "line break or a backslash), or it is not inside the preset bank. Rename it to star it.");
    EXPECT_EQ (settingsBytes(), stored);
}
