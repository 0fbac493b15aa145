/*
 * Exercises preset loading and stepping in NVBankBrowser against real files. Apart from the
 * note-fitting test, each test writes presets into a bank, lets the browser read it, then calls
 * loadPresetRow or stepInFolder directly. The outcome is read back from the processor's parameters
 * and current preset, from the browser's lists, and from the lines gathered in rig.messages. A row
 * is an index into b.presets, so a folder or the favourites must be shown before a row is loaded.
 */
#include "BrowserTestSupport.h"

#include "processor/Identifiers.h"
#include "store/BankKeys.h"
#include "store/Favourites.h"

using namespace browsertest;

namespace
{
/** What a load may change: compared before and after a load that must change nothing. */
struct ProcessorSnapshot
{
    // Normalised values in the processor's parameter order, so two snapshots of one processor
    // compare index by index.
    std::vector<float> values;
    juce::String path, name;
    juce::int64 time = 0;
    bool goBack = false;

    explicit ProcessorSnapshot (PluginProcessor& p)
    {
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        // Path, name, time and go-back flag are read under one hold of the lock, so they describe
        // the same moment.
        const juce::ScopedLock held (p.presetStateLock);
        path = p.getCurrentPresetPath();
        name = p.getCurrentPresetName();
        time = p.getCurrentPresetTime();
        goBack = p.hasGoBackPoint();
    }
    // Exact float comparison is intended: an untouched parameter returns the identical value,
    // while a load that wrote it back with rounding would show up.
    bool operator== (const ProcessorSnapshot& o) const
    {
        return values == o.values && path == o.path && name == o.name && time == o.time && goBack == o.goBack;
    }
};

// Writes a preset named after its file and returns that file. The values are in plain units, not 0
// to 1, and an empty map gives a readable preset that stores no parameter.
juce::File presetWith (const TestBank& bank,
                       const juce::String& relative,
                       std::map<juce::String, float> values,
                       const juce::String& note = {})
{
    const auto f = bank.file (relative);
    // A relative path such as "A/a1.K4748Preset" needs its folder first; this also creates the
    // bank folder the tests then browse.
    f.getParentDirectory().createDirectory();
    k4748p::ValueRecord record;
    record.name = f.getFileNameWithoutExtension();
    record.note = note;
    record.values = std::move (values);
    // EXPECT instead of ASSERT, because a fatal assertion returns without a value and cannot
    // compile in a function that returns a file.
    EXPECT_TRUE (k4748p::writePresetFile (f, record, nullptr, false));
    return f;
}

juce::String currentPath (PluginProcessor& p)
{
    const juce::ScopedLock held (p.presetStateLock);
    return p.getCurrentPresetPath();
}
} // namespace

TEST (BrowserLoad, AppliesTheFileAndKeepsBypassWhenItStoresNone)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    auto& proc = *rig.processor;
    auto& gain = testsupport::parameter (proc, ids::gain);
    // The record stores plain units, so normalised 0.25 is converted here and must read back as
    // 0.25 after the load.
    const float gainPlain = gain.convertFrom0to1 (0.25f);
    const auto without = presetWith (bank, "A/without.K4748Preset", {{ids::gain, gainPlain}}, "Warm and wide.");
    const auto with = presetWith (bank, "A/with.K4748Preset", {{ids::bypass, 0.0f}});
    b.rereadBank();
    // Folder 0 is the bank's root and the subfolders follow, so 1 is "A".
    b.showFolder (1);

    juce::StringArray loaded;
    b.onPresetLoaded = [&] (const juce::String& n) { loaded.add (n); };
    // Bypass is switched on before the load, so a load that reset it would be noticed. The second
    // preset stores 0 and must switch it off.
    testsupport::setPlain (proc, ids::bypass, 1.0f);
    const auto timeBefore = bankindex::fileTimeMs (without);

    b.loadPresetRow (b.presets.indexOf (without), false);
    EXPECT_EQ (currentPath (proc), without.getFullPathName());
    EXPECT_EQ (proc.getCurrentPresetTime(), timeBefore);
    EXPECT_EQ (proc.getCurrentPresetName(), "without");
    EXPECT_TRUE (proc.hasGoBackPoint());
    EXPECT_NEAR (gain.getValue(), 0.25f, 1e-4f);
    EXPECT_EQ (testsupport::parameter (proc, ids::bypass).getValue(), 1.0f) << "a preset without Bypass keeps it";
    EXPECT_EQ (b.loadedName, "without");
    EXPECT_EQ (loaded, juce::StringArray ({"without"}));
    EXPECT_EQ (rig.messages, juce::StringArray ({"Warm and wide."})) << "only the note, no status line";
    EXPECT_EQ (b.presetList.getSelectedRow(), b.presets.indexOf (without));

    b.loadPresetRow (b.presets.indexOf (with), false);
    EXPECT_EQ (testsupport::parameter (proc, ids::bypass).getValue(), 0.0f) << "a stored Bypass is applied";
    EXPECT_EQ (rig.messages.size(), 1) << "an empty note shows nothing";

    // The rows just outside each end, -1 and size(), must be ignored, leaving the second preset
    // loaded.
    const ProcessorSnapshot before (proc);
    b.loadPresetRow (-1, false);
    b.loadPresetRow (b.presets.size(), false);
    EXPECT_TRUE (ProcessorSnapshot (proc) == before);
}

TEST (BrowserLoad, UnreadableFilesChangeNothingAndSayWhy)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    // A good preset is loaded first, so each failed load has a current file, a loaded name and a
    // selection that it could wrongly disturb.
    const auto good = presetWith (bank, "good.K4748Preset", {});
    b.rereadBank();
    b.showFolder (0);
    b.loadPresetRow (0, false);
    b.setVisible (true);

    const auto empty = bank.plain ("empty.K4748Preset", "");
    // One character past the limit, at one byte each, is the smallest file that must be refused
    // for its size.
    const auto huge = bank.plain ("huge.K4748Preset", juce::String::repeatedString ("x", (int)k4748p::maxPresetFileBytes + 1));
    const auto folder = bank.file ("folder.K4748Preset");
    const auto missing = bank.file ("missing.K4748Preset");
    const auto wrongRoot = bank.file ("wrongroot.K4748Preset");
    juce::MemoryBlock bytes;
    // The bytes are well-formed binary XML with a foreign root tag, so this case reaches the check
    // of the root and not just the parsing.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), bytes);
    ASSERT_TRUE (wrongRoot.replaceWithData (bytes.getData(), bytes.getSize()));

    struct Case
    {
        juce::File file;
        const char* status;
    };
    for (const auto& c : {Case{missing, "Moved or vanished; nothing loaded."},
                          Case{folder, "Moved or vanished; nothing loaded."},
                          Case{empty, "Could not read that file."},
                          Case{huge, "Could not read that file."},
                          Case{wrongRoot, "Could not read that file."}})
    {
        // A directory bearing a preset's name exists on disk but is not a file, and is reported
        // like a missing one.
        folder.createDirectory();
        // The list is filled by hand because a reread would not list a missing file. Row 0 is the
        // loaded preset and row 1 the one that must fail.
        b.presets = {good, c.file};
        b.presetList.updateContent();
        b.presetList.selectRow (0);
        // Taken after the selection is set, so the comparison covers the failing load alone.
        const ProcessorSnapshot before (*rig.processor);
        b.loadPresetRow (1, false);
        EXPECT_TRUE (ProcessorSnapshot (*rig.processor) == before) << c.file.getFileName();
        EXPECT_EQ (b.statusText, c.status) << c.file.getFileName();
        EXPECT_EQ (b.loadedName, "good");
        EXPECT_EQ (b.presetList.getSelectedRow(), 0);
        // The failed file stays in the list; a load that fails does not remove its row.
        EXPECT_EQ (b.presets.size(), 2);
    }
}

TEST (BrowserLoad, NoteFittedToTheHelpLine)
{
    // The measure is a plain limit of 20 characters, so the cuts can be counted by hand.
    const std::function<bool (const juce::String&)> fits = [] (const juce::String& s) { return s.length() <= 20; };
    struct Case
    {
        const char* note;
        const char* shown;
    };
    // Whole sentences are kept while they fit, then whole words. "One. Two." is 9 characters and
    // the full note 24, so the third sentence goes. "First sentence is" is 17 and adding "far"
    // makes 21, so the cut falls before it. A first word that is too long by itself is kept whole,
    // not split.
    for (const auto& c : {Case{"Short.", "Short."},
                          Case{"One. Two. Three is long.", "One. Two."},
                          Case{"First sentence is far too long here.", "First sentence is"},
                          Case{"Words, commas; many and many", "Words, commas; many"},
                          Case{"Supercalifragilisticexpialidocious word", "Supercalifragilisticexpialidocious"}})
        EXPECT_EQ (NVBankBrowser::fitNoteToHelpLine (c.note, fits), juce::String (c.shown)) << c.note;
    // With an empty function there is nothing to measure by, and the note comes back uncut.
    EXPECT_EQ (NVBankBrowser::fitNoteToHelpLine ("Anything at all, long or not.", {}), "Anything at all, long or not.");
}

TEST (BrowserStep, TheBankWalkWrapsAndTheCategoryFollows)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    const auto r1 = presetWith (bank, "r1.K4748Preset", {});
    presetWith (bank, "r2.K4748Preset", {});
    const auto a1 = presetWith (bank, "A/a1.K4748Preset", {});
    const auto b1 = presetWith (bank, "B/b1.K4748Preset", {});
    b.rereadBank();
    // The walk runs root first, then the folders: r1, r2, a1, b1. Folder 2 is "B", so the test
    // starts on the last preset.
    b.showFolder (2);
    b.loadPresetRow (0, false);
    ASSERT_EQ (currentPath (*rig.processor), b1.getFullPathName());

    b.stepInFolder (1);
    EXPECT_EQ (currentPath (*rig.processor), r1.getFullPathName());
    // Two rows stand above the folders in the category list, so folder n is row n + 2: the root is
    // 2, "A" is 3 and "B" is 4.
    EXPECT_EQ (b.categoryList.getSelectedRow(), 2);
    b.stepInFolder (-1);
    EXPECT_EQ (currentPath (*rig.processor), b1.getFullPathName());
    EXPECT_EQ (b.categoryList.getSelectedRow(), 4);
    b.stepInFolder (-1);
    EXPECT_EQ (currentPath (*rig.processor), a1.getFullPathName());
    EXPECT_EQ (b.categoryList.getSelectedRow(), 3);
    EXPECT_TRUE (rig.messages.isEmpty()) << rig.messages.joinIntoString ("|");

    // Deleted outside after loading: the remembered neighbours still lead on.
    ASSERT_TRUE (a1.deleteFile());
    b.rereadBank();
    b.stepInFolder (1);
    // Reaching b1 and not r1 shows that the step went on from where a1 used to be instead of
    // starting the walk again.
    EXPECT_EQ (currentPath (*rig.processor), b1.getFullPathName());
}

TEST (BrowserStep, OnlyTheDefaultAndAClosedBrowserRereadingFirst)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank, true);
    auto& b = *rig.browser;
    b.rereadBank();
    const ProcessorSnapshot before (*rig.processor);
    b.stepInFolder (1);
    b.stepInFolder (-1);
    // Each step reports once, so two steps leave two equal lines.
    EXPECT_EQ (rig.messages, juce::StringArray ({"Only the Default is in the bank.", "Only the Default is in the bank."}));
    EXPECT_TRUE (ProcessorSnapshot (*rig.processor) == before);

    // Closed browser: a folder added on disk is read before the step.
    const auto added = presetWith (bank, "New/added.K4748Preset", {});
    rig.messages.clear();
    // No rereadBank call comes between writing the file and this step, so the step itself has to
    // find it. With one preset in the walk, either direction leads there.
    b.stepInFolder (-1);
    // The root counts as a folder even without presets, which makes two with "New".
    EXPECT_EQ (b.folders.size(), 2);
    EXPECT_EQ (currentPath (*rig.processor), added.getFullPathName());
}

TEST (BrowserStep, FavouritesSkipTheUnreadableAndSayWhenNothingElseReads)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    const auto a = presetWith (bank, "A.K4748Preset", {});
    const auto bb = presetWith (bank, "B.K4748Preset", {});
    const auto c = bank.plain ("C.K4748Preset", "not a preset");
    // B is the sole favourite, so it is row 0 and the step has no other preset to try.
    ASSERT_TRUE (k4748p::saveFavourites ({k4748p::bankKeyForFile (bb)}));
    b.rereadBank();
    b.showFavourites();
    b.loadPresetRow (0, false);
    b.stepInFolder (1);
    // If no line had arrived, the index would be -1 and StringArray would give an empty string, so
    // the check fails without reading out of bounds.
    EXPECT_EQ (rig.messages[rig.messages.size() - 1], "No other preset here can be read.");

    ASSERT_TRUE (k4748p::saveFavourites ({k4748p::bankKeyForFile (a), k4748p::bankKeyForFile (bb), k4748p::bankKeyForFile (c)}));
    // Shown again to take up the saved favourites. B is still the current preset, so the step
    // forward meets the unreadable C, skips it and wraps round to A.
    b.showFavourites();
    ASSERT_EQ (b.presets.size(), 3);
    b.stepInFolder (1);
    EXPECT_EQ (currentPath (*rig.processor), a.getFullPathName());
    EXPECT_EQ (rig.messages[rig.messages.size() - 1], "Skipped \"C\". Could not read that file.");
}

TEST (BrowserLoad, TheOrderGoBackPointApplyCurrentPresetThenTheHook)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    auto& proc = *rig.processor;
    auto& gain = testsupport::parameter (proc, ids::gain);
    const auto first = presetWith (bank, "first.K4748Preset", {{ids::gain, gain.convertFrom0to1 (0.2f)}});
    const auto second = presetWith (bank, "second.K4748Preset", {{ids::gain, gain.convertFrom0to1 (0.7f)}});
    b.rereadBank();
    b.showFolder (0);
    // Loaded before the hook is set, so the hook records just the second load.
    b.loadPresetRow (b.presets.indexOf (first), false);

    // The hook sees the load finished: values applied and the file current.
    juce::String pathSeen;
    // Outside the 0 to 1 range, so a hook that never ran cannot pass for a real gain.
    float gainSeen = -1.0f;
    b.onPresetLoaded = [&] (const juce::String&)
    {
        pathSeen = currentPath (proc);
        gainSeen = gain.getValue();
    };
    b.loadPresetRow (b.presets.indexOf (second), false);
    EXPECT_EQ (pathSeen, second.getFullPathName());
    EXPECT_NEAR (gainSeen, 0.7f, 1e-4f);

    // The go-back point was taken before anything changed: the first preset's state.
    const auto back = proc.getGoBackPoint();
    EXPECT_TRUE (back.hasPoint);
    EXPECT_EQ (back.path, first.getFullPathName());
    EXPECT_EQ (back.name, "first");
    // The go-back record holds plain units, so the gain is converted back before it is compared
    // with 0.2.
    EXPECT_NEAR (gain.convertTo0to1 (back.record.values.at (ids::gain)), 0.2f, 1e-4f);
    EXPECT_TRUE (rig.messages.isEmpty()) << "a load writes no status line";

    // The note goes to the help line fitted by the editor's measure.
    const auto noted = presetWith (bank, "noted.K4748Preset", {}, "Short one. And a much longer second sentence.");
    b.rereadBank();
    // "Short one." is 10 characters and passes the limit of 12, while the whole note does not, so
    // the first sentence alone is shown.
    b.fitsHelpLine = [] (const juce::String& text) { return text.length() <= 12; };
    b.loadPresetRow (b.presets.indexOf (noted), false);
    EXPECT_EQ (rig.messages, juce::StringArray ({"Short one."}));
}

TEST (BrowserStep, RememberedNeighboursAfterTheLoadedFileWentOutside)
{
    // Each direction gets its own bank and rig, because the deletion and the step use up the state
    // the other pass needs.
    for (const int direction : {1, -1})
    {
        BROWSER_TEST_BANK (bank);
        BrowserRig rig (bank);
        auto& b = *rig.browser;
        presetWith (bank, "A/a1.K4748Preset", {});
        const auto a2 = presetWith (bank, "A/a2.K4748Preset", {});
        presetWith (bank, "A/a3.K4748Preset", {});
        b.rereadBank();
        b.showFolder (1);
        b.loadPresetRow (1, false);
        ASSERT_TRUE (a2.deleteFile());
        // After this reread a2 is in no list, so its position cannot be looked up; the neighbours
        // have to come from what was kept when it was loaded.
        b.rereadBank();
        b.stepInFolder (direction);
        EXPECT_EQ (juce::File (currentPath (*rig.processor)).getFileName(), direction > 0 ? "a3.K4748Preset" : "a1.K4748Preset");
    }
}

TEST (BrowserStep, AReadablePresetItsFolderCannotShowIsReportedNotSilent)
{
    BROWSER_TEST_BANK (bank);
    BrowserRig rig (bank);
    auto& b = *rig.browser;
    const auto a = presetWith (bank, "a.K4748Preset", {});
    // A folder the bank leaves out (a dot name): its preset cannot be placed in the lists.
    const auto stray = presetWith (bank, ".hidden/stray.K4748Preset", {});
    const auto broken = bank.plain ("broken.K4748Preset", "not a preset");
    b.rereadBank();
    b.showFolder (0);
    b.loadPresetRow (b.presets.indexOf (a), false);

    struct Case
    {
        juce::Array<juce::File> walk;
        const char* status;
    };
    for (const auto& c :
         {Case{{a, stray}, "No other preset in the bank can be read."},
          Case{{a, broken, stray}, "Skipped \"broken\". Could not read that file. No other preset in the bank can be read."}})
    {
        b.allPresetsCache = c.walk;
        // The stamp must match the folders on disk, or the step would rebuild the walk and drop
        // the stray file placed in it.
        b.allPresetsStamp = b.computeFolderStamp();
        rig.messages.clear();
        // In the second case the step from a skips broken, finds stray readable but without a
        // place in the lists, and comes back round to a. Both reasons are joined in one message
        // and a stays current.
        b.stepInFolder (1);
        EXPECT_EQ (currentPath (*rig.processor), a.getFullPathName());
        EXPECT_EQ (rig.messages, juce::StringArray ({c.status}));
    }
}
