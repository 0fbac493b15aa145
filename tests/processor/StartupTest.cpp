/*
 * Checks what happens when an instance starts: the factory Default is written if there is none,
 * wrappers other than AAX load it, and the process-wide steps run once. These tests work on the
 * real place of the Default and on process-wide loggers, flags and the umask, so most set-up sits
 * in small scope objects that put the old state back. Such an object has to exist before the first
 * processor of its test, because building a processor already triggers the start-up work.
 */
#include "StateTestSupport.h"
#include "store/BankTestSupport.h"

#include "platform/FileSystem.h"
#include "processor/ProcessFlags.h"
#include "processor/StartupMigrations.h"
#include "store/Favourites.h"
#include "store/PresetFile.h"
#include "store/SettingsFiles.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace statetest;
using testsupport::makeProcessor;

namespace
{
constexpr auto vst3 = juce::AudioProcessor::wrapperType_VST3;
constexpr auto aax = juce::AudioProcessor::wrapperType_AAX;
const juce::String ext { ".K4748Preset" };
// Compared word for word with the note in the written file, so a change of the text has to be made
// in both places.
const juce::String factoryNote { "Loaded on every new instance of K4748 Tidewell. Each install replaces it with the factory "
                                 "Default; save your own start point under a new name." };

/** The bank's Default moved out of the way for one test and put back afterwards. */
struct DefaultAside
{
    // Declared first, so it is taken before the old file is read and released after the destructor
    // has put that file back.
    banktest::DefaultPresetLock lock;
    juce::File file = k4748p::getDefaultPresetFile();
    juce::MemoryBlock saved;
    bool hadFile = file.existsAsFile();

    DefaultAside()
    {
        if (hadFile)
            file.loadFileAsData (saved);
        clear();
    }

    // Clears first, because a test may leave a folder or a locked file where the old Default has
    // to go.
    ~DefaultAside()
    {
        clear();
        if (hadFile)
            file.replaceWithData (saved.getData(), saved.getSize());
    }

    // The lock has to come off before the deletion. Deleting recursively also covers the test that
    // puts a folder in this place.
    void clear()
    {
        platform::setReadOnly (file, false);
        file.deleteRecursively();
    }
};

juce::String extraOf (const juce::XmlElement& doc, const juce::String& id)
{
    for (auto* child : doc.getChildWithTagNameIterator ("EXTRA"))
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    // A text of its own, so that a missing entry can be told from one with an empty value.
    return "<absent>";
}

struct CapturingLogger : juce::Logger
{
    juce::StringArray lines;
    void logMessage (const juce::String& message) override { lines.add (message); }
};

struct LoggerScope
{
    // The old logger is read while the members are initialised, before the constructor body
    // installs the new one. The destructor body puts it back before the capturing logger is
    // destroyed, so JUCE is not left with a dangling pointer.
    CapturingLogger logger;
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    LoggerScope() { juce::Logger::setCurrentLogger (&logger); }
    ~LoggerScope() { juce::Logger::setCurrentLogger (previous); }
};

// Builds a settings file with the old list and a second, unrelated key, which shows later that the
// migration removes just its own key. It returns void because ASSERT_TRUE needs that.
void writeOldFavourites (const juce::File& file, const juce::String& value)
{
    juce::XmlElement root ("PROPERTIES");
    auto* v = root.createNewChildElement ("VALUE");
    v->setAttribute ("name", "favoritePresets");
    v->setAttribute ("val", value);
    auto* other = root.createNewChildElement ("VALUE");
    other->setAttribute ("name", "lastFolder");
    other->setAttribute ("val", "/somewhere");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (root.writeTo (file));
}

// The flags belong to the process, so other tests would see what a test leaves in them.
struct FlagsKept
{
    int help = processflags::helpLine.load(), wheel = processflags::wheel.load();
    ~FlagsKept()
    {
        processflags::helpLine.store (help);
        processflags::wheel.store (wheel);
    }
};
} // namespace

TEST (StartupDefault, AFirstInstanceWritesTheFactoryDefaultWhenThereIsNone)
{
    DefaultAside aside;
    auto processor = makeProcessor (vst3);
    EXPECT_EQ (processor->takeStartupMessage(), "");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (aside.file.loadFileAsData (bytes));
    const auto doc = unframe (bytes);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "K4748Tidewell");
    EXPECT_EQ (extraOf (*doc, "nv_k4748_presetname"), "Default");
    EXPECT_EQ (extraOf (*doc, "nv_k4748_presetnote"), factoryNote);

    // Every stored parameter at its default, in its step's format.
    std::map<juce::String, juce::String> values;
    for (auto* child : doc->getChildWithTagNameIterator ("PARAM"))
        values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    // Counted before the lookups below, because [] would add an id that is missing.
    EXPECT_EQ (values.size(), 13u); // 17 parameters, four never stored
    EXPECT_EQ (values["nv_k47_ceiling_s"], "-1.0");
    EXPECT_EQ (values["nv_k47_grip_s"], "50.0");
    EXPECT_EQ (values["nv_k48_flavor_s"], "1");
    EXPECT_EQ (values["nv_k4748_bypass_btn"], "0");
    EXPECT_EQ (values.count ("nv_k47_match_btn"), 0u);
}

TEST (StartupDefault, AnExistingDefaultIsNeverRewrittenEvenWhenLocked)
{
    DefaultAside aside;
    // The text is not a valid preset, yet it must neither be replaced nor cause a message.
    for (const bool locked : { false, true })
    {
        SCOPED_TRACE (locked ? "locked" : "writable");
        banktest::writeText (aside.file, "a Default of the user's own");
        platform::setReadOnly (aside.file, locked);
        // Taken after the lock is set, so that a difference can only come from building the
        // processor.
        const auto before = platform::getFileStamp (aside.file);

        auto processor = makeProcessor (vst3);
        EXPECT_EQ (processor->takeStartupMessage(), "");
        EXPECT_EQ (platform::getFileStamp (aside.file), before);
        EXPECT_EQ (aside.file.loadFileAsString(), "a Default of the user's own");
        // Also lifts the lock, without which the next round could not write its file.
        aside.clear();
    }
}

TEST (StartupDefault, AFolderInItsPlaceGivesTheMessageOnce)
{
    DefaultAside aside;
    ASSERT_TRUE (aside.file.createDirectory());
    auto processor = makeProcessor (vst3);
    EXPECT_EQ (processor->takeStartupMessage(), "The Default is a folder. Remove it.");
    // Taking the message empties it, so it is shown once.
    EXPECT_EQ (processor->takeStartupMessage(), "");
    // The folder is left for the user to remove; start-up does not delete it.
    EXPECT_TRUE (aside.file.isDirectory());
    EXPECT_FALSE (processor->abSlots.isFilled (0)) << "nothing to load";
}

TEST (StartupDefault, AFactoryDefaultOverAFifoOrADeviceLinkIsAPrivateRegularFile)
{
    DefaultAside aside;
    struct stat zeroBefore {};
    // The device's state is noted first, to show at the end that nothing followed the link and
    // changed it.
    ASSERT_EQ (::stat ("/dev/zero", &zeroBefore), 0);
    const auto path = aside.file.getFullPathName().toStdString();
    // With a mask of 0, new files get exactly the mode they are created with. The 0644 expected
    // below therefore has to come from the writer itself and not from the mask.
    const auto previous = ::umask (0); // the loosest a host can run with

    for (const bool fifo : { true, false })
    {
        SCOPED_TRACE (fifo ? "FIFO 0666" : "link to /dev/zero");
        aside.file.getParentDirectory().createDirectory();
        // Neither may be written in place: opening a FIFO for writing normally waits for a reader,
        // and the link leads to the device. The instance has to replace the entry itself.
        if (fifo)
            ASSERT_EQ (::mkfifo (path.c_str(), 0666), 0);
        else
            ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0);

        auto processor = makeProcessor (vst3);
        EXPECT_EQ (processor->takeStartupMessage(), "");

        struct stat st {};
        // lstat looks at the entry itself, so a link left in place would show as a link and not as
        // its target.
        ASSERT_EQ (::lstat (path.c_str(), &st), 0);
        EXPECT_TRUE (S_ISREG (st.st_mode));
        // The mask 07777 includes the set-id and sticky bits, so these must be clear too.
        EXPECT_EQ ((int) (st.st_mode & 07777), 0644) << std::oct << (st.st_mode & 07777);
        EXPECT_NE (unframe (banktest::bytesOf (aside.file)), nullptr);
        aside.clear();
    }
    ::umask (previous);

    struct stat zeroAfter {};
    ASSERT_EQ (::stat ("/dev/zero", &zeroAfter), 0);
    // A change of mode moves the status change time even when the mode ends up the same, so both
    // are compared. This reading also comes after aside.clear(), which touched the link as well.
    EXPECT_EQ (zeroAfter.st_mode, zeroBefore.st_mode);
    EXPECT_EQ (zeroAfter.st_ctim.tv_sec, zeroBefore.st_ctim.tv_sec);
    EXPECT_EQ (zeroAfter.st_ctim.tv_nsec, zeroBefore.st_ctim.tv_nsec);
}

TEST (StartupDefault, OtherWrappersStartFromTheDefaultAndAaxWaitsForTheEditor)
{
    DefaultAside aside;
    // The factory values with a strip range, so that nothing heard by other tests changes.
    {
        // The writer is an AAX instance, which loads no Default and so captures its own starting
        // values.
        auto writer = makeProcessor (aax);
        auto record = writer->capturePreset ("Default", "");
        record.values["nv_k4748_bypass_btn"] = 1.0f; // never taken at start-up
        record.extras["nv_k47_grstrip_maxrange"] = "-12";
        const auto ranges = k4748p::ParameterRanges::fromParameters (writer->getParameters());
        // The place is cleared again, as building the writer may have put a factory Default there.
        aside.clear();
        ASSERT_TRUE (k4748p::writePresetFile (aside.file, record, &ranges, false));
    }

    auto plugin = makeProcessor (vst3);
    // The name is taken over but the path stays empty, so a later look at the path alone does not
    // reveal the Default.
    EXPECT_EQ (plugin->getCurrentPresetName(), "Default");
    EXPECT_EQ (plugin->getStartupPresetName(), "Default");
    EXPECT_EQ (plugin->getCurrentPresetPath(), "");
    EXPECT_EQ (plugin->getExtraValue ("nv_k47_grstrip_maxrange"), "-12");
    EXPECT_EQ (plain (*plugin, "nv_k4748_bypass_btn"), 0.0f);
    // Both slots are filled from the same load, so they match from the start.
    for (int slot : { 0, 1 })
    {
        SCOPED_TRACE (slot);
        EXPECT_TRUE (plugin->abSlots.isFilled (slot));
        EXPECT_EQ (plugin->abSlots.getName (slot), "Default");
    }
    EXPECT_TRUE (plugin->abSlots.slotsMatch());
    EXPECT_EQ (plugin->abSlots.switchTo (1), 2);

    // AAX begins with nothing applied: no preset name, no strip range and an unfilled slot that
    // still answers INIT.
    auto module = makeProcessor (aax);
    EXPECT_EQ (module->getCurrentPresetName(), "");
    EXPECT_EQ (module->getExtraValue ("nv_k47_grstrip_maxrange"), "");
    EXPECT_FALSE (module->abSlots.isFilled (0));
    EXPECT_EQ (module->abSlots.getName (0), "INIT");
    EXPECT_TRUE (module->isFreshState());

    // The editor's first open applies it once; a second call does nothing.
    module->applyStartupDefault();
    EXPECT_EQ (module->getCurrentPresetName(), "Default");
    // Another name is set by hand, since a second application of the Default would turn it back
    // and be noticed.
    module->setCurrentPresetWithTime ({}, "Mine", 0);
    module->applyStartupDefault();
    EXPECT_EQ (module->getCurrentPresetName(), "Mine");
}

TEST (StartupMigrations, FavouritesMoveOnceWithTheirSummaryLine)
{
    banktest::AppDataFolder appData;
    banktest::BankFolder bank;
    const auto pad = bank.file ("Pad" + ext);
    const auto lead = bank.file ("Lead" + ext);
    banktest::writeText (pad, "p");
    banktest::writeText (lead, "l");

    juce::String error;
    // Lead is starred beforehand, which makes it the one counted as already starred.
    ASSERT_TRUE (k4748p::toggleFavourite (lead, error)) << error;

    const auto oldFile = k4748p::presetsSettingsFile();
    // Of the ten lines, two are blank and one is a duplicate, which leaves the 7 of the summary.
    // Pad and Lead are kept. The relative path, the one in /tmp and the one with a drive letter
    // count as outside the bank; the deleted file and the folder count as missing files.
    const juce::StringArray lines {
        pad.getFullPathName(),
        "",
        pad.getFullPathName().toUpperCase(), // the same entry in other letters: a duplicate
        "   ",
        lead.getFullPathName(),
        "Presets/x" + ext,                      // relative
        "/tmp/elsewhere/Warm" + ext,            // outside the bank
        "C:\\Presets\\Old" + ext,               // an older system's path
        bank.file ("Gone" + ext).getFullPathName(), // deleted
        bank.folder.getFullPathName(),              // a folder
    };
    // Lines end with CR LF except the one after Lead, which ends with a lone CR, so both endings
    // have to be understood.
    writeOldFavourites (oldFile, lines.joinIntoString ("\r\n").replace (lead.getFullPathName() + "\r\n", lead.getFullPathName() + "\r"));

    LoggerScope log;
    startup::migrateFavourites();

    ASSERT_EQ (log.logger.lines.size(), 1);
    EXPECT_EQ (log.logger.lines[0],
               "K4748 Tidewell favourites migration: 7 in K4748 Tidewell_Presets.settings, 2 kept (1 already starred), "
               "5 dropped (3 outside the bank, 2 file missing).");
    EXPECT_TRUE (k4748p::isFavourite (pad));
    EXPECT_TRUE (k4748p::isFavourite (lead));
    // Lead was starred before and is in the list too, yet it is stored once.
    EXPECT_EQ (k4748p::loadFavourites().size(), 2);

    const auto globals = banktest::readStoredSettings (appData.globals());
    EXPECT_EQ (globals["favourites_migrated"], "1");
    const auto old = banktest::readStoredSettings (oldFile);
    EXPECT_TRUE (old.ok);
    EXPECT_FALSE (old.has ("favoritePresets"));
    EXPECT_EQ (old["lastFolder"], "/somewhere") << "only the old key goes";

    // With the marker set the old file is not even read.
    writeOldFavourites (oldFile, bank.file ("Other" + ext).getFullPathName());
    // Taken after the file is written again, so an equal stamp afterwards means that the old key
    // was left in it this time.
    const auto stamp = platform::getFileStamp (oldFile);
    startup::migrateFavourites();
    EXPECT_EQ (log.logger.lines.size(), 1);
    EXPECT_EQ (platform::getFileStamp (oldFile), stamp);
}

TEST (StartupMigrations, NoOldFileOrNoOldKeyDoesNothingAndLeavesNoMarker)
{
    banktest::AppDataFolder appData;
    LoggerScope log;

    // First without a file, then with one that has no old key. Neither sets the marker, so a list
    // that turns up later can still be moved.
    startup::migrateFavourites();
    juce::XmlElement root ("PROPERTIES");
    appData.settings().createDirectory();
    ASSERT_TRUE (root.writeTo (k4748p::presetsSettingsFile()));
    startup::migrateFavourites();

    EXPECT_TRUE (log.logger.lines.isEmpty());
    EXPECT_FALSE (banktest::readStoredSettings (appData.globals()).has ("favourites_migrated"));
}

TEST (StartupMigrations, StoredFlagsOutsideZeroAndOneFallBackToTheirDefaults)
{
    // Comes before the first change, so that it remembers the values from before the test.
    FlagsKept kept;
    struct Case
    {
        const char* tooltip;
        const char* wheel;
        int help, wheelFlag;
    };
    // Just 0 and 1 are taken as stored. Anything else, or no entry (nullptr), gives the default, 0
    // for the help line and 1 for the wheel: 5 and 7 end as 0 and 1.
    const Case cases[] = {
        { "5", "7", 0, 1 }, { "1", "0", 1, 0 }, { "-1", "-1", 0, 1 }, { nullptr, nullptr, 0, 1 }, { "0", "1", 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tooltip != nullptr ? c.tooltip : "none") + "/" + (c.wheel != nullptr ? c.wheel : "none"));
        banktest::AppDataFolder appData;
        juce::XmlElement root ("PROPERTIES");
        for (const auto& [key, value] : { std::pair { "tooltip_on", c.tooltip }, std::pair { "wheel_on", c.wheel } })
        {
            if (value == nullptr)
                continue;
            auto* v = root.createNewChildElement ("VALUE");
            v->setAttribute ("name", key);
            v->setAttribute ("val", value);
        }
        appData.settings().createDirectory();
        ASSERT_TRUE (root.writeTo (appData.globals()));

        // -5 is no result any row expects, so a flag that was not written at all would fail.
        processflags::helpLine.store (-5);
        processflags::wheel.store (-5);
        startup::readProcessFlags();
        EXPECT_EQ (processflags::helpLine.load(), c.help);
        EXPECT_EQ (processflags::wheel.load(), c.wheelFlag);
    }
}

TEST (StartupMigrations, EachStepRunsOnceWhileLateCallersWaitForIt)
{
    // An object of its own, so the counts of the process's real steps are not affected.
    startup::OncePerProcess once;
    std::atomic<bool> done { false };
    std::atomic<int> sawItDone { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back (
            [&]
            {
                once.run (
                    [&]
                    {
                        // The pause gives the other threads time to arrive while the step still
                        // runs. The flag is set after it, so a thread that did not wait would find
                        // it false and the count would stay below 8.
                        std::this_thread::sleep_for (std::chrono::milliseconds (50));
                        done = true;
                    });
                if (done.load())
                    ++sawItDone;
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (once.runCount(), 1);
    EXPECT_EQ (sawItDone.load(), 8) << "nobody went on before the step was done";

    // Instances built at the same time on several threads: the process's steps ran once each.
    std::vector<std::thread> builders;
    // Each thread builds an instance and destroys it at once, so start-up and shutdown of several
    // instances overlap.
    for (int i = 0; i < 4; ++i)
        builders.emplace_back ([] { makeProcessor (aax).reset(); });
    for (auto& t : builders)
        t.join();
    // One more instance after the others; the counts must still be 1, including for instances that
    // earlier tests in this process built.
    auto another = makeProcessor (aax);
    for (auto step : { startup::Step::legacySettings, startup::Step::favourites, startup::Step::processFlags })
        EXPECT_EQ (startup::stepRunCount (step), 1);
}
