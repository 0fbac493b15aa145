// The preset write that replaces a file only while it is as the caller last saw it.
#include "BankTestSupport.h"

#include "store/PresetFile.h"
#include "store/SafeWrite.h"

using namespace banktest;

namespace
{
// Matches on the "_temp" part that temporary names carry, as in "Pad_temp1a2b.K4748Preset". It
// looks only at files directly in the folder, not in subfolders.
bool anyTemporaryFile (const juce::File& folder)
{
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (f.getFileName().contains ("_temp"))
            return true;
    return false;
}

k4748p::ValueRecord recordWithNote (const juce::String& note)
{
    k4748p::ValueRecord r;
    r.note = note;
    r.values["nv_k47_gain_s"] = -2.0f;
    return r;
}

// A failed read gives a text that no test here writes as a note, so an unreadable file cannot pass
// for one holding the expected note.
juce::String noteOf (const juce::File& f)
{
    k4748p::ValueRecord r;
    return k4748p::readPresetFile (f, r) ? r.note : juce::String ("<unreadable>");
}
} // namespace

TEST (PresetWriteCheck, ReplacesOnlyWhileTimeAndSizeAreTheOnesSeen)
{
    BankFolder bank;
    const auto f = bank.file ("Pad.K4748Preset");
    ASSERT_TRUE (k4748p::writePresetFile (f, recordWithNote ("first"), nullptr, false));
    // A fixed time on a whole second survives file systems with coarse timestamps, so the shifts
    // of 1000 and 5000 ms below stay clear differences.
    f.setLastModificationTime (juce::Time (1700000000000));
    const auto seen = platform::getFileAttributes (f);
    ASSERT_EQ (seen.modifiedMs, 1700000000000);

    struct Case
    {
        const char* what;
        std::int64_t time, size;
        bool written;
    };
    // The matching case must come last: its write changes the file, after which `seen` is stale.
    // The third case pairs size 0 with a nonzero time, because a time of 0 would skip the check.
    const Case cases[] = {
        {"another time", seen.modifiedMs + 1000, seen.size, false},
        {"another size", seen.modifiedMs, seen.size + 1, false},
        {"no such file expected", seen.modifiedMs - 5000, 0, false},
        {"as seen", seen.modifiedMs, seen.size, true},
    };
    for (const auto& c : cases)
    {
        k4748p::WriteReport report;
        // The case's name is also the note it tries to write, so the note found on disk tells
        // which write landed.
        const bool written = k4748p::writePresetFile (f, recordWithNote (c.what), nullptr, c.time, c.size, &report);
        EXPECT_EQ (written, c.written) << c.what;
        EXPECT_EQ (report.failure, c.written ? k4748p::WriteFailure::none : k4748p::WriteFailure::conflict) << c.what;
        EXPECT_EQ (noteOf (f), c.written ? juce::String (c.what) : juce::String ("first")) << c.what;
        EXPECT_FALSE (anyTemporaryFile (bank.folder)) << c.what;
    }

    // A file deleted since it was seen is not written back, and an expected time of 0 turns the check off.
    const auto now = platform::getFileAttributes (f);
    f.deleteFile();
    k4748p::WriteReport report;
    EXPECT_FALSE (k4748p::writePresetFile (f, recordWithNote ("again"), nullptr, now.modifiedMs, now.size, &report));
    EXPECT_EQ (report.failure, k4748p::WriteFailure::conflict);
    EXPECT_FALSE (f.exists());
    EXPECT_TRUE (k4748p::writePresetFile (f, recordWithNote ("unchecked"), nullptr, 0, 0, nullptr));
    EXPECT_EQ (noteOf (f), "unchecked");
}

TEST (PresetWriteCheck, AFolderOrALockedFileIsReportedAsNotWritable)
{
    BankFolder bank;
    const auto folder = bank.file ("Folder.K4748Preset");
    folder.createDirectory();
    k4748p::WriteReport report;
    // With an expected time of 0 there can be no conflict, so the refusal has to come from the
    // folder itself.
    EXPECT_FALSE (k4748p::writePresetFile (folder, recordWithNote ("x"), nullptr, 0, 0, &report));
    EXPECT_EQ (report.failure, k4748p::WriteFailure::notWritable);
    EXPECT_TRUE (folder.isDirectory());

    const auto locked = bank.file ("Locked.K4748Preset");
    ASSERT_TRUE (k4748p::writePresetFile (locked, recordWithNote ("mine"), nullptr, false));
    locked.setReadOnly (true);
    // Taken after locking, so time and size match and the lock is the only reason left for the
    // refusal.
    const auto seen = platform::getFileAttributes (locked);
    EXPECT_FALSE (k4748p::writePresetFile (locked, recordWithNote ("x"), nullptr, seen.modifiedMs, seen.size, &report));
    EXPECT_EQ (report.failure, k4748p::WriteFailure::notWritable);
    EXPECT_EQ (noteOf (locked), "mine");
    locked.setReadOnly (false);
}
