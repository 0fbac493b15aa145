/*
 * Checks what the browser does with the result of its background pass over the bank. A pass hands
 * back a fingerprint, an index and two generation counts from when it began; the browser compares
 * the counts with its present ones to decide whether to clear its dirty sets, and whether to
 * report an outside change and read the bank again. The first two tests feed receivePollResult by
 * hand, and the later ones run real passes, some held inside the reader by a probe so that an
 * event falls in the middle.
 */
#include "BrowserTestSupport.h"

#include "store/BankRoot.h"

using namespace browsertest;

namespace
{
const juce::String outsideChange{"The bank changed on disk; the list has been re-read."};

// An empty index that is not null, since null stands for a failed pass. Each call makes a new
// object, so comparing pointers tells which one is installed.
std::shared_ptr<BankIndex> someIndex()
{
    return std::make_shared<BankIndex>();
}
} // namespace

// An index built before a change of the browser's own may still hold the old data, so the marks
// may go only when the pass carries the present ownWriteGeneration.
TEST (BankPoll, DirtySetsAreClearedOnlyByAPassBegunAfterTheLastOwnChange)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    const auto file = bank.file ("A.K4748Preset");
    const auto folder = bank.file ("Keys");

    // Kept from before both marks. Each mark adds one, so a pass carrying this count is two
    // changes behind.
    const int before = b.ownWriteGeneration;
    b.markPathDirty (file);
    b.markFolderDirty (folder);
    EXPECT_EQ (b.ownWriteGeneration, before + 2);

    // A dirty folder covers what lies below it at any depth, but not itself. KeysAndMore begins
    // with the same letters as Keys and must stay clean, so the match has to end at a path
    // separator.
    const struct
    {
        juce::File f;
        bool dirty;
    } table[] = {
        {file, true},
        {folder.getChildFile ("X.K4748Preset"), true},
        {folder.getChildFile ("Sub/Y.K4748Preset"), true},
        {bank.file ("KeysAndMore/Z.K4748Preset"), false},
        {bank.file ("a.K4748Preset"), false}, // exact, as the file system is
        {folder, false},
    };
    for (const auto& row : table)
        EXPECT_EQ (b.isDirtyPath (row.f), row.dirty) << row.f.getFullPathName();

    // The fingerprint handed back is the browser's own, so nothing looks changed outside and only
    // the generation decides.
    b.receivePollResult (b.lastFingerprint, someIndex(), before, b.rereadGeneration);
    EXPECT_TRUE (b.isDirtyPath (file)) << "a pass begun before the change keeps the sets";
    EXPECT_EQ (b.pendingPollGeneration, -1);

    const auto next = someIndex();
    // Same call with the present count: both sets are emptied and the new index goes in.
    b.receivePollResult (b.lastFingerprint, next, b.ownWriteGeneration, b.rereadGeneration);
    EXPECT_FALSE (b.isDirtyPath (file));
    EXPECT_FALSE (b.isDirtyPath (folder.getChildFile ("X.K4748Preset")));
    EXPECT_EQ (b.bankIndex, next);

    // A failed pass (no index) leaves the installed one in place.
    b.receivePollResult (b.lastFingerprint, nullptr, b.ownWriteGeneration, b.rereadGeneration);
    EXPECT_EQ (b.bankIndex, next);
}

// Walks through the conditions that hold a report back (old pass, hidden browser, open panel) and
// then sends the same fingerprint with none of them, which has to be reported.
TEST (BankPoll, OutsideChangeIsReportedOnlyByAPassBegunAfterTheLastReread)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    b.setVisible (true);
    // Status messages run out with time, so the clock is held to keep an empty status line from
    // meaning an expired one.
    HeldClock clock;

    // Any value that differs from the present fingerprint would do.
    const auto other = b.lastFingerprint + 12345;
    // One reread behind: the pass saw the bank before the list was last read, so its difference is
    // old news.
    b.receivePollResult (other, someIndex(), b.ownWriteGeneration, b.rereadGeneration - 1);
    EXPECT_TRUE (b.statusText.isEmpty());

    // Hidden: nothing reported.
    b.setVisible (false);
    b.receivePollResult (other, someIndex(), b.ownWriteGeneration, b.rereadGeneration);
    b.setVisible (true);
    EXPECT_TRUE (b.statusText.isEmpty());

    // A panel showing: no re-read; the first pass after both close does it.
    for (auto* panel : {static_cast<juce::Component*> (&b.savePanel), static_cast<juce::Component*> (&b.warningPanel)})
    {
        const int generation = b.rereadGeneration;
        panel->setVisible (true);
        b.receivePollResult (other, someIndex(), b.ownWriteGeneration, b.rereadGeneration);
        // Hidden again only after the result came in, so each panel is tested alone. The skipped
        // results must not store the new fingerprint, or the last call below would find no
        // difference to report.
        panel->setVisible (false);
        EXPECT_EQ (b.rereadGeneration, generation);
        EXPECT_TRUE (b.statusText.isEmpty());
    }

    const int generation = b.rereadGeneration;
    b.receivePollResult (other, someIndex(), b.ownWriteGeneration, b.rereadGeneration);
    EXPECT_EQ (b.statusText, outsideChange);
    EXPECT_EQ (b.rereadGeneration, generation + 1);
    // The re-read takes the fingerprint from the disk and not from the result, so the made-up
    // value is not kept.
    EXPECT_EQ (b.lastFingerprint, bankindex::computeBankFingerprint());
}

// Runs real passes after an own write, during one, and after a file added by someone else; only
// the last may set the status line.
TEST (BankPoll, RealOutsideChangesAreNoticedAndOwnWritesAreNot)
{
    BROWSER_TEST_BANK (bank);
    const auto a = bank.preset ("A.K4748Preset", "first");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    HeldClock clock;
    b.setOpen (true);
    // The pass started by opening has to end first, so that later ones have a settled state to
    // compare with.
    finishPass (b);
    EXPECT_TRUE (b.statusText.isEmpty());

    // An own rewrite that does not re-read the bank (a description edit, the window width).
    k4748p::ValueRecord record;
    ASSERT_TRUE (k4748p::readPresetFile (a, record));
    record.note = "second";
    ASSERT_TRUE (k4748p::writePresetFile (a, record, nullptr, false));
    touch (a, 20);
    b.markPathDirty (a);
    // Acknowledged after the last change to the file; a touch after it would count as an outside
    // change. The width write below needs no such call from the test.
    b.acknowledgeOwnWrite();
    ASSERT_TRUE (b.writeDefaultWindowWidth (1600));
    runPass (b);
    EXPECT_TRUE (b.statusText.isEmpty()) << "own writes are not outside changes";
    EXPECT_FALSE (b.isDirtyPath (a)) << "the pass after the write cleared the dirty set";
    ASSERT_NE (b.bankIndex->find (a.getFullPathName()), nullptr);
    EXPECT_EQ (b.bankIndex->find (a.getFullPathName())->note, "second");

    // An own write while a pass runs: that pass does not report it either.
    ReaderProbe probe;
    // Set before the pass starts. Once the read count leaves 0 the pass is known to be inside the
    // reader, so the second touch falls in the middle of it.
    probe.hold = true;
    touch (a, 40);
    b.startPoll();
    while (probe.reads.load() == 0)
        juce::Thread::sleep (1);
    touch (a, 60);
    b.acknowledgeOwnWrite();
    probe.hold = false;
    finishPass (b);
    // A second pass, begun after the write, has to be quiet as well: the write must not merely be
    // reported one pass late.
    runPass (b);
    EXPECT_TRUE (b.statusText.isEmpty());

    // Someone else adds a preset: reported, and the list shows it.
    bank.preset ("B.K4748Preset");
    runPass (b);
    EXPECT_EQ (b.statusText, outsideChange);
    EXPECT_EQ (b.getNumRows(), 3); // A, B and the Default written by the width
}

// Deleting the root is an outside change, and the re-read that follows makes it again, empty. The
// danger is a loop in which each pass reports what the last re-read did.
TEST (BankPoll, TheRootDeletedWhileOpenIsRereadOnceAndThenQuiet)
{
    BROWSER_TEST_BANK (bank);
    bank.preset ("A.K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    HeldClock clock;
    b.setOpen (true);
    finishPass (b);
    const auto installed = b.bankIndex;

    bank.root.deleteRecursively();
    runPass (b);
    EXPECT_EQ (b.statusText, outsideChange);
    EXPECT_TRUE (bank.root.isDirectory()) << "the re-read made the root again";
    EXPECT_EQ (b.bankIndex, installed) << "a failed pass keeps the index";
    // The re-read leaves 0 to compare with, and the next pass over the empty root finds no
    // difference from it.
    EXPECT_EQ (b.lastFingerprint, 0);

    // Lets the first message run out, so that a second report would be seen.
    clock.advance (5000);
    b.timerCallback();
    ASSERT_TRUE (b.statusText.isEmpty());
    runPass (b);
    EXPECT_TRUE (b.statusText.isEmpty());
    ASSERT_NE (b.bankIndex, nullptr);
    EXPECT_TRUE (b.bankIndex->entries.empty());
}

// Closing the browser asks the running pass to stop, and a stopped pass must not deliver a partial
// index.
TEST (BankPoll, AnExitRequestMidPassPostsNothing)
{
    BROWSER_TEST_BANK (bank);
    for (int i = 0; i < 20; ++i)
        bank.plain ("P" + juce::String (i) + ".K4748Preset");
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    ReaderProbe probe (true);
    b.setOpen (true);
    finishPass (b);
    const auto installed = b.bankIndex;
    ASSERT_NE (installed, nullptr);

    // Two real changes, so a result that got through would both replace the index and be reported.
    touch (bank.file ("P3.K4748Preset"), 30);
    bank.plain ("P99.K4748Preset");
    // Holds the reader until the close request has been made; twenty files could otherwise be read
    // through before it.
    probe.hold = true;
    probe.takePaths();
    b.startPoll();
    while (probe.reads.load() == 0)
        juce::Thread::sleep (1);
    b.setOpen (false);
    b.setVisible (true); // visible again, so a posted result would be applied and reported
    probe.hold = false;
    finishPass (b);
    EXPECT_EQ (b.bankIndex, installed);
    EXPECT_TRUE (b.statusText.isEmpty());
    EXPECT_EQ (b.pendingPollGeneration, -1);
}

// Destroying the browser in the middle of a pass has to stop the pass early, without a result
// reaching the destroyed object.
TEST (BankPoll, DestroyedWhileALargePassRuns)
{
    BROWSER_TEST_BANK (bank);
    // 250 files to a folder, F0 to F9: file 1234 goes to F4 as 1234 / 250 is 4. With the delay for
    // each read, the pass is still far from its end when ten reads have been seen.
    for (int i = 0; i < 2500; ++i)
        bank.plain ("F" + juce::String (i / 250) + "/P" + juce::String (i) + ".K4748Preset");
    BrowserRig rig (bank);
    ReaderProbe probe (true);
    probe.delayMs = 1;
    rig.browser->setOpen (true);
    while (probe.reads.load() < 10)
        juce::Thread::sleep (1);

    rig.browser.reset(); // waits for the pass, which stops at its next check
    const int readsAtEnd = probe.reads.load();
    EXPECT_LT (readsAtEnd, 2000) << "the pass stopped early";

    // Nothing arrives afterwards (a posted result would find no browser).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (probe.reads.load(), readsAtEnd);
}

// With no Documents folder there is no bank, and opening must neither fail nor create one
// somewhere else.
TEST (BankPoll, WithoutABankRootTheBrowserOpensEmptyAndCreatesNothing)
{
    // Needs a process whose root is not fixed yet: no Documents folder from the start.
    juce::TemporaryFile temp;
    const auto home = temp.getFile();
    home.createDirectory();
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, juce::File());
    // Application data points to an empty folder, so a bank made there as a fallback would be
    // found at the end.
    platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, home);
    if (k4748p::hasBankRoot())
    {
        // GTEST_SKIP returns from the test, so the overrides and the folder are cleared before it.
        platform::clearSpecialFolderOverrides();
        home.deleteRecursively();
        GTEST_SKIP() << "the bank root was fixed earlier in this run";
    }

    {
        // The block ends before the overrides are cleared, and the browser, declared second, is
        // destroyed before the processor it refers to.
        auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        NVBankBrowser browser (*processor);
        browser.setSize (720, 480);
        browser.setOpen (true);
        EXPECT_TRUE (browser.folders.isEmpty());
        EXPECT_EQ (browser.getNumRows(), 0);
        // Favorites and Search are there without any folder, which is why folder rows begin at 2.
        EXPECT_EQ (browser.catModel.getNumRows(), 2);
        finishPass (browser);
        EXPECT_EQ (browser.bankIndex, nullptr) << "the poll posts nothing";
        EXPECT_TRUE (browser.statusText.isEmpty());
        browser.setOpen (false);
    }

    EXPECT_TRUE (home.findChildFiles (juce::File::findDirectories, true, "Presets").isEmpty());
    platform::clearSpecialFolderOverrides();
    home.deleteRecursively();
}
