/*
 * Writes small banks of files to disk, builds an index over them and checks which files become
 * entries, their text, their order and the fingerprint. build() makes a complete pass and can be
 * handed an earlier index, whose entries are then reused where the file is unchanged. A
 * ReaderProbe must exist before the pass it observes: it counts file reads and can fail or hold
 * them. Its takePaths() returns the paths read so far and sets the count back to zero, so the
 * tests call it between two passes they compare.
 */
#include "BrowserTestSupport.h"

#include "store/BankFolders.h"

#include <unistd.h>

using namespace browsertest;

namespace
{
// The path hash written out again: h = h * 101 + c over the code points, modulo 2^64.
std::uint64_t referenceHash (const juce::String& s)
{
    // Worked through for "ab": 0 * 101 + 97 = 97, then 97 * 101 + 98 = 9895. An empty string gives
    // 0.
    std::uint64_t h = 0;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        h = h * 101u + (std::uint64_t)p.getAndAdvance();
    return h;
}

// One item's share of the fingerprint: its path hash plus its modification time in milliseconds.
// The shares are added as unsigned numbers, so the order of listing does not matter and overflow
// simply wraps.
std::uint64_t counted (const juce::File& f)
{
    return referenceHash (f.getFullPathName()) + (std::uint64_t)platform::getFileAttributes (f).modifiedMs;
}

juce::StringArray entryPaths (const BankIndex& index)
{
    juce::StringArray paths;
    for (const auto& e : index.entries)
        paths.add (e.path);
    return paths;
}

BankIndex build (const juce::File& root, const BankIndex* previous = nullptr)
{
    BankIndex index;
    // The null thread means that no exit request can cut this pass short. EXPECT_TRUE does not
    // return, so the index is handed back even when the pass failed.
    EXPECT_TRUE (bankindex::buildBankIndex (root, nullptr, index, previous));
    return index;
}
} // namespace

TEST (BankIndex, ListingRulesForDotNamesLinksTempNamesAndExtensions)
{
    BROWSER_TEST_BANK (bank);
    const auto outside = processHome().getChildFile ("outside");
    // A failed ASSERT leaves the test before the delete at its end, so a folder left by such a run
    // is cleared first.
    outside.deleteRecursively();
    outside.createDirectory();
    const auto target = bank.plain ("../../../../outside/Target.K4748Preset"); // beside the bank, not in it
    // The relative path climbs four levels from the bank root. If the bank lay deeper or
    // shallower, the link targets would land elsewhere and the link cases would prove nothing.
    ASSERT_TRUE (target.isAChildOf (outside));
    bank.plain ("../../../../outside/InLinkedFolder.K4748Preset");

    const auto sub = bank.file ("Sub");
    const auto inner = bank.plain ("Sub/Inner.K4748Preset");
    const auto upper = bank.plain ("Upper.K4748PRESET");
    // JUCE's TemporaryFile puts "_temp" and hexadecimal digits before the extension. "1a2b" fits
    // that form, while "XY" in the next name does not.
    const auto tempSave = bank.plain ("Pad_temp1a2b.K4748Preset");
    const auto notTemp = bank.plain ("Pad_tempXY.K4748Preset");
    const auto notes = bank.plain ("notes.txt");
    bank.plain (".hidden.K4748Preset");
    bank.plain (".dots/Deep.K4748Preset");
    const auto linkedFile = bank.file ("Linked.K4748Preset");
    // symlink() takes the existing target first and the new link second, and returns 0 on success.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkedFile.getFullPathName().toRawUTF8()), 0);
    const auto linkedFolder = bank.file ("LinkedFolder");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), linkedFolder.getFullPathName().toRawUTF8()), 0);

    ReaderProbe probe (true);
    const auto index = build (bank.root);

    struct Case
    {
        const char* what;
        juce::File file;
        bool indexed;
    };
    const Case cases[] = {
        {"a preset one folder down", inner, true},
        {"the extension in other case", upper, true},
        {"a save in progress", tempSave, false},
        {"_temp followed by other letters", notTemp, true},
        {"another extension", notes, false},
        {"a linked file", linkedFile, true},
    };
    const auto paths = entryPaths (index);
    for (const auto& c : cases)
        EXPECT_EQ (paths.contains (c.file.getFullPathName()), c.indexed) << c.what;
    // The table has no row for .hidden, .dots/Deep or InLinkedFolder. The total of four (Inner,
    // Upper, Pad_tempXY and Linked) is what shows that they stayed out.
    EXPECT_EQ (index.entries.size(), 4u) << paths.joinIntoString ("\n");

    // Counted: every listed file and folder but dot names and the linked folder (not walked).
    const auto expected = counted (sub) + counted (inner) + counted (upper) + counted (tempSave) + counted (notTemp) +
                          counted (notes) + counted (linkedFile);
    // The temp save and notes.txt are part of the sum though they are not entries, so a change to
    // either moves the fingerprint too.
    EXPECT_EQ ((std::uint64_t)index.fingerprint, expected);
    // Both ways of computing it must add up the same items, or comparing them would report a
    // change in an untouched bank.
    EXPECT_EQ (bankindex::computeBankFingerprint(), index.fingerprint);

    juce::Array<juce::File> folders;
    bankindex::listBankFolders (bank.root, folders);
    EXPECT_EQ (folders, juce::Array<juce::File> ({sub}));
    outside.deleteRecursively();
}

TEST (BankIndex, SearchTextAtTheRootAndOneFolderDown)
{
    BROWSER_TEST_BANK (bank);
    const auto top =
        bank.preset ("Lead.K4748Preset", "Bright One", {"Soft", juce::String (juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9"))});
    const auto down = bank.preset ("Keys/Lead.K4748Preset", "Bright One", {"Soft"});

    const auto index = build (bank.root);
    ASSERT_NE (index.find (top.getFullPathName()), nullptr);
    ASSERT_NE (index.find (down.getFullPathName()), nullptr);
    const auto& a = *index.find (top.getFullPathName());
    // The parts are name, folder, note and tags, joined by single spaces. At the root the folder
    // part is empty, which leaves two spaces after "lead". Case and accents are folded away, hence
    // "ete".
    EXPECT_EQ (a.searchText, "lead  bright one soft ete");
    EXPECT_EQ (a.note, "Bright One");
    EXPECT_EQ (a.foldedTags, juce::StringArray ({"soft", "ete"}));
    EXPECT_TRUE (a.wasRead && a.readable);
    EXPECT_EQ (index.find (down.getFullPathName())->searchText, "lead keys bright one soft");

    // Sorted: the root's preset before the folder's (a folder sorts by its name, "Keys" < "Lead").
    EXPECT_EQ (entryPaths (index), juce::StringArray (down.getFullPathName(), top.getFullPathName()));
    EXPECT_EQ (index.pathToIndex.size(), 2u);
}

TEST (BankIndex, EmptyAndMissingRoots)
{
    BROWSER_TEST_BANK (bank);
    const auto index = build (bank.root);
    EXPECT_TRUE (index.entries.empty());
    EXPECT_EQ (index.unreadCount, 0);
    // The root itself is not counted, so a bank with nothing in it has the empty sum, 0.
    EXPECT_EQ (index.fingerprint, 0);

    BankIndex missing;
    // A missing root and a root that is a plain file both fail, unlike an empty folder, which is a
    // valid bank. These calls bypass build() because it expects success.
    EXPECT_FALSE (bankindex::buildBankIndex (bank.root.getChildFile ("nowhere"), nullptr, missing, nullptr));
    EXPECT_FALSE (bankindex::buildBankIndex (bank.plain ("file.txt"), nullptr, missing, nullptr));
}

TEST (BankIndex, AnUnchangedFileIsNeverReadAgainAndATouchedOneIs)
{
    BROWSER_TEST_BANK (bank);
    for (int i = 0; i < 5; ++i)
        bank.plain ("F" + juce::String (i) + "/P" + juce::String (i) + ".K4748Preset");
    ReaderProbe probe (true);

    const auto first = build (bank.root);
    EXPECT_EQ (probe.takePaths().size(), 5);

    const auto second = build (bank.root, &first);
    EXPECT_EQ (probe.reads.load(), 0);
    EXPECT_EQ (second.fingerprint, first.fingerprint);
    // Nothing was read in this pass, so the note can only have come from the entry in the first
    // index.
    EXPECT_EQ (second.find (bank.file ("F2/P2.K4748Preset").getFullPathName())->note, "note of P2");

    const auto touched = bank.file ("F3/P3.K4748Preset");
    touch (touched, 10);
    const auto third = build (bank.root, &second);
    EXPECT_EQ (probe.takePaths(), juce::StringArray (touched.getFullPathName()));
    // The path hash of P3 is the same as before; its new file time alone changes the sum.
    EXPECT_NE (third.fingerprint, second.fingerprint);
}

TEST (BankIndex, ALargeBankIsReadWithinTheBudgetOverTwoPasses)
{
    BROWSER_TEST_BANK (bank);
    for (int i = 0; i < 2500; ++i)
        bank.plain ("F" + juce::String (i / 100) + "/P" + juce::String (i) + ".K4748Preset");
    ReaderProbe probe (true);

    const auto first = build (bank.root);
    // A pass reads at most 2000 files. The other 2500 - 2000 = 500 still become entries, marked as
    // not read, so that the list is complete at once.
    EXPECT_EQ (probe.reads.load(), 2000);
    EXPECT_EQ (first.unreadCount, 500);
    EXPECT_EQ (first.entries.size(), 2500u);
    int unread = 0;
    for (const auto& e : first.entries)
        if (! e.wasRead)
        {
            ++unread;
            EXPECT_TRUE (e.note.isEmpty());
            EXPECT_TRUE (e.searchText.startsWith ("p")) << e.searchText; // name and folder only
        }
    EXPECT_EQ (unread, 500);
    // Without this the counter would go on from 2000 and the next check would see 2500.
    probe.takePaths();

    // The 2000 entries already read are carried over without using the budget, which leaves room
    // for the remaining 500.
    const auto second = build (bank.root, &first);
    EXPECT_EQ (probe.reads.load(), 500);
    EXPECT_EQ (second.unreadCount, 0);
    for (const auto& e : second.entries)
        EXPECT_TRUE (e.wasRead);
}

TEST (BankIndex, AFileUnreadableOnceIsReadAgainOnTheNextPass)
{
    BROWSER_TEST_BANK (bank);
    const auto flaky = bank.preset ("Flaky.K4748Preset", "Warm and wide");
    bank.preset ("Steady.K4748Preset", "Plain");
    ReaderProbe probe;
    probe.failPath = flaky.getFullPathName();
    probe.failuresLeft = 1;

    const auto first = build (bank.root);
    const auto* once = first.find (flaky.getFullPathName());
    ASSERT_NE (once, nullptr);
    // A failed read still counts as read: wasRead tells whether it was tried, readable whether it
    // worked. An entry beyond the budget has wasRead false instead.
    EXPECT_TRUE (once->wasRead);
    EXPECT_FALSE (once->readable);
    probe.takePaths();

    // Same file time: the failed entry is not kept, the readable one is.
    const auto second = build (bank.root, &first);
    EXPECT_EQ (probe.takePaths(), juce::StringArray (flaky.getFullPathName()));
    const auto* again = second.find (flaky.getFullPathName());
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->readable);
    EXPECT_EQ (again->note, "Warm and wide");
}

TEST (BankIndex, AnExitRequestStopsThePassBeforeTheNextRead)
{
    BROWSER_TEST_BANK (bank);
    for (int i = 0; i < 50; ++i)
        bank.plain ("P" + juce::String (i) + ".K4748Preset");
    ReaderProbe probe (true);
    // Keeps the first read from returning, so the exit request is sure to arrive while the walker
    // is in the middle of it.
    probe.hold = true;

    struct Walker : juce::Thread
    {
        Walker (const juce::File& r) : juce::Thread ("walker"), root (r) {}
        void run() override { result = bankindex::buildBankIndex (root, this, index, nullptr); }
        juce::File root;
        BankIndex index;
        // Starts as true so that the false expected at the end must come from the pass itself.
        std::atomic<bool> result{true};
    } walker (bank.root);

    walker.startThread();
    while (probe.reads.load() == 0)
        juce::Thread::sleep (1);
    // The request has to come before the hold is released; the other way round, the walker could
    // begin a second read first.
    walker.signalThreadShouldExit();
    probe.hold = false;
    ASSERT_TRUE (walker.waitForThreadToExit (5000));
    EXPECT_FALSE (walker.result.load());
    EXPECT_EQ (probe.reads.load(), 1) << "no read after the request";
}

TEST (BankIndex, AnIndexBuiltOverAPreviousOneIsInTheSameOrderAsAFreshSort)
{
    BROWSER_TEST_BANK (bank);
    // Chosen to strain the order: numbers of different length, mixed case, spaces and nested
    // folders.
    juce::StringArray names{"b10", "b9", "A", "c", "Z 2", "z 10", "x/y", "x/a", "m/n/o", "Preset 100", "Preset 20"};
    for (const auto& n : names)
        bank.plain (n + ".K4748Preset");
    ReaderProbe probe (true);
    const auto first = build (bank.root);

    // Some files go, others arrive in between and at both ends.
    bank.file ("c.K4748Preset").deleteFile();
    bank.file ("x/a.K4748Preset").deleteFile();
    for (const auto* n : {"0 first", "b 95", "x/b", "zz last", "m/n/a", "Preset 3"})
        bank.plain (juce::String (n) + ".K4748Preset");
    const auto second = build (bank.root, &first);

    // The plain reference: every path sorted on its own.
    auto expected = entryPaths (second);
    std::sort (expected.begin(),
               expected.end(),
               [] (const juce::String& a, const juce::String& b) { return k4748p::compareBankPaths (a, b) < 0; });
    EXPECT_EQ (entryPaths (second), expected);
    // 11 files at first, less 2 deleted, plus 6 added, makes 15.
    EXPECT_EQ (second.entries.size(), 15u);
    for (int i = 0; i < (int)second.entries.size(); ++i)
        EXPECT_EQ (second.pathToIndex.at (second.entries[(size_t)i].path), i);
}
