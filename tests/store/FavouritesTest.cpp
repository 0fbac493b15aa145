/*
 * Exercises the favourites list, which is kept as one bank key per line inside a single value of
 * the global settings XML. The fixture supplies an application data folder and a preset bank. A
 * test fills the bank, calls the store functions, then reads the settings file back through
 * stored() instead of asking the store what it wrote. Several functions report failure through
 * both a return value and an error text, so the tests look at both. The last two tests make saving
 * fail and compare the file's bytes before and after.
 */
#include "BankTestSupport.h"

#include "store/BankKeys.h"
#include "store/Favourites.h"
#include "store/SettingsFiles.h"

#include <csignal>
#include <sys/resource.h>

using namespace banktest;

namespace
{
const juce::String ext { ".K4748Preset" };

// Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
struct ScopedFileSizeLimit
{
    // Both old settings are kept because the limit and the signal handler belong to the whole
    // process and must be put back for the tests that follow.
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;

    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // The signal is ignored before the limit takes effect: its default action ends the
        // process, so the failed write would never be reported to the caller.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        // Only the soft limit is lowered. With the hard limit unchanged, an ordinary user may
        // raise the soft limit again in the destructor.
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        // The limit goes back first, so at no moment is it in force together with the old handler.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
};

// GoogleTest builds a new fixture object for each test, so both folder members are constructed and
// destroyed around every test body.
struct Favourites : ::testing::Test
{
    AppDataFolder appData;
    BankFolder bank;

    // The content is a single letter, not a valid preset. That is enough here because starring and
    // listing depend on the path and on the file being there.
    juce::File preset (const juce::String& relative)
    {
        const auto file = bank.file (relative);
        writeText (file, "x");
        return file;
    }

    /** The stored list, read from the file's XML. */
    juce::StringArray stored() const
    {
        juce::StringArray lines;
        lines.addLines (readStoredSettings (appData.globals())["favourites"]);
        lines.removeEmptyStrings();
        return lines;
    }

    // Writes the value exactly as given, so a test can store line endings, blank lines and
    // duplicates of its choice. It returns void because ASSERT_TRUE needs that; a failed assertion
    // leaves this helper but not the calling test. The second value is there to show whether a
    // later save keeps settings it does not own.
    void storeRaw (const juce::String& favourites)
    {
        juce::XmlElement doc ("PROPERTIES");
        auto* value = doc.createNewChildElement ("VALUE");
        value->setAttribute ("name", "favourites");
        value->setAttribute ("val", favourites);
        auto* other = doc.createNewChildElement ("VALUE");
        other->setAttribute ("name", "tooltip_on");
        other->setAttribute ("val", "1");
        appData.settings().createDirectory();
        ASSERT_TRUE (doc.writeTo (appData.globals()));
    }
};
} // namespace

TEST_F (Favourites, StarUnstarAndTwoInstancesSeeEachOther)
{
    const auto punch = preset ("Drums/Punch" + ext);
    // Starts non-empty to prove that a successful toggle clears the text left by an earlier
    // failure.
    juce::String error = "stale";

    // The result is the state after the call: true for starred, false for unstarred. A refused or
    // failed toggle also gives false, so the error text is what tells the two apart.
    EXPECT_TRUE (k4748p::toggleFavourite (punch, error));
    EXPECT_EQ (error, "");
    EXPECT_EQ (stored(), juce::StringArray (bank.key ("Drums/Punch" + ext)));
    EXPECT_TRUE (k4748p::isFavourite (punch));

    // A second instance starring the same preset finds it starred and unstars it.
    EXPECT_FALSE (k4748p::toggleFavourite (punch, error));
    EXPECT_EQ (error, "");
    EXPECT_TRUE (stored().isEmpty());
    EXPECT_FALSE (k4748p::isFavourite (punch));
}

TEST_F (Favourites, FilesWithoutAKeyCannotBeStarred)
{
    juce::TemporaryFile outside ("Out" + ext);
    writeText (outside.getFile(), "x");
    // A line break in a key would split it into two entries, since the stored list has one key per
    // line.
    const auto lineBreak = preset ("Line\nbreak" + ext);

    for (const auto& file : { outside.getFile(), lineBreak, juce::File() })
    {
        juce::String error;
        EXPECT_FALSE (k4748p::toggleFavourite (file, error));
        EXPECT_EQ (error,
                   "That preset cannot be starred: its name or its folder's name holds a character the favorites list cannot "
                   "store (a line break or a backslash), or it is not inside the preset bank. Rename it to star it.");
        EXPECT_FALSE (k4748p::isFavourite (file));
    }
    // The refusal comes before any save, so the settings file is not even created.
    EXPECT_FALSE (appData.globals().exists());
}

TEST_F (Favourites, DuplicatesInOtherCaseCollapseToTheFirstAndOtherKeysSurvive)
{
    const auto a = preset ("A" + ext);
    // Mixes CRLF, a line of blanks, a lone CR and a double LF. The second key is the first one in
    // capitals, so loading must give two entries, A and B, with A in its first spelling.
    storeRaw (bank.key ("A" + ext) + "\r\n  \n" + bank.key ("a" + ext).toUpperCase() + "\r" + bank.key ("B" + ext) + "\n\n");

    EXPECT_EQ (k4748p::loadFavourites(), juce::StringArray (bank.key ("A" + ext), bank.key ("B" + ext)));

    juce::String error;
    EXPECT_FALSE (k4748p::toggleFavourite (a, error)) << "the entry in other case counts as starred";
    // Both spellings of A are gone after one toggle; a leftover copy would make the preset look
    // starred again.
    EXPECT_EQ (stored(), juce::StringArray (bank.key ("B" + ext)));
    EXPECT_EQ (readStoredSettings (appData.globals())["tooltip_on"], "1");
}

TEST_F (Favourites, RemoveUnderAFolderTakesOnlyWhatItCovers)
{
    const auto drums = bank.file ("Drums");
    // The second key differs in letter case and lies one folder deeper, yet is covered. The third
    // merely shares the leading letters "Drums", so a plain prefix comparison would wrongly remove
    // it.
    const juce::StringArray keys { bank.key ("Drums/Punch" + ext),
                                   bank.key ("drums/Sub/Kick" + ext),
                                   bank.key ("DrumsOld/X" + ext),
                                   bank.key ("Keys" + ext) };
    ASSERT_TRUE (k4748p::saveFavourites (keys));

    juce::String error;
    EXPECT_EQ (k4748p::removeFavouritesUnder (drums, error), 2);
    EXPECT_EQ (error, "");
    EXPECT_EQ (stored(), juce::StringArray (bank.key ("DrumsOld/X" + ext), bank.key ("Keys" + ext)));

    EXPECT_EQ (k4748p::removeFavouritesUnder (juce::File ("/etc"), error), 0);
}

TEST_F (Favourites, MoveFollowsRenamesAndCountsStarsThatCannotFollow)
{
    ASSERT_TRUE (k4748p::saveFavourites ({ bank.key ("Drums/Punch" + ext), bank.key ("Drums/Sub/Kick" + ext), bank.key ("Other" + ext) }));

    juce::String error;
    EXPECT_EQ (k4748p::moveFavourites (bank.file ("Drums"), bank.file ("Perc"), error), 2);
    EXPECT_EQ (stored(),
               juce::StringArray (bank.key ("Perc/Punch" + ext), bank.key ("Perc/Sub/Kick" + ext), bank.key ("Other" + ext)));

    juce::TemporaryFile outside;
    // A negative result counts the stars that could not follow, here the two under Perc. The list
    // keeps all three keys.
    EXPECT_EQ (k4748p::moveFavourites (bank.file ("Perc"), outside.getFile(), error), -2) << "moved out of the bank";
    EXPECT_EQ (stored().size(), 3);

    EXPECT_EQ (k4748p::moveFavourites (bank.file ("Perc"), bank.file ("Perc"), error), 0);
    EXPECT_EQ (k4748p::moveFavourites (bank.file ("Other" + ext), bank.file ("OTHER" + ext), error), 1) << "case only";
    EXPECT_TRUE (stored().contains (bank.key ("OTHER" + ext)));

    // Onto a key already starred: the two collapse into one.
    EXPECT_EQ (k4748p::moveFavourites (bank.file ("Perc/Sub/Kick" + ext), bank.file ("Perc/punch" + ext), error), 1);
    // Perc/punch equals the earlier Perc/Punch apart from case, so the three entries become two
    // and the spelling that comes first in the list stays.
    EXPECT_EQ (stored(), juce::StringArray (bank.key ("Perc/Punch" + ext), bank.key ("OTHER" + ext)));
}

TEST_F (Favourites, ListingGivesOnlyExistingPresetsInBankOrder)
{
    const auto b2 = preset ("b2" + ext);
    const auto b10 = preset ("b10" + ext);
    bank.file ("Folder" + ext).createDirectory();
    writeText (bank.file ("notes.txt"), "x");
    // Of six keys two qualify. The others name a missing file, a folder with the preset extension,
    // a file with another extension and a path leading out of the bank.
    ASSERT_TRUE (k4748p::saveFavourites ({ bank.key ("b10" + ext),
                                           bank.key ("Missing" + ext),
                                           bank.key ("Folder" + ext),
                                           bank.key ("notes.txt"),
                                           "../../etc/passwd",
                                           bank.key ("b2" + ext) }));

    const auto files = k4748p::getFavouriteFiles();
    ASSERT_EQ (files.size(), 2);
    // b2 comes before b10 although it was saved last and plain text order would put b10 first:
    // digits are compared as numbers.
    EXPECT_EQ (files[0], b2);
    EXPECT_EQ (files[1], b10);
    EXPECT_EQ (stored().size(), 6) << "listing changes nothing";
}

TEST_F (Favourites, PruneOnlyWhenFewerThanHalfVanished)
{
    struct Case
    {
        int present;
        int missing;
        int expectedRemoved;
    };
    // With several keys missing, they go only if they are under half: 4 of 10 are removed, 5 of 10
    // and 2 of 2 are kept. A single missing key is removed whatever its share, as in 1 of 2 and 1
    // of 1.
    const Case cases[] = { { 6, 4, 4 }, { 5, 5, 0 }, { 1, 1, 1 }, { 0, 2, 0 }, { 0, 1, 1 }, { 3, 0, 0 } };

    for (const auto& c : cases)
    {
        juce::StringArray keys, expectedLeft;
        for (int i = 0; i < c.present; ++i)
        {
            const auto name = "P" + juce::String (i) + ext;
            preset (name);
            keys.add (bank.key (name));
            expectedLeft.add (bank.key (name));
        }
        for (int i = 0; i < c.missing; ++i)
            keys.add (bank.key ("Gone" + juce::String (i) + ext));

        ASSERT_TRUE (k4748p::saveFavourites (keys));
        EXPECT_EQ (k4748p::pruneFavourites (false), 0);
        EXPECT_EQ (stored(), keys) << "disabled changes nothing";

        EXPECT_EQ (k4748p::pruneFavourites (true), c.expectedRemoved) << c.present << " present, " << c.missing << " missing";
        EXPECT_EQ (stored(), c.expectedRemoved > 0 ? expectedLeft : keys);
    }
}

TEST_F (Favourites, CorruptSettingsFileIsNeverOverwritten)
{
    const auto punch = preset ("Punch" + ext);
    // The favourites entry itself is complete, but the document breaks off inside the next
    // element, so nothing in it may be used or rewritten.
    writeText (appData.globals(), "<PROPERTIES><VALUE name=\"favourites\" val=\"x\"/><VALUE name=\"wheel_on\"");
    const auto before = bytesOf (appData.globals());

    juce::String error;
    EXPECT_FALSE (k4748p::toggleFavourite (punch, error));
    EXPECT_EQ (error, "The favorites list could not be saved (the settings file is not writable, or the disk is full). Nothing "
                      "was changed; the stars are as they were.");
    EXPECT_EQ (error, k4748p::favouritesSaveFailedText());
    EXPECT_FALSE (k4748p::saveFavourites ({ "A" + ext }));
    EXPECT_FALSE (k4748p::writeGlobalInt ("tooltip_on", 1));
    EXPECT_EQ (k4748p::pruneFavourites (true), 0);

    EXPECT_TRUE (bytesOf (appData.globals()) == before) << "the damaged file is byte for byte as it was";
    EXPECT_TRUE (k4748p::loadFavourites().isEmpty());
}

TEST_F (Favourites, FailedSaveReportsAndLeavesTheFileWhole)
{
    const auto punch = preset ("Punch" + ext);
    const auto kick = preset ("Kick" + ext);
    juce::String error;
    ASSERT_TRUE (k4748p::toggleFavourite (punch, error));

    // A file-size limit below the new list fails the write, which file modes cannot do for root.
    const auto before = bytesOf (appData.globals());
    // The limit equals the present size, so the longer list with two keys cannot be written. It is
    // set after the first star, which has to succeed, and lasts until the test body ends.
    const ScopedFileSizeLimit limit ((rlim_t) before.getSize());

    EXPECT_FALSE (k4748p::toggleFavourite (kick, error));
    EXPECT_EQ (error, k4748p::favouritesSaveFailedText());
    EXPECT_FALSE (k4748p::isFavourite (kick));
    EXPECT_TRUE (bytesOf (appData.globals()) == before);
}
