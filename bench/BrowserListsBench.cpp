// The browser's lists: one keystroke of search over a 2,500-entry index, with the list update
// (target under 5 ms), and a full re-read of a bank of 2,500 presets in 40 folders.
#include "browser/NVBankBrowser.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"
#include "store/SearchFolding.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int presetCount = 2500;
constexpr int folderCount = 40;

const char* const words[] = {"warm", "bright", "glue", "loud", "wide", "soft", "punch", "air", "dense", "clean"};

struct ListsRig
{
    // Declared first, so JUCE starts before the processor and browser and shuts down after they
    // are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<NVBankBrowser> browser;
    // Folders this rig added to the bank root. The destructor deletes these instead of the root,
    // which an earlier benchmark may have fixed.
    juce::Array<juce::File> made;

    ListsRig()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tidewell-lists-bench-" + juce::Uuid().toString());
        home.getChildFile ("Documents").createDirectory();
        // Set before the processor is made, so that what it looks up through these variables falls
        // inside the temporary home.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        platform::setSpecialFolderOverride (platform::SpecialFolder::documents, home.getChildFile ("Documents"));
        processor = std::make_unique<PluginProcessor>();

        // The root may have been fixed by an earlier benchmark of this run: the bank goes inside it.
        const auto root = k4748p::getBankRoot();
        root.createDirectory();
        const auto model = home.getChildFile ("model.K4748Preset");
        k4748p::ValueRecord record;
        record.note = "Loud and clean for the bus.";
        record.tags = {"bus", "loud"};
        k4748p::writePresetFile (model, record, nullptr, false);
        for (int f = 0; f < folderCount; ++f)
        {
            // Two digits keep text order equal to number order: Bench 02 comes before Bench 10.
            const auto folder = root.getChildFile ("Bench " + juce::String (f).paddedLeft ('0', 2));
            folder.createDirectory();
            made.add (folder);
            // Deals the presets round the folders: folder 7 takes 7, 47, 87 and so on. As 2,500 is
            // 62 times 40 plus 20, the first 20 folders get 63 presets and the others 62. Names
            // within one folder share their word, since 40 is a multiple of 10.
            for (int i = f; i < presetCount; i += folderCount)
                model.copyFileTo (folder.getChildFile (juce::String (words[i % 10]) + " " + juce::String (i) + ".K4748Preset"));
        }

        browser = std::make_unique<NVBankBrowser> (*processor);
        browser->setSize (720, 480);
        browser->setVisible (true);
    }

    ~ListsRig()
    {
        // The browser was built on a reference to the processor, so it goes first.
        browser.reset();
        processor.reset();
        for (const auto& folder : made)
            folder.deleteRecursively();
        home.deleteRecursively();
    }

    /** An index as the poll builds it, in memory: the search reads no file. */
    void fillIndex()
    {
        auto index = std::make_shared<BankIndex>();
        for (int i = 0; i < presetCount; ++i)
        {
            BankIndex::Entry e;
            const auto folder = "Bench " + juce::String (i % folderCount).paddedLeft ('0', 2);
            const auto name = juce::String (words[i % 10]) + " " + juce::String (i);
            // Same folder and name rule as in the constructor, so each entry's path is that of a
            // preset copied there.
            e.path = made[i % folderCount].getChildFile (name + ".K4748Preset").getFullPathName();
            // The offsets 3, 5 and 7 put four different words in each entry. "warm" turns up in
            // the name, note or tags where i ends in 0, 7, 5 or 3, which is 1,000 entries, and
            // each note contains "bus".
            e.note = "A " + juce::String (words[(i + 3) % 10]) + " setting for the mix bus.";
            e.tags = {words[(i + 5) % 10], words[(i + 7) % 10]};
            e.searchText = k4748p::foldForSearch (name + " " + folder + " " + e.note + " " + e.tags.joinIntoString (" "));
            for (const auto& t : e.tags)
                e.foldedTags.add (k4748p::foldForSearch (t));
            e.wasRead = e.readable = true;
            // The size before push_back is the position the entry is about to take. The map is
            // filled first because the entry is then moved from.
            index->pathToIndex[e.path] = (int) index->entries.size();
            index->entries.push_back (std::move (e));
        }
        browser->bankIndex = index;
    }
};

ListsRig& rig()
{
    static ListsRig r;
    return r;
}

// Typing "warm bus" one character at a time, and deleting it again: each step one search.
void searchKeystroke (benchmark::State& state)
{
    auto& r = rig();
    r.fillIndex();
    const juce::String typed ("warm bus");
    juce::StringArray steps;
    for (int n = 1; n <= typed.length(); ++n)
        steps.add (typed.substring (0, n));
    // Eight prefixes going up and seven coming down make 15 steps; the empty text is not among
    // them.
    for (int n = typed.length() - 1; n >= 1; --n)
        steps.add (typed.substring (0, n));

    int step = 0, shown = 0;
    for (auto _ : state)
    {
        // Set silently, so the direct call to runSearch is the one search of this step.
        r.browser->searchBox.setText (steps[step++ % steps.size()], juce::dontSendNotification);
        r.browser->runSearch();
        shown += r.browser->presets.size();
    }
    benchmark::DoNotOptimize (shown);
    state.counters["entries"] = (double) r.browser->bankIndex->entries.size();
}
BENCHMARK (searchKeystroke)->Unit (benchmark::kMillisecond);

void rereadBank (benchmark::State& state)
{
    auto& r = rig();
    // The shared rig may still hold the text of the last keystroke step, which would otherwise
    // become part of this measurement.
    r.browser->clearSearch();
    for (auto _ : state)
        r.browser->rereadBank();
    state.counters["folders"] = (double) r.browser->folders.size();
    state.counters["presets"] = (double) r.browser->allBankPresets().size();
}
BENCHMARK (rereadBank)->Unit (benchmark::kMillisecond);
} // namespace
