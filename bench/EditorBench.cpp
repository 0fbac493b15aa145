#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
/** A processor over a throw-away home, its editor fed live-looking meter values. */
struct EditorRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    juce::Image image;
    int tick = 0;

    explicit EditorRig (int width)
    {
        home =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tidewell-bench-home-" + juce::Uuid().toString());
        home.getChildFile ("Documents").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<PluginProcessor>();
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (width, juce::roundToInt (width * 643.0 / 1442.0));
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        feed();
    }

    ~EditorRig()
    {
        editor.reset();
        processor.reset();
        home.deleteRecursively();
    }

    /** One 16 ms step of values, alternating so that every tick changes what is drawn. */
    void feed()
    {
        const float wobble = (tick++ % 2 == 0) ? 0.0f : 0.7f;
        auto& region = editor->getMeteringRegion();
        region.inputMeter.setLevels (-6.0f - wobble, -7.5f + wobble);
        region.inputMeter.setHolds (-1.0f, -1.2f);
        auto& panel = region.loudnessPanel;
        panel.setLufsI (-13.8f - wobble);
        panel.setLufsS (-12.9f + wobble);
        panel.setLufsM (-11.6f - wobble);
        panel.setPeakOut (-1.2f + wobble);
        panel.setGrSlow (-2.4f - wobble);
        panel.setGrFast (-3.9f + wobble);
        editor->getDriveDial().setPeakLevel (-3.0f - wobble);
        editor->getDriveDial().setClipDepth (1.5f + wobble);
        ReadoutPanel::Values v;
        v.valuesValid = true;
        v.pkIn = -2.0f - wobble;
        v.tp = -0.9f + wobble;
        v.lufsI = -9.5f - wobble;
        v.clipDepth = 1.2f + wobble;
        editor->getReadoutPanel().setValues (v);
    }

    void paintAll()
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    /** What one meter tick repaints: the meter displays of both halves. */
    void paintTick()
    {
        feed();
        juce::RectangleList<int> dirty;
        for (juce::Component* c : {static_cast<juce::Component*> (&editor->getMeteringRegion()),
                                   static_cast<juce::Component*> (&editor->getDriveDial()),
                                   static_cast<juce::Component*> (&editor->getReadoutPanel())})
            dirty.add (editor->getLocalArea (c, c->getLocalBounds()));
        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        editor->paintEntireComponent (g, false);
    }
};

void BM_EditorFullRepaint (benchmark::State& state)
{
    EditorRig rig ((int)state.range (0));
    rig.paintAll(); // glow caches filled, as after the first frame
    for (auto _ : state)
    {
        rig.feed();
        rig.paintAll();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EditorFullRepaint)->Arg (1442)->Arg (2884)->Unit (benchmark::kMillisecond);

void BM_EditorMeterTick (benchmark::State& state)
{
    EditorRig rig (1442);
    rig.paintAll();
    for (auto _ : state)
    {
        rig.paintTick();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EditorMeterTick)->Unit (benchmark::kMillisecond);
} // namespace
