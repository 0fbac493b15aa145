/*
 * Starts a fresh child process for each pairing of a settings path with a hostile entry, and
 * checks that it comes up on defaults and leaves the entry alone. The parent test plants the
 * entry, hands the folder, the path's name and a marker file to the child through environment
 * variables, and compares snapshots taken before and after. The child redirects the application
 * data folder, builds a processor on a small stack, checks values and refused writes, and creates
 * the marker only if nothing failed.
 */
#include "store/BankTestSupport.h"
#include "store/StoreTestSupport.h"
#include "support/ChildTest.h"
#include "support/HostileFiles.h"
#include "support/ProcessorFixtures.h"

#include "platform/Platform.h"
#include "processor/ProcessFlags.h"
#include "store/EditorPreferences.h"
#include "store/Favourites.h"
#include "store/SettingsFiles.h"

#include <cstdlib>

namespace
{
const char* const appDataVariable = "TIDEWELL_HOSTILE_APPDATA";
const char* const whichVariable = "TIDEWELL_HOSTILE_FILE";
const char* const doneVariable = "TIDEWELL_HOSTILE_DONE";
// "globals" plants this bare name as a favourite, "presets" plants its full path, and the child
// toggles the same file.
const juce::String starredName { "Hostile.K4748Preset" };

// A first start in a fresh process takes well under a second; this only turns a hang into a failure.
constexpr int watchdogSeconds = 30;

struct SettingsPath
{
    const char* which;
    // A pointer to member, so the table can exist before any folder does; the loop applies it to
    // each new AppDataFolder.
    juce::File (banktest::AppDataFolder::*file)() const;
    std::string values; // what a reader that got past a guard would find
};

std::vector<SettingsPath> settingsPaths()
{
    // The planted numbers differ from the defaults the child expects, so a file that was parsed
    // shows up: skyTau 2 against 1, intensityOffset 0.5 against 0, wheel_on 0 against 1.
    const auto starred = k4748p::getBankRoot().getChildFile (starredName).getFullPathName().toStdString();
    return {
        { "globals",
          &banktest::AppDataFolder::globals,
          "<VALUE name=\"tooltip_on\" val=\"&on;\"/><VALUE name=\"wheel_on\" val=\"0\"/>"
          "<VALUE name=\"favourites\" val=\"Hostile.K4748Preset\"/>" },
        { "preferences",
          &banktest::AppDataFolder::preferences,
          "<VALUE name=\"theme\" val=\"&on;\"/><VALUE name=\"skyTau\" val=\"2\"/><VALUE name=\"intensityOffset\" val=\"0.5\"/>" },
        { "presets", &banktest::AppDataFolder::presets, "<VALUE name=\"favoritePresets\" val=\"" + starred + "\"/>" },
    };
}
} // namespace

// Each settings path in turn holds each hostile entry while a fresh process
// builds its first processor (which reads the global and the old presets
// settings) and opens the editor's preferences.
TEST (HostileSettings, TheFirstProcessorStartsWithDefaultsAndLeavesTheFileAsItWas)
{
    for (const auto& path : settingsPaths())
    {
        for (const auto& hostile : testsupport::hostileEntries())
        {
            SCOPED_TRACE (juce::String (path.which) + ": " + hostile.name);
            banktest::AppDataFolder appData;
            const auto target = (appData.*path.file)();
            testsupport::makeHostileEntry (hostile.entry, target, path.values);

            const auto before = testsupport::snapshotEntry (target);
            const auto namesBefore = testsupport::namesIn (appData.settings());
            // Without this, an entry that was never made would match its equally absent later
            // snapshot and prove nothing.
            ASSERT_TRUE (before.exists);

            // Kept out of settings(), whose names are compared below; a marker there would count
            // as a stray write.
            const auto done = appData.folder.getChildFile ("child-done");
            const auto outcome = testsupport::runTestInChild ("HostileSettingsChild.StartsWithDefaults",
                                                              { { appDataVariable, appData.folder.getFullPathName().toStdString() },
                                                                { whichVariable, path.which },
                                                                { doneVariable, done.getFullPathName().toStdString() } },
                                                              watchdogSeconds);

            EXPECT_TRUE (outcome.started);
            EXPECT_FALSE (outcome.hung) << "the child did not finish within " << watchdogSeconds << " s";
            EXPECT_FALSE (outcome.crashed);
            EXPECT_EQ (outcome.exitStatus, 0);
            // A skipped child also exits with status 0, so the marker is what shows that the
            // checks ran.
            EXPECT_TRUE (done.existsAsFile()) << "the child's checks did not all run and pass";

            EXPECT_TRUE (testsupport::snapshotEntry (target) == before) << "the entry was changed";
            EXPECT_EQ (testsupport::namesIn (appData.settings()), namesBefore) << "nothing is written beside it";
        }
    }
}

// Runs only inside the child started above, on a 1 MiB stack as a host's
// scanning thread may have.
TEST (HostileSettingsChild, StartsWithDefaults)
{
    const char* appData = std::getenv (appDataVariable);
    const char* which = std::getenv (whichVariable);
    const char* done = std::getenv (doneVariable);
    if (appData == nullptr || which == nullptr || done == nullptr)
        GTEST_SKIP() << "runs in the child of HostileSettings only";

    // Has to come before the processor is built, because construction already reads settings from
    // this folder.
    platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, juce::File (juce::String::fromUTF8 (appData)));
    const juce::String hostile (which);

    storetest::runOnSmallStack (
        [&]
        {
            auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
            // A failed ASSERT leaves only this lambda; the HasFailure check after it keeps the
            // marker from being created.
            ASSERT_NE (processor, nullptr);

            EXPECT_EQ (processflags::helpLine.load(), 0) << "help line off";
            EXPECT_EQ (processflags::wheel.load(), 1) << "mouse wheel on";
            EXPECT_TRUE (k4748p::loadFavourites().isEmpty());

            {
                k4748p::EditorPreferences prefs;
                prefs.open();
                EXPECT_FALSE (prefs.isGreenTheme());
                EXPECT_EQ (prefs.getSkyTau(), 1.0f);
                EXPECT_EQ (prefs.getIntensityOffset(), 0.0f);

                // Changes live in memory only; closing the editor does not write them either.
                if (hostile == "preferences")
                {
                    // Both values differ from those just read, so there is something to save, and
                    // the parent's snapshot would reveal a write.
                    prefs.setSkyTau (2.5f);
                    prefs.setGreenTheme (1);
                    prefs.saveIfNeeded();
                }
            }

            if (hostile == "globals")
            {
                EXPECT_FALSE (k4748p::writeGlobalInt ("tooltip_on", 1));

                juce::String error;
                k4748p::toggleFavourite (k4748p::getBankRoot().getChildFile (starredName), error);
                EXPECT_EQ (error, k4748p::favouritesSaveFailedText());
            }

            // Destroyed on the small stack and before the marker is made, so a crash in the
            // destructor leaves no marker.
            processor.reset();
        });

    if (! ::testing::Test::HasFailure())
        juce::File (juce::String::fromUTF8 (done)).create();
}
