/*
 * Checks where the bank lives on disk, what happens when it has no place to live, the window width
 * kept in the Default preset, and the folder helpers for creating, counting and sorting. Preset
 * files are encoded and decoded by hand here, so the bytes on disk are compared without going
 * through the store's own reader. The root is fixed once per process: most tests share it and work
 * in a BankFolder of their own, while the case without a root runs in a child process. Tests that
 * write the one Default hold a DefaultFileGuard, which takes a lock and clears the file before and
 * after.
 */
#include "BankTestSupport.h"

#include "store/BankFolders.h"
#include "store/BankKeys.h"
#include "store/BankRoot.h"
#include "store/Favourites.h"
#include "store/SaveTarget.h"

#include <cstdlib>
#include <unistd.h>

using namespace banktest;

namespace
{
const juce::String presetExt { ".K4748Preset" };

// The preset file form, built by hand: magic, little-endian length, the XML, a zero.
juce::MemoryBlock encodePreset (const juce::String& xmlText)
{
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + xmlText;
    // Counts UTF-8 bytes, XML declaration included and closing zero excluded. For n bytes of text
    // the block is 4 + 4 + n + 1 = n + 9 bytes long.
    const auto length = (juce::uint32) text.getNumBytesAsUTF8();
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Undoes encodePreset: eight bytes in front and one zero behind leave size - 9 bytes of XML. The
// stored length is not consulted. A missing file, one under nine bytes, another magic or text that
// does not parse all give null.
std::unique_ptr<juce::XmlElement> decodePreset (const juce::File& file)
{
    const auto bytes = bytesOf (file);
    if (bytes.getSize() < 9 || std::memcmp (bytes.getData(), "VC2!", 4) != 0)
        return nullptr;
    const auto* data = static_cast<const char*> (bytes.getData());
    return juce::parseXML (juce::String::fromUTF8 (data + 8, (int) bytes.getSize() - 9));
}

// Returns the first EXTRA with this id. The marker "<absent>" keeps a missing entry apart from one
// whose value is empty.
juce::String extraValue (const juce::XmlElement& doc, const juce::String& id)
{
    for (auto* child : doc.getChildWithTagNameIterator ("EXTRA"))
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    return "<absent>";
}

// Keeps the bank's Default out of the way of other tests.
struct DefaultFileGuard
{
    // Declared before file so that it is taken first and released last; both deletions then happen
    // while the lock is held.
    DefaultPresetLock lock;
    juce::File file = k4748p::getDefaultPresetFile();
    DefaultFileGuard() { file.deleteRecursively(); }
    ~DefaultFileGuard()
    {
        // Clears a read-only flag before the deletion. deleteRecursively is used because some
        // tests put a folder at this path.
        file.setReadOnly (false);
        file.deleteRecursively();
    }
};

// Works out the Documents folder from the environment: XDG_CONFIG_HOME, or .config in the home, is
// searched for user-dirs.dirs. If that file exists the folder may have been moved, so the
// platform's answer is taken; otherwise it is plain Documents in the home.
juce::File expectedDocuments()
{
    const juce::File home (std::getenv ("HOME"));
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    const auto config = xdg != nullptr ? juce::File (xdg) : home.getChildFile (".config");
    if (config.getChildFile ("user-dirs.dirs").existsAsFile())
        return platform::specialFolder (platform::SpecialFolder::documents).folder;
    return home.getChildFile ("Documents");
}
} // namespace

TEST (BankRoot, LivesInDocumentsUnderMakerAndProductAndExists)
{
    const auto root = k4748p::initBankRoot();
    EXPECT_EQ (root.getFullPathName(), expectedDocuments().getFullPathName() + "/Norvik/K4748 Tidewell/Presets");
    EXPECT_TRUE (root.isDirectory());
    EXPECT_EQ (k4748p::getBankRoot(), root);
    EXPECT_EQ (k4748p::getDefaultPresetFile().getFullPathName(), root.getFullPathName() + "/Default.K4748Preset");
}

TEST (BankRoot, ForDocumentsFolderRefusesMissingOrFileSystemRoot)
{
    struct Case
    {
        platform::FolderResult documents;
        juce::String expected;
    };
    // A result pairs a folder with an error text, and the third case shows that an error outweighs
    // a usable folder. The file system root is refused because the bank would otherwise become
    // /Norvik. The paths are only computed, so /home/u need not exist.
    const Case cases[] = {
        { { juce::File ("/home/u/Documents"), {} }, "/home/u/Documents/Norvik/K4748 Tidewell/Presets" },
        { { juce::File(), "No home folder could be found for this user." }, "" },
        { { juce::File ("/home/u/Documents"), "some failure" }, "" },
        { { juce::File(), {} }, "" },
        { { juce::File ("/"), {} }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (k4748p::bankRootFor (c.documents).getFullPathName(), c.expected) << c.documents.folder.getFullPathName();
}

TEST (BankRoot, SecondInitialisationKeepsTheFirstRoot)
{
    // Fixes the root before the override below, also when this test runs alone.
    const auto first = k4748p::initBankRoot();
    juce::TemporaryFile elsewhere;
    elsewhere.getFile().createDirectory();
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, elsewhere.getFile());

    EXPECT_EQ (k4748p::initBankRoot(), first);
    EXPECT_EQ (k4748p::getBankRoot(), first);
    EXPECT_FALSE (elsewhere.getFile().getChildFile ("Norvik").exists());

    // Overrides are process-wide, so later tests would otherwise get the temporary folder as
    // Documents.
    platform::clearSpecialFolderOverrides();
    elsewhere.getFile().deleteRecursively();
}

// Runs in a fresh process so that the once-per-process root is computed there
// with no Documents folder at all.
TEST (BankRootDeathTest, NoDocumentsFolderMeansNoRootAndEveryWriteFails)
{
    // This style starts the test program anew for the child. The default style only forks, and the
    // child would inherit a root that an earlier test had already computed.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto run = []
    {
        // An empty file stands for a missing Documents folder. It has to be set before the first
        // initBankRoot, which fixes the answer.
        platform::setSpecialFolderOverride (platform::SpecialFolder::documents, juce::File());
        juce::TemporaryFile appData;
        appData.getFile().createDirectory();
        // Settings written by the calls below go to a temporary folder and not to the user's own.
        platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, appData.getFile());

        // A failed expectation inside the child would not reach the parent, so each check reports
        // through stderr and the exit code.
        const auto fail = [] (const char* what)
        {
            std::fprintf (stderr, "failed: %s\n", what);
            std::exit (1);
        };

        if (k4748p::initBankRoot() != juce::File() || k4748p::hasBankRoot())
            fail ("root is not empty");
        if (juce::File ("/Norvik").exists())
            fail ("/Norvik was created");
        if (k4748p::getDefaultPresetFile() != juce::File())
            fail ("Default path is not empty");
        if (k4748p::writeDefaultWindowWidth (1600))
            fail ("width write succeeded");
        if (k4748p::createFolder (juce::File ("/tmp/x-bank")) != k4748p::describeMissingBankRoot())
            fail ("createFolder did not report the missing root");
        if (k4748p::describeDefaultWriteError (k4748p::getDefaultPresetFile()) != k4748p::describeMissingBankRoot())
            fail ("Default error does not name the missing root");
        // This is the path the bank would get if an empty Documents folder were simply joined with
        // the rest; it must not count as inside.
        if (k4748p::bankKeyForFile (juce::File ("/Norvik/K4748 Tidewell/Presets/A.K4748Preset")).isNotEmpty())
            fail ("a key was given without a root");
        if (k4748p::fileForBankKey ("A.K4748Preset") != juce::File())
            fail ("a file was given without a root");

        // SAVE AS under the name "A" must give back both the message about the missing root and an
        // empty target.
        const auto save = k4748p::resolveSaveTarget ({}, 0, juce::File ("/tmp"), true, "A");
        if (save.error != k4748p::describeMissingBankRoot() || save.target != juce::File())
            fail ("SAVE AS was not refused");

        juce::String error;
        // The star must be refused and explained: a true return or any other text fails.
        if (k4748p::toggleFavourite (juce::File ("/Norvik/K4748 Tidewell/Presets/A.K4748Preset"), error)
            || error != k4748p::favouritesCannotStarText())
            fail ("a star was set without a root");

        // Reached when every check above has passed, which is what the parent waits for.
        std::exit (0);
    };

    EXPECT_EXIT (run(), testing::ExitedWithCode (0), "");
}

TEST (BankRoot, DefaultWriteErrorNamesFolderLockOrOther)
{
    BankFolder bank;
    const auto folder = bank.file ("AsFolder" + presetExt);
    folder.createDirectory();
    const auto locked = bank.file ("Locked" + presetExt);
    writeText (locked, "x");
    locked.setReadOnly (true);
    const auto plain = bank.file ("Plain" + presetExt);
    writeText (plain, "x");

    // The function explains a write that has already failed by looking at what stands at the path.
    // A writable file and a missing one show no cause, so both get the general text.
    EXPECT_EQ (k4748p::describeDefaultWriteError (folder), "The Default is a folder. Remove it.");
    EXPECT_EQ (k4748p::describeDefaultWriteError (locked), "The Default is locked. Unlock it.");
    EXPECT_EQ (k4748p::describeDefaultWriteError (plain), "Cannot write the Default to the bank.");
    EXPECT_EQ (k4748p::describeDefaultWriteError (bank.file ("Missing" + presetExt)), "Cannot write the Default to the bank.");
    // Unlocked before the BankFolder removes its files.
    locked.setReadOnly (false);
}

TEST (BankRoot, DefaultWindowWidthReadRules)
{
    DefaultFileGuard guard;
    EXPECT_EQ (k4748p::readDefaultWindowWidth(), 0) << "no Default";

    struct Case
    {
        const char* extras;
        int expected;
    };
    // Widths from 721 to 16384 are taken, and anything else reads as 0, text, nan and inf
    // included. Halves go to the even neighbour: 1442.5 gives 1442 and 1443.5 gives 1444. Of two
    // entries the first wins. The id must match in letter case, the tag need not.
    const Case cases[] = {
        { R"(<EXTRA id="nv_k4748_wwidth" value="720"/>)", 0 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="721"/>)", 721 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="16384"/>)", 16384 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="16385"/>)", 0 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="1442.5"/>)", 1442 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="1443.5"/>)", 1444 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="wide"/>)", 0 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="nan"/>)", 0 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="inf"/>)", 0 },
        { R"(<EXTRA id="nv_k4748_wwidth" value="1600"/><EXTRA id="nv_k4748_wwidth" value="900"/>)", 1600 },
        { R"(<EXTRA id="NV_K4748_WWIDTH" value="1600"/>)", 0 },
        { R"(<extra id="nv_k4748_wwidth" value="1600"/>)", 1600 },
    };

    for (const auto& c : cases)
    {
        const auto bytes = encodePreset (juce::String ("<K4748Tidewell fmt=\"1\">") + c.extras + "</K4748Tidewell>");
        ASSERT_TRUE (guard.file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (k4748p::readDefaultWindowWidth(), c.expected) << c.extras;
    }

    const auto wrongRoot = encodePreset (R"(<Other><EXTRA id="nv_k4748_wwidth" value="1600"/></Other>)");
    ASSERT_TRUE (guard.file.replaceWithData (wrongRoot.getData(), wrongRoot.getSize()));
    EXPECT_EQ (k4748p::readDefaultWindowWidth(), 0) << "wrong root";

    // The file has to go first, or no folder could be created under its name.
    guard.file.deleteFile();
    guard.file.createDirectory();
    EXPECT_EQ (k4748p::readDefaultWindowWidth(), 0) << "a folder at the Default's path";
}

TEST (BankRoot, WindowWidthWriteCreatesANoteOnlyDefaultOrChangesOnlyTheWidth)
{
    DefaultFileGuard guard;

    // The guard has just removed the Default, so this write has to create one.
    ASSERT_TRUE (k4748p::writeDefaultWindowWidth (1600));
    {
        const auto doc = decodePreset (guard.file);
        ASSERT_NE (doc, nullptr);
        EXPECT_EQ (doc->getTagName(), "K4748Tidewell");
        EXPECT_EQ (doc->getStringAttribute ("fmt"), "1");
        // Exactly the note and the width: a stored parameter here would mean that a mere resize
        // had set a startup sound.
        ASSERT_EQ (doc->getNumChildElements(), 2);
        EXPECT_EQ (extraValue (*doc, "nv_k4748_presetnote"),
                   "Window size only - no startup sound is stored here yet. Save over this preset to set one.");
        EXPECT_EQ (extraValue (*doc, "nv_k4748_wwidth"), "1600");
        EXPECT_EQ (k4748p::readDefaultWindowWidth(), 1600);
    }

    // A complete Default with a parameter, name, note, tags and an old width of 900. After writing
    // 2000, the checks find the new width and the old note, tags and parameter value.
    const auto full = encodePreset (R"(<K4748Tidewell fmt="1"><PARAM id="nv_k47_gain_s" value="-3.5"/>)"
                                    R"(<EXTRA id="nv_k4748_presetname" value="Default"/>)"
                                    R"(<EXTRA id="nv_k4748_presetnote" value="my start"/>)"
                                    R"(<EXTRA id="nv_k4748_presettags" value="warm, wide"/>)"
                                    R"(<EXTRA id="nv_k4748_wwidth" value="900"/></K4748Tidewell>)");
    ASSERT_TRUE (guard.file.replaceWithData (full.getData(), full.getSize()));

    ASSERT_TRUE (k4748p::writeDefaultWindowWidth (2000));
    const auto doc = decodePreset (guard.file);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (extraValue (*doc, "nv_k4748_wwidth"), "2000");
    EXPECT_EQ (extraValue (*doc, "nv_k4748_presetnote"), "my start");
    EXPECT_EQ (extraValue (*doc, "nv_k4748_presettags"), "warm, wide");
    ASSERT_NE (doc->getChildByName ("PARAM"), nullptr);
    EXPECT_EQ (doc->getChildByName ("PARAM")->getStringAttribute ("value"), "-3.5");

    guard.file.deleteFile();
    guard.file.createDirectory();
    // The write must fail and leave the folder standing, not replace it with a file.
    EXPECT_FALSE (k4748p::writeDefaultWindowWidth (1600)) << "a folder at the Default's path";
    EXPECT_TRUE (guard.file.isDirectory());
}

TEST (BankFolders, CreateFolderMakesParentsAndReportsFailure)
{
    BankFolder bank;
    const auto nested = bank.file ("a/b/c");
    EXPECT_EQ (k4748p::createFolder (nested), "");
    EXPECT_TRUE (nested.isDirectory());
    EXPECT_EQ (k4748p::createFolder (nested), "") << "an existing folder is fine";

    const auto blocker = bank.file ("file");
    writeText (blocker, "x");
    // A plain file stands where a parent folder is needed. The wording of the error is left open;
    // it just must not be empty.
    EXPECT_NE (k4748p::createFolder (blocker.getChildFile ("sub")), "");
    EXPECT_FALSE (blocker.getChildFile ("sub").exists());
    EXPECT_NE (k4748p::createFolder (juce::File()), "");
}

TEST (BankFolders, CountsPresetsAndOthersWithoutHiddenFiles)
{
    BankFolder bank;
    writeText (bank.file ("One" + presetExt), "x");
    writeText (bank.file ("sub/Two" + presetExt), "x");
    writeText (bank.file ("sub/readme.txt"), "x");
    writeText (bank.file ("sub/deeper/.hidden"), "x");

    // Starting at -1 shows that both counts are really set, since 0 could be a leftover.
    int presets = -1, others = -1;
    k4748p::countFolderContents (bank.folder, presets, others);
    EXPECT_EQ (presets, 2);
    // The readme is the one other file: the hidden file is left out, and so are the folders sub
    // and deeper.
    EXPECT_EQ (others, 1);

    // The counts still hold 2 and 1 here, so a missing folder must reset both to 0.
    k4748p::countFolderContents (bank.file ("missing"), presets, others);
    EXPECT_EQ (presets, 0);
    EXPECT_EQ (others, 0);
}

TEST (BankFolders, LinkLoopInsideTheBankEndsQuickly)
{
    BankFolder bank;
    writeText (bank.file ("loop/One" + presetExt), "x");
    const auto loop = bank.file ("loop");
    // Two links back to the folder itself: followed, they would branch without end.
    ASSERT_EQ (symlink (loop.getFullPathName().toRawUTF8(), loop.getChildFile ("again").getFullPathName().toRawUTF8()), 0);
    // A relative target is resolved from where the link stands, so this one leads from loop to the
    // bank folder above it, which contains loop again.
    ASSERT_EQ (symlink ("..", loop.getChildFile ("up").getFullPathName().toRawUTF8()), 0);

    // Followed, the links would count the one preset once per path through them.
    int presets = 0, others = 0;
    k4748p::countFolderContents (bank.folder, presets, others);
    EXPECT_EQ (presets, 1);
    // The links themselves are not counted as other files either.
    EXPECT_EQ (others, 0);
}

TEST (BankFolders, CompareBankPathsOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // The extension is left out: with it, "Bass 2" would come before "Bass", as a blank sorts
    // before a dot. Numbers compare by value, so b2 precedes b10. A folder comes before its
    // contents, paths are compared folder by folder, so A/Z precedes B/A, and letter case makes no
    // difference.
    const Case cases[] = {
        { "/r/Bass.K4748Preset", "/r/Bass 2.K4748Preset", -1 },
        { "/r/b2.K4748Preset", "/r/b10.K4748Preset", -1 },
        { "/r/b10.K4748Preset", "/r/b2.K4748Preset", 1 },
        { "/r/Drums", "/r/Drums/Kick.K4748Preset", -1 },
        { "/r/drums/Kick.K4748Preset", "/r/Drums/kick.K4748Preset", 0 },
        { "/r/A/Z.K4748Preset", "/r/B/A.K4748Preset", -1 },
        { "/r/Pad.k4748preset", "/r/Pad 1.K4748Preset", -1 },
        { "/r/x", "/r/x", 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (k4748p::compareBankPaths (juce::String (c.a), juce::String (c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which sorting relies on; the results are
        // exactly -1, 0 or 1.
        EXPECT_EQ (k4748p::compareBankPaths (juce::String (c.b), juce::String (c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (BankFolders, CapitaliseFirstLetter)
{
    // Empty text stays empty, and a first character without a capital form, such as a digit, is
    // left alone.
    EXPECT_EQ (k4748p::capitaliseFirstLetter (""), "");
    EXPECT_EQ (k4748p::capitaliseFirstLetter ("the name is empty."), "The name is empty.");
    EXPECT_EQ (k4748p::capitaliseFirstLetter ("Already"), "Already");
    EXPECT_EQ (k4748p::capitaliseFirstLetter ("1 thing"), "1 thing");
}
