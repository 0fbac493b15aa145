/*
 * Checks how the global switches, editor preferences and favourites are read from and saved to
 * their settings files, and how old files are moved into the settings folder. Tests put raw
 * content on disk, call the product code, then read the file back separately, so a getter and a
 * setter that are wrong in the same way cannot hide each other. Two rules recur: a bad stored
 * value gives a default or a clamped value, and a file that could not be read is never saved over.
 */
#include "BankTestSupport.h"
#include "StoreTestSupport.h"
#include "support/HostileFiles.h"

#include "store/EditorPreferences.h"
#include "store/Favourites.h"
#include "store/SettingsFiles.h"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace banktest;

namespace
{
// Writes the PROPERTIES document that JUCE's PropertiesFile uses without going through the
// product's setters, so a test can store values the setters would clamp. The whole file is
// replaced, and keys not listed are lost. A failed ASSERT here leaves only this helper, not the
// calling test.
void storeRawValues (const juce::File& file, std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::XmlElement doc ("PROPERTIES");
    for (const auto& [name, val] : values)
    {
        auto* value = doc.createNewChildElement ("VALUE");
        value->setAttribute ("name", name);
        value->setAttribute ("val", val);
    }
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (doc.writeTo (file));
}

// A missing key gives NaN, which compares equal to nothing, so the caller's numeric check fails
// instead of passing on a default of 0.
double storedNumber (const juce::File& file, const juce::String& key)
{
    const auto stored = readStoredSettings (file);
    return stored.has (key) ? stored[key].getDoubleValue() : std::nan ("");
}
} // namespace

TEST (SettingsFiles, LiveInTheConfigFolderWithTheirOptions)
{
    // The expected folder is worked out here from the environment, not taken from the product
    // code, so a wrong base folder shows up.
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    const auto config = xdg != nullptr ? juce::File (xdg) : juce::File (std::getenv ("HOME")).getChildFile (".config");
    const auto folder = config.getFullPathName() + "/Norvik/K4748 Tidewell/Settings";

    EXPECT_EQ (k4748p::settingsFolder().getFullPathName(), folder);
    EXPECT_EQ (k4748p::globalSettingsFile().getFullPathName(), folder + "/K4748 Tidewell_Globals.settings");
    EXPECT_EQ (k4748p::preferencesFile().getFullPathName(), folder + "/K4748 Tidewell_Preferences.settings");
    EXPECT_EQ (k4748p::presetsSettingsFile().getFullPathName(), folder + "/K4748 Tidewell_Presets.settings");
    EXPECT_EQ (k4748p::makeSettingsFile ("Norvik/K4748 Tidewell/Settings", "K4748 Tidewell_Presets"), k4748p::presetsSettingsFile());
    // An absolute folder, or one that climbs out with "..", gives an empty File instead of a path
    // outside the application data folder.
    EXPECT_EQ (k4748p::makeSettingsFile ("/etc", "x"), juce::File());
    EXPECT_EQ (k4748p::makeSettingsFile ("../..", "x"), juce::File());

    const auto global = k4748p::makeGlobalSettingsOptions();
    const auto prefs = k4748p::makePreferencesOptions();
    EXPECT_EQ (global.millisecondsBeforeSaving, 200);
    EXPECT_EQ (prefs.millisecondsBeforeSaving, 3000);
    for (const auto* options : { &global, &prefs })
    {
        EXPECT_EQ (options->storageFormat, juce::PropertiesFile::storeAsXML);
        EXPECT_FALSE (options->commonToAllUsers);
        EXPECT_FALSE (options->ignoreCaseOfKeyNames);
        EXPECT_FALSE (options->doNotSave);
        EXPECT_EQ (options->osxLibrarySubFolder, "Application Support");
    }
    // JUCE derives the path from the options by its own rules. It has to equal
    // globalSettingsFile(), or two ways of opening the settings would use different files.
    EXPECT_EQ (juce::PropertiesFile (global).getFile(), k4748p::globalSettingsFile()) << "opening from the options alone";
}

TEST (SettingsFiles, NoApplicationDataFolderMeansNothingIsSaved)
{
    // An empty File as the override stands for a system with no application data folder. Reads
    // then give their defaults and writes report failure. The override has to be cleared at the
    // end, or it would stay in force for later tests.
    platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, juce::File());
    EXPECT_EQ (k4748p::settingsFolder(), juce::File());
    EXPECT_EQ (k4748p::globalSettingsFile(), juce::File());
    EXPECT_TRUE (k4748p::makeGlobalSettingsOptions().doNotSave);
    EXPECT_FALSE (k4748p::writeGlobalInt ("tooltip_on", 1));
    EXPECT_EQ (k4748p::readHelpLineSetting(), 0);
    platform::clearSpecialFolderOverrides();
}

TEST (SettingsFiles, DefaultsWithNoFilesAtAll)
{
    AppDataFolder appData;
    k4748p::EditorPreferences prefs;
    prefs.open();

    EXPECT_EQ (k4748p::readHelpLineSetting(), 0);
    EXPECT_EQ (k4748p::readWheelSetting(), 1);
    EXPECT_TRUE (k4748p::loadFavourites().isEmpty());
    EXPECT_FALSE (prefs.isGreenTheme());
    EXPECT_EQ (prefs.getIntensityOffset(), 0.0f);
    EXPECT_EQ (prefs.getSkyTau(), 1.0f);
    EXPECT_FALSE (appData.settings().exists()) << "reading creates nothing";
}

TEST (SettingsFiles, GlobalSwitchesFallBackOutsideZeroAndOne)
{
    AppDataFolder appData;
    struct Case
    {
        const char* stored;
        int helpLine;
        int wheel;
    };
    // 5 and -1 are out of range, so each switch takes its own default: 0 for the help line, 1 for
    // the wheel. "yes" converts to the number 0, which is in range, so the wheel reads 0 and not
    // its default.
    const Case cases[] = { { "0", 0, 0 }, { "1", 1, 1 }, { "5", 0, 1 }, { "-1", 0, 1 }, { "yes", 0, 0 } };

    for (const auto& c : cases)
    {
        storeRawValues (appData.globals(), { { "tooltip_on", c.stored }, { "wheel_on", c.stored } });
        EXPECT_EQ (k4748p::readHelpLineSetting(), c.helpLine) << c.stored;
        EXPECT_EQ (k4748p::readWheelSetting(), c.wheel) << c.stored;
    }

    // Writing one switch must keep the other keys in the file, since the favourites are stored
    // there too.
    storeRawValues (appData.globals(), { { "favourites", "A.K4748Preset" }, { "favourites_migrated", "1" } });
    ASSERT_TRUE (k4748p::writeGlobalInt ("tooltip_on", 1));
    const auto stored = readStoredSettings (appData.globals());
    ASSERT_TRUE (stored.ok);
    EXPECT_EQ (stored["tooltip_on"], "1");
    EXPECT_EQ (stored["favourites"], "A.K4748Preset");
    EXPECT_EQ (stored["favourites_migrated"], "1");
}

TEST (SettingsFiles, PreferenceSettersStoreClampedValues)
{
    AppDataFolder appData;
    {
        k4748p::EditorPreferences prefs;
        prefs.open();
        // 10 is clamped to the upper end 3, and -2 to the lower end -1. The theme is not clamped:
        // 2 is stored as 0, not as the nearest valid value 1.
        prefs.setSkyTau (10.0f);
        prefs.setIntensityOffset (-2.0f);
        prefs.setGreenTheme (2);

        // Each setter saved at once: the file holds the values while the editor is open.
        EXPECT_DOUBLE_EQ (storedNumber (appData.preferences(), "skyTau"), 3.0);
        EXPECT_DOUBLE_EQ (storedNumber (appData.preferences(), "intensityOffset"), -1.0);
        EXPECT_EQ (readStoredSettings (appData.preferences())["theme"], "0");

        prefs.setGreenTheme (1);
        prefs.setSkyTau (0.1f);
        // NaN and infinity are ignored, not clamped: the offset keeps its earlier -1, and skyTau
        // keeps the 0.3 that 0.1 was raised to, where clamping infinity would have given 3.
        prefs.setIntensityOffset (std::nanf (""));
        prefs.setSkyTau (INFINITY);
        EXPECT_EQ (readStoredSettings (appData.preferences())["theme"], "1");
        // 0.3 has no exact float form and differs slightly once widened to double, so this needs a
        // tolerance. 3 and -1 are exact and can be compared directly.
        EXPECT_NEAR (storedNumber (appData.preferences(), "skyTau"), 0.3, 1.0e-6);
        EXPECT_DOUBLE_EQ (storedNumber (appData.preferences(), "intensityOffset"), -1.0) << "non-finite values are dropped";
        EXPECT_TRUE (prefs.isGreenTheme());
    }
}

TEST (SettingsFiles, PreferenceGettersClampWhatTheFileHolds)
{
    AppDataFolder appData;
    struct Case
    {
        const char* skyTau;
        const char* offset;
        const char* theme;
        float expectedTau;
        float expectedOffset;
        bool expectedGreen;
    };
    // The getters must check for themselves, because the file may hold values no setter wrote.
    // Finite numbers are clamped, so 0.1 gives 0.3; non-finite ones give the default, so -inf
    // gives 1 and not the lower end 0.3. A theme other than 1 is not green.
    const Case cases[] = {
        { "10", "5", "1", 3.0f, 1.0f, true },       { "0.1", "-5", "2", 0.3f, -1.0f, false },
        { "nan", "inf", "-1", 1.0f, 0.0f, false },  { "-inf", "nan", "1", 1.0f, 0.0f, true },
        { "1.5", "0.25", "0", 1.5f, 0.25f, false },
    };

    for (const auto& c : cases)
    {
        storeRawValues (appData.preferences(), { { "skyTau", c.skyTau }, { "intensityOffset", c.offset }, { "theme", c.theme } });
        k4748p::EditorPreferences prefs;
        prefs.open();
        EXPECT_FLOAT_EQ (prefs.getSkyTau(), c.expectedTau) << c.skyTau;
        EXPECT_FLOAT_EQ (prefs.getIntensityOffset(), c.expectedOffset) << c.offset;
        EXPECT_EQ (prefs.isGreenTheme(), c.expectedGreen) << c.theme;
    }
}

TEST (SettingsFiles, CorruptPreferencesFileSurvivesSettersAndClosing)
{
    AppDataFolder appData;
    // The document breaks off inside a tag. The 2 in it must not be used, so skyTau reads as its
    // default 1.
    writeText (appData.preferences(), "<PROPERTIES><VALUE name=\"skyTau\" val=\"2\"");
    const auto before = bytesOf (appData.preferences());
    {
        k4748p::EditorPreferences prefs;
        prefs.open();
        EXPECT_EQ (prefs.getSkyTau(), 1.0f);
        prefs.setSkyTau (2.5f);
        prefs.setGreenTheme (1);
        prefs.saveIfNeeded();
    }
    // Compared after the inner block has ended, so a save made by the destructor would show up as
    // well as one made by a setter.
    EXPECT_TRUE (bytesOf (appData.preferences()) == before);
}

TEST (SettingsFiles, LegacyMigrationMovesOnlyOurFilesAndNeverOverwrites)
{
    AppDataFolder appData;
    // Old files are looked for in two places, the product's folder and the maker's folder above
    // it, and both end up in the Settings folder.
    const auto product = appData.folder.getChildFile ("Norvik/K4748 Tidewell");
    const auto maker = appData.folder.getChildFile ("Norvik");

    writeText (product.getChildFile ("K4748 Tidewell_Globals.settings"), "old globals");
    writeText (product.getChildFile ("K4748 Tidewell_Preferences.settings"), "old preferences");
    writeText (maker.getChildFile ("K4748 Tidewell_Presets.settings"), "old presets");
    // The next four files must stay put. Each misses one condition: the name prefix, its exact
    // letter case, the extension, or lying directly in a searched folder.
    writeText (product.getChildFile ("Other_Globals.settings"), "another product");
    writeText (product.getChildFile ("k4748 tidewell_Lower.settings"), "other case");
    writeText (product.getChildFile ("K4748 Tidewell_Globals.txt"), "not settings");
    writeText (product.getChildFile ("Deeper/K4748 Tidewell_Deep.settings"), "in a subfolder");
    writeText (appData.preferences(), "current preferences");

    k4748p::migrateLegacySettingsFiles();

    const auto settings = appData.settings();
    EXPECT_EQ (settings.getChildFile ("K4748 Tidewell_Globals.settings").loadFileAsString(), "old globals");
    EXPECT_FALSE (product.getChildFile ("K4748 Tidewell_Globals.settings").exists());
    EXPECT_EQ (settings.getChildFile ("K4748 Tidewell_Presets.settings").loadFileAsString(), "old presets");
    EXPECT_FALSE (maker.getChildFile ("K4748 Tidewell_Presets.settings").exists());

    // The file already in the target wins; the old one stays where it was.
    EXPECT_EQ (appData.preferences().loadFileAsString(), "current preferences");
    EXPECT_EQ (product.getChildFile ("K4748 Tidewell_Preferences.settings").loadFileAsString(), "old preferences");

    for (const auto* name : { "Other_Globals.settings", "k4748 tidewell_Lower.settings", "K4748 Tidewell_Globals.txt" })
    {
        EXPECT_TRUE (product.getChildFile (name).existsAsFile()) << name;
        EXPECT_FALSE (settings.getChildFile (name).exists()) << name;
    }
    EXPECT_TRUE (product.getChildFile ("Deeper/K4748 Tidewell_Deep.settings").existsAsFile());
    EXPECT_FALSE (settings.getChildFile ("K4748 Tidewell_Deep.settings").exists());
}

TEST (SettingsFiles, LegacyMigrationWithNothingToMoveCreatesNothing)
{
    AppDataFolder appData;
    writeText (appData.folder.getChildFile ("Norvik/K4748 Tidewell/unrelated.txt"), "x");
    k4748p::migrateLegacySettingsFiles();
    EXPECT_FALSE (appData.settings().exists());
}

TEST (SettingsFiles, HostileEntriesAreRefusedReadAsEmptyAndNeverSavedOver)
{
    // The wheel value 0 differs from the default 1, so a reader that took anything from a refused
    // file would be caught by the wheel check below.
    const std::string values = "<VALUE name=\"tooltip_on\" val=\"&on;\"/><VALUE name=\"wheel_on\" val=\"0\"/>";

    for (const auto& hostile : testsupport::hostileEntries())
    {
        SCOPED_TRACE (hostile.name);
        AppDataFolder appData;
        testsupport::makeHostileEntry (hostile.entry, appData.globals(), values);
        const auto before = testsupport::snapshotEntry (appData.globals());

        // The calls run on a thread with a 1 MiB stack, so parsing that recurses too deeply
        // overflows here even if the main thread's larger stack would have hidden it.
        storetest::runOnSmallStack (
            [&]
            {
                juce::StringPairArray read;
                EXPECT_EQ (k4748p::readSettingsValues (appData.globals(), read), k4748p::SettingsRead::refused);
                EXPECT_EQ (read.size(), 0);

                // Opening a refused file still returns a usable object, but an empty one. Saving
                // it would wipe what is on disk, so each way of saving has to report failure.
                const auto settings = k4748p::openSettingsFile (k4748p::makeGlobalSettingsOptions());
                EXPECT_EQ (settings->getAllProperties().size(), 0);
                EXPECT_FALSE (k4748p::canSave (*settings));
                EXPECT_FALSE (k4748p::storeSetting (*settings, "tooltip_on", 1));
                EXPECT_FALSE (k4748p::saveSettings (*settings));

                EXPECT_EQ (k4748p::readHelpLineSetting(), 0);
                EXPECT_EQ (k4748p::readWheelSetting(), 1);
                EXPECT_FALSE (k4748p::saveFavourites ({ "A.K4748Preset" }));
            });

        EXPECT_TRUE (testsupport::snapshotEntry (appData.globals()) == before);
        // The folder holds just the one entry, so a refused save leaves no temporary file behind.
        EXPECT_EQ (testsupport::namesIn (appData.settings()), juce::StringArray ({ appData.globals().getFileName() }));
    }
}

TEST (SettingsFiles, WhatTheGuardsLetThroughReadsAsJuceWouldReadIt)
{
    AppDataFolder appData;
    const auto file = appData.globals();
    // Four VALUE elements give three settings: the one without a name is dropped. The nested one
    // has no val attribute, so its child element is returned as XML text.
    const std::string body = "<PROPERTIES><VALUE name=\"tooltip_on\" val=\"1\"/><VALUE name=\"note\" val=\"caf\xc3\xa9\"/>"
                             "<VALUE name=\"nested\"><LIST a=\"1\"/></VALUE><VALUE val=\"no name\"/></PROPERTIES>";
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "plain", body },
        { "with a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body },
        { "with a byte-order mark", "\xef\xbb\xbf" + body },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testsupport::writeRaw (file, c.bytes);
        juce::StringPairArray read;
        ASSERT_EQ (k4748p::readSettingsValues (file, read), k4748p::SettingsRead::loaded);
        EXPECT_EQ (read.size(), 3);
        EXPECT_EQ (read["tooltip_on"], "1");
        EXPECT_EQ (read["note"], juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
        EXPECT_EQ (read["nested"], "<LIST a=\"1\"/>");

        // JUCE's own reader of the same file, as the independent reference.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile juceRead (file, options);
        EXPECT_EQ (juceRead.getAllProperties(), read);
    }

    // A link to a settings file kept elsewhere (a dotfiles folder) is followed; saving replaces the link, not its target.
    const auto elsewhere = appData.folder.getChildFile ("dotfiles/globals.settings");
    testsupport::writeRaw (elsewhere, body);
    // symlink fails if the path already exists, so the plain file has to go first.
    file.deleteFile();
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (k4748p::readHelpLineSetting(), 1);
    const auto elsewhereBefore = testsupport::snapshotEntry (elsewhere);
    ASSERT_TRUE (k4748p::writeGlobalInt ("wheel_on", 0));
    EXPECT_TRUE (testsupport::snapshotEntry (elsewhere) == elsewhereBefore);
    // The values came through the link, so the new file at this path holds the changed wheel_on
    // together with the tooltip_on read from the link's target.
    EXPECT_EQ (readStoredSettings (file)["wheel_on"], "0");
    EXPECT_EQ (readStoredSettings (file)["tooltip_on"], "1");

    // Nothing at the path reads as absent, and the first save creates the file.
    file.deleteFile();
    juce::StringPairArray none;
    EXPECT_EQ (k4748p::readSettingsValues (file, none), k4748p::SettingsRead::absent);
    EXPECT_TRUE (k4748p::writeGlobalInt ("tooltip_on", 1));
    EXPECT_EQ (k4748p::readHelpLineSetting(), 1);
}

TEST (SettingsFiles, SavesKeepAReplacedFilesModeAndNeverShareNewOnesForWriting)
{
    AppDataFolder appData;
    const auto file = appData.globals();
    // With the umask at 0 the process removes no permission bits, so the modes checked below come
    // from the saving code alone.
    const auto previous = ::umask (0);

    struct Case
    {
        int before; // -1: no file yet
        int after;
    };
    // With no umask at all a new settings file is still not writable by group or others.
    for (const Case c : { Case { -1, 0644 }, Case { 0600, 0600 }, Case { 0640, 0640 }, Case { 0666, 0666 } })
    {
        SCOPED_TRACE (c.before);
        file.deleteFile();
        if (c.before >= 0)
        {
            storeRawValues (file, { { "wheel_on", "1" } });
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) c.before), 0);
        }

        ASSERT_TRUE (k4748p::writeGlobalInt ("tooltip_on", 1));
        struct stat st {};
        // lstat does not follow links, so S_ISREG also proves that the path itself is a regular
        // file.
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_TRUE (S_ISREG (st.st_mode));
        EXPECT_EQ ((int) (st.st_mode & 07777), c.after);
    }
    ::umask (previous);
}

TEST (SettingsFiles, ADocumentTooLargeToReadBackIsNeverWritten)
{
    AppDataFolder appData;
    ASSERT_TRUE (k4748p::saveFavourites ({ "Kept.K4748Preset" }));
    const auto before = bytesOf (appData.globals());

    // About 1.2 MB of keys: more than the reader accepts.
    juce::StringArray many;
    // Each key has 7 + 5 + 1 + 80 + 12 = 105 characters, so 12000 of them make 1,260,000 bytes
    // before any separators or XML.
    for (int i = 0; i < 12000; ++i)
        many.add ("Folder " + juce::String (i).paddedLeft ('0', 5) + "/" + juce::String::repeatedString ("x", 80) + ".K4748Preset");

    // The size has to be checked before the file is replaced. Otherwise the save would succeed and
    // the next read would refuse the file, losing the earlier favourites too.
    EXPECT_FALSE (k4748p::saveFavourites (many));
    EXPECT_TRUE (bytesOf (appData.globals()) == before);
    EXPECT_EQ (k4748p::loadFavourites(), juce::StringArray ({ "Kept.K4748Preset" }));
    EXPECT_EQ (testsupport::namesIn (appData.settings()), juce::StringArray ({ appData.globals().getFileName() }));
}
