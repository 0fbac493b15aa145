/*
 * Calls resolveSaveTarget with real files on disk and checks what it answers for SAVE and SAVE AS:
 * a target path, a path to be replaced, or an error text. The fixture puts two presets in a bank
 * folder and makes sure a Default preset exists; save and saveAs fill in the arguments and
 * expectResult compares the outcome. Rows in a test share the same files, so they rely on the
 * resolver deciding without writing, renaming or deleting.
 */
#include "BankTestSupport.h"

#include "store/BankRoot.h"
#include "store/SaveTarget.h"

using namespace banktest;

namespace
{
const juce::String ext { ".K4748Preset" };

std::int64_t timeOf (const juce::File& file)
{
    return platform::getFileAttributes (file).modifiedMs;
}

struct SaveTargets : ::testing::Test
{
    // Members are built in order of declaration, so the lock is taken before defaultWasThere is
    // read and is destroyed after TearDown has run.
    DefaultPresetLock lock;
    BankFolder bank;
    juce::File loaded = bank.file ("Pad" + ext);
    juce::File other = bank.file ("Other" + ext);
    juce::File defaultFile = k4748p::getDefaultPresetFile();
    // Read before SetUp can write the file. TearDown deletes the Default only if this was false,
    // so one that already existed survives the run.
    bool defaultWasThere = defaultFile.exists();

    void SetUp() override
    {
        writeText (loaded, "pad");
        writeText (other, "other");
        if (! defaultWasThere)
            writeText (defaultFile, "default");
    }

    void TearDown() override
    {
        if (! defaultWasThere)
            defaultFile.deleteRecursively();
    }

    // A negative time stands for the file's current time, so the changed-on-disk check passes by
    // default. An explicit 0 goes through unchanged.
    k4748p::SaveTarget save (const juce::File& file, const juce::String& name, std::int64_t time = -1)
    {
        return k4748p::resolveSaveTarget (file, time < 0 ? timeOf (file) : time, {}, false, name);
    }

    k4748p::SaveTarget saveAs (const juce::File& file, const juce::File& folder, const juce::String& name)
    {
        return k4748p::resolveSaveTarget (file, timeOf (file), folder, true, name);
    }
};

// An empty File means no path. Renaming Pad to Lead gives target Lead and replaced Pad; saving in
// place gives a target and no replaced file.
struct Expected
{
    juce::File target;
    juce::File replaced;
    juce::String error;
};

void expectResult (const k4748p::SaveTarget& actual, const Expected& expected, const char* what)
{
    SCOPED_TRACE (what);
    EXPECT_EQ (actual.error, expected.error);
    EXPECT_EQ (actual.target.getFullPathName(), expected.target.getFullPathName());
    EXPECT_EQ (actual.replaced.getFullPathName(), expected.replaced.getFullPathName());
    if (actual.error.isNotEmpty())
    {
        EXPECT_EQ (actual.target, juce::File()) << "a refusal never names a target";
    }
}
} // namespace

TEST_F (SaveTargets, SaveAsChecks)
{
    expectResult (saveAs ({}, bank.folder, "New"), { bank.file ("New" + ext), {}, {} }, "nothing loaded, free name");
    expectResult (saveAs (loaded, bank.folder, "  New \t"), { bank.file ("New" + ext), {}, {} }, "blanks trimmed");
    expectResult (saveAs (loaded, bank.folder, "Pad"), { {}, {}, "That IS the loaded preset. Use SAVE." }, "own name");
    // The own-name test ignores letter case, even where the file system would keep PAD and Pad
    // apart.
    expectResult (saveAs (loaded, bank.folder, "PAD"), { {}, {}, "That IS the loaded preset. Use SAVE." }, "own name, other case");
    expectResult (saveAs (loaded, bank.folder, "Other"),
                  { {}, {}, "\"Other\" is taken here. Pick another name, or rename the other one first." },
                  "another preset's name");
    expectResult (saveAs (loaded, bank.folder, "oTHER"),
                  { {}, {}, "\"oTHER\" is taken here. Pick another name, or rename the other one first." },
                  "another preset's name in other case");
    expectResult (saveAs (loaded, {}, "New"), { {}, {}, "No folder is selected. Pick a folder in the bank, then SAVE AS." }, "no folder");
    expectResult (saveAs (loaded, juce::File ("/tmp"), "New"),
                  { {}, {}, "That folder is not inside the preset bank. Pick a folder in the bank, then SAVE AS." },
                  "a folder outside the bank");
    expectResult (saveAs (loaded, k4748p::getBankRoot(), "New"), { k4748p::getBankRoot().getChildFile ("New" + ext), {}, {} }, "the root");
}

TEST_F (SaveTargets, SaveChecks)
{
    expectResult (save ({}, "Pad"), { {}, {}, "Nothing loaded to overwrite. Use SAVE AS (or load a preset first)." }, "nothing loaded");
    expectResult (save (loaded, "Pad"), { loaded, {}, {} }, "same name");
    expectResult (save (loaded, " Pad  "), { loaded, {}, {} }, "same name with blanks");
    // A rename reports the old file in replaced, so the caller learns which file the new one takes
    // over from.
    expectResult (save (loaded, "Lead"), { bank.file ("Lead" + ext), loaded, {} }, "free new name");
    expectResult (save (loaded, "Other"),
                  { {}, {}, "Renaming to \"Other\" would overwrite an existing preset. Rename or delete it first." },
                  "new name taken");
    expectResult (save (loaded, "OTHER"),
                  { {}, {}, "Renaming to \"OTHER\" would overwrite an existing preset. Rename or delete it first." },
                  "new name taken in other case");
    // Pad matches PAD when case is ignored, but that match is the loaded file itself, so it does
    // not count as taken.
    expectResult (save (loaded, "PAD"), { bank.file ("PAD" + ext), loaded, {} }, "letter case only");
    // The Default is saved under the new name beside it with replaced left empty, unlike an
    // ordinary preset.
    expectResult (save (defaultFile, "Start"), { defaultFile.getSiblingFile ("Start" + ext), {}, {} }, "the Default stays");
    expectResult (save (defaultFile, "default"),
                  { {}, {}, "The Default keeps its name. Use SAVE AS to save this sound under another name." },
                  "the Default's case");
    EXPECT_TRUE (save (loaded, "Pad", 0).error.isEmpty()) << "a time of 0 skips the check";
    expectResult (save (loaded, "Pad", timeOf (loaded) - 1000),
                  { {}, {}, "Changed on disk since you loaded it (another instance, or the file manager). Reload it, or use SAVE AS." },
                  "rewritten since loading");
}

TEST_F (SaveTargets, CaseOnlyRenameRefusedWhenAnotherFileHasThatSpelling)
{
    // This needs a file system that keeps Pad and pAD apart. PAD itself does not exist yet, but
    // pAD equals it when case is ignored and is not the loaded file, so the rename is refused.
    writeText (bank.file ("pAD" + ext), "a second preset");
    expectResult (save (loaded, "PAD"),
                  { {}, {}, "Renaming to \"PAD\" would overwrite an existing preset. Rename or delete it first." },
                  "another file differs only in case");
    writeText (bank.file ("PAD" + ext), "a third");
    expectResult (save (loaded, "PAD"),
                  { {}, {}, "Renaming to \"PAD\" would overwrite an existing preset. Rename or delete it first." },
                  "the exact target exists");
}

TEST_F (SaveTargets, LoadedNameIsNotJudgedByTheNameRules)
{
    const auto dotted = bank.file ("Ends." + ext);
    writeText (dotted, "x");
    expectResult (save (dotted, "Ends."), { dotted, {}, {} }, "a name ending with a dot");

    // 231 ASCII letters are one byte over the limit. With the 12 bytes of the extension the name
    // has 243 bytes, so a file system with the usual 255-byte limit still creates it and the
    // refusal comes from the resolver.
    const auto longName = juce::String::repeatedString ("n", 231);
    const auto tooLong = bank.file (longName + ext);
    writeText (tooLong, "x");
    expectResult (save (tooLong, longName),
                  { {}, {}, "That preset's file name is too long to save over (the limit is 230 bytes). Use SAVE AS." },
                  "over 230 bytes");

    const auto refused = saveAs (loaded, bank.folder, "   ");
    EXPECT_TRUE (refused.error.startsWith ("The ")) << refused.error;
    EXPECT_EQ (refused.target, juce::File());

    // 230 bytes of name plus blanks would pass 255 bytes untrimmed.
    const auto limit = juce::String::repeatedString ("m", 230);
    // 4 + 230 + 30 makes 264 characters as typed. Trimming leaves 230, exactly the limit, so the
    // length has to be measured after trimming.
    expectResult (saveAs (loaded, bank.folder, "    " + limit + juce::String::repeatedString (" ", 30)),
                  { bank.file (limit + ext), {}, {} },
                  "230 bytes between blanks");
}

TEST_F (SaveTargets, MissingLoadedPresetIsWordedByWhatHappened)
{
    // Time 0 is passed because a missing file has no time to compare. The folder Gone was never
    // made, which is worded differently from a missing file in a folder that exists.
    const auto folderGone = bank.file ("Gone/X" + ext);
    expectResult (save (folderGone, "X", 0),
                  { {},
                    {},
                    "The folder that held the loaded preset was renamed, moved or deleted outside K4748. K4748 does not "
                    "guess which folder it became. Open the preset again, or use SAVE AS." },
                  "folder renamed");

    const auto nowFolder = bank.file ("Now" + ext);
    nowFolder.createDirectory();
    expectResult (save (nowFolder, "Now", 0),
                  { {}, {}, "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS." },
                  "file replaced by a folder");

    expectResult (save (bank.file ("Deleted" + ext), "Deleted", 0),
                  { {}, {}, "The loaded preset's file is gone (moved or deleted outside K4748). Use SAVE AS." },
                  "file deleted");

    juce::TemporaryFile outside ("Out" + ext);
    writeText (outside.getFile(), "x");
    expectResult (save (outside.getFile(), outside.getFile().getFileNameWithoutExtension()),
                  { {}, {}, "The loaded preset is not inside the preset bank. Use SAVE AS to save it into the bank." },
                  "loaded outside the bank");
}

TEST_F (SaveTargets, OnDiskNameAndCaseChangesOutside)
{
    EXPECT_EQ (k4748p::onDiskFileName (loaded), "Pad" + ext);
    // The lookup ignores case and returns the spelling found in the folder; with no match it
    // returns an empty string.
    EXPECT_EQ (k4748p::onDiskFileName (bank.file ("pad" + ext)), "Pad" + ext);
    EXPECT_EQ (k4748p::onDiskFileName (bank.file ("none" + ext)), "");

    const auto time = timeOf (loaded);
    EXPECT_FALSE (k4748p::changedOnDisk (loaded, time));
    EXPECT_FALSE (k4748p::changedOnDisk (loaded, 0));

    // Another program changed only the letter case: the loaded path is gone.
    ASSERT_TRUE (loaded.moveFileTo (bank.file ("PAD" + ext)));
    // Renaming normally keeps the modification time, so it is the missing path that counts as a
    // change here.
    EXPECT_TRUE (k4748p::changedOnDisk (loaded, time));
    EXPECT_EQ (k4748p::onDiskFileName (loaded), "PAD" + ext);
}
