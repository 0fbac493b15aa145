/*
 * Checks the mapping between files in the bank and the text keys that stand for them, with "/"
 * between folders and no root in front. Tables of accepted and refused input fix the rules for
 * each direction, and a random run then checks that the two directions undo each other. Joining a
 * folder and a name is held to the same border: the result lies inside the bank or is empty.
 * Refusal shows as an empty juce::File or an empty string. Expected paths are built by hand from
 * the root's full path, so the root is initialised before anything is compared.
 */
#include "BankTestSupport.h"

#include "store/BankKeys.h"

using namespace banktest;

namespace
{
// Initialises the root as well as reading it, so each test also works when run alone; a repeated
// call keeps the first root.
juce::String rootPath()
{
    return k4748p::initBankRoot().getFullPathName();
}

juce::String repeated (const juce::String& s, int times)
{
    return juce::String::repeatedString (s, times);
}
} // namespace

TEST (BankKeys, KeyTableOfAcceptedAndHostileKeys)
{
    struct Case
    {
        juce::String key;
        bool accepted;
    };
    // Length counts in UTF-8 bytes: 255 letters pass, 256 fail, and 128 two-byte letters fail as
    // well. A leading dot is fine in a name, but "." and ".." as whole parts are refused, and so
    // are empty parts, which covers a slash at either end. A tilde is refused at the start of any
    // part, as "a/~b" shows.
    const Case cases[] = {
        { "Punch.K4748Preset", true },
        { "A/B/Punch.K4748Preset", true },
        { "Drums", true },
        { "with blanks/and more.K4748Preset", true },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\x9c" "ber/N\xc3\xa4" "he.K4748Preset")), true },
        { ".hidden/x", true },
        { repeated ("n", 255), true },
        { repeated ("n", 256), false },
        { repeated (juce::String (juce::CharPointer_UTF8 ("\xc3\xa4")), 128), false }, // 256 bytes in 128 characters
        { repeated ("a/", 5000), false },      // 10,000 characters
        { repeated ("k", 10000), false },
        { "../../etc/passwd", false },
        { "/etc/passwd", false },
        { "a//b", false },
        { "C:/x", false },
        { "a/./b", false },
        { "a/..", false },
        { ".", false },
        { "..", false },
        { "a/", false },
        { "/a", false },
        { "a\\b", false },
        { "~/x", false },
        { "a/~b", false },
        { "~", false },
        { "a\nb", false },
        { "a\tb", false },
        { "a:b", false },
        { "", false },
    };

    const auto root = rootPath();
    for (const auto& c : cases)
    {
        const auto file = k4748p::fileForBankKey (c.key);
        // Cut to 60 characters because some keys run to 10,000.
        SCOPED_TRACE (c.key.substring (0, 60).toStdString());
        EXPECT_EQ (k4748p::isStorableBankKey (c.key), c.accepted);

        if (c.accepted)
        {
            // An accepted key is appended to the root unchanged and must come back from the file
            // as the same text.
            EXPECT_EQ (file.getFullPathName(), root + "/" + c.key);
            EXPECT_EQ (k4748p::bankKeyForFile (file), c.key);
        }
        else
        {
            EXPECT_EQ (file, juce::File());
        }
    }
}

TEST (BankKeys, KeyForFileOnlyInsideTheBankWithItsOwnCase)
{
    BankFolder bank;
    const auto root = rootPath();
    struct Case
    {
        juce::File file;
        juce::String expected;
    };
    // Most of these files need not exist, since the answer depends on the path. "a/.." resolves
    // inside the bank and gives a key; "/../Elsewhere" resolves out of it. The sibling begins with
    // the root's text but lacks the slash after it, so a plain prefix test would wrongly let it
    // in. The lower-cased root counts as the bank only if the root has no capitals. Names with a
    // line break or a backslash get no key because such a key could not be turned back into a
    // file.
    const Case cases[] = {
        { juce::File (root + "/Punch.K4748Preset"), "Punch.K4748Preset" },
        { juce::File (root + "/A/B/Punch.K4748Preset"), "A/B/Punch.K4748Preset" },
        { juce::File (root + "/a/../Punch.K4748Preset"), "Punch.K4748Preset" },
        { juce::File (root + "/../Elsewhere.K4748Preset"), "" },
        { juce::File (root), "" },
        { juce::File (root + "2/Sibling.K4748Preset"), "" },
        { juce::File (root.toLowerCase() + "/Other case.K4748Preset"), root == root.toLowerCase() ? "Other case.K4748Preset" : "" },
        { juce::File ("/etc/passwd"), "" },
        { juce::File (root + "/Line\nbreak.K4748Preset"), "" },
        { juce::File (root + "/Back\\slash.K4748Preset"), "" },
        { juce::File(), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (k4748p::bankKeyForFile (c.file), c.expected) << c.file.getFullPathName();

    // A real file two folders deep keeps its letter case.
    const auto deep = bank.file ("Mixed/CaSe.K4748Preset");
    writeText (deep, "x");
    EXPECT_EQ (k4748p::bankKeyForFile (deep), bank.key ("Mixed/CaSe.K4748Preset"));
}

// Every key one direction accepts comes back unchanged through the other.
TEST (BankKeys, TheTwoDirectionsAreInverseOnRandomHostileText)
{
    const auto root = rootPath();
    const juce::String alphabet { "ab./~:\\\n /" };
    // The fixed seed gives the same 5000 texts on each run, so a failure can be repeated.
    juce::Random random (4748);
    int acceptedKeys = 0, acceptedFiles = 0;

    for (int i = 0; i < 5000; ++i)
    {
        juce::String text;
        // nextInt (12) gives 0 to 11, so texts have 1 to 12 characters.
        const auto length = 1 + random.nextInt (12);
        for (int j = 0; j < length; ++j)
            text += alphabet[random.nextInt (alphabet.length())];

        if (const auto file = k4748p::fileForBankKey (text); file != juce::File())
        {
            ++acceptedKeys;
            ASSERT_TRUE (file.getFullPathName().startsWith (root + "/")) << text;
            ASSERT_EQ (k4748p::bankKeyForFile (file), text);
        }

        // Other direction: the text goes behind the root unchecked, and juce::File may tidy the
        // path. The round trip is therefore compared with the candidate file and not with the
        // text.
        const juce::File candidate (root + "/" + text);
        if (const auto key = k4748p::bankKeyForFile (candidate); key.isNotEmpty())
        {
            ++acceptedFiles;
            ASSERT_EQ (k4748p::fileForBankKey (key), candidate) << key;
        }
    }

    // The alphabet is hostile but not hopeless: both directions accepted some.
    EXPECT_GT (acceptedKeys, 100);
    EXPECT_GT (acceptedFiles, 100);
}

TEST (BankKeys, JoinPathStaysInsideTheBank)
{
    BankFolder bank;
    const auto root = rootPath();
    struct Case
    {
        juce::File folder;
        juce::String name;
        juce::String expected;
    };
    // The name may hold subfolders, but neither part may lead out. From a folder one level down
    // ".." would land on the root itself and is still refused. In the last three cases the name is
    // harmless and the folder is what lies outside or is empty.
    const Case cases[] = {
        { juce::File (root), "Punch.K4748Preset", root + "/Punch.K4748Preset" },
        { bank.folder, "Sub/Kick.K4748Preset", bank.folder.getFullPathName() + "/Sub/Kick.K4748Preset" },
        { bank.folder, "../../x", "" },
        { bank.folder, "..", "" },
        { bank.folder, "/etc/passwd", "" },
        { bank.folder, "~", "" },
        { bank.folder, "a\\b", "" },
        { bank.folder, "a//b", "" },
        { bank.folder, "", "" },
        { juce::File(), "x", "" },
        { juce::File ("/tmp"), "x", "" },
        { juce::File (root + "/../Outside"), "x", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (k4748p::joinPath (c.folder, c.name).getFullPathName(), c.expected)
            << c.folder.getFullPathName() << " + " << c.name;
}
