// The scrim behind the browser's inline panels: what one picture of the browser costs (taken
// when a panel opens or the browser is resized) against what each paint costs afterwards.
#include "browser/NVBankBrowser.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
struct PanelRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<NVBankBrowser> browser;

    explicit PanelRig (int width)
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tidewell-panels-bench-" + juce::Uuid().toString());
        home.getChildFile ("Documents").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<PluginProcessor>();
        browser = std::make_unique<NVBankBrowser> (*processor);
        // Keeps a 3:2 shape: 720 by 480, or 1440 by 960.
        browser->setSize (width, width * 2 / 3);
        browser->setVisible (true);
        // Opened last, when the browser has its final size, so that setting up causes no resize
        // with a panel open.
        browser->openSavePanel (true);
    }

    ~PanelRig()
    {
        // The browser was built on a reference to the processor, so it goes first.
        browser.reset();
        processor.reset();
        home.deleteRecursively();
    }
};

void scrimPicture (benchmark::State& state)
{
    PanelRig rig ((int) state.range (0));
    const int w = rig.browser->getWidth(), h = rig.browser->getHeight();
    bool wider = false;
    for (auto _ : state)
    {
        // Each resize while a panel is open takes the picture again.
        wider = ! wider;
        // JUCE ignores a setSize to the current size, so the width alternates, for example between
        // 721 and 720, to make each iteration a real resize.
        rig.browser->setSize (w + (wider ? 1 : 0), h);
    }
    // The total since the browser was made, so pictures taken before the loop are included.
    state.counters["pictures"] = (double) rig.browser->scrimSnapshots;
}

void scrimPaint (benchmark::State& state)
{
    PanelRig rig ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, rig.browser->getWidth(), rig.browser->getHeight(), true);
    // Pictures taken while setting up are subtracted, so a count of 0 means that the paints reused
    // what was already there.
    const int before = rig.browser->scrimSnapshots;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Called directly, so only the scrim's own drawing is timed and not the rest of the
        // browser.
        rig.browser->saveScrim.paint (g);
    }
    state.counters["pictures taken while painting"] = (double) (rig.browser->scrimSnapshots - before);
}
} // namespace

BENCHMARK (scrimPicture)->Arg (720)->Arg (1440)->Unit (benchmark::kMillisecond);
BENCHMARK (scrimPaint)->Arg (720)->Arg (1440)->Unit (benchmark::kMillisecond);
