/*
 * Measures what drawing the plugin editor costs without a window, by painting it into an image in
 * memory. EditorRig feeds made-up meter values and repaints either everything or three meter
 * areas. LiveRig plays noise through a real processor and hangs a RepaintRecorder on the editor,
 * so that timer callbacks mark areas and a frame paints just those. The benchmarks call these
 * callbacks themselves, in the order audio, callbacks, painting. Two of them split the cost, one
 * by child component and one by timer.
 */
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>

namespace
{
/** Stands in for the window's peer: records what the editor's children ask to repaint. */
struct RepaintRecorder : juce::CachedComponentImage
{
    // Areas asked for since the last frame, in the editor's coordinates. The list splits
    // overlapping rectangles, so a pixel asked for twice is held once.
    juce::RectangleList<int> dirty;
    bool whole = false;

    // Can stay empty because the rig calls paintEntireComponent on the editor, which does not go
    // through the cached image.
    void paint (juce::Graphics&) override {}
    // Returning false ends the repaint here; JUCE would pass it on towards the parent or window
    // only on true. The same holds for invalidate.
    bool invalidateAll() override
    {
        whole = true;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area);
        return false;
    }
    void releaseResources() override {}
};

/** A processor over a throw-away home, its editor fed live-looking meter values. */
struct EditorRig
{
    // Declared first, so JUCE outlives the editor and processor below.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    juce::Image image;
    int tick = 0;

    explicit EditorRig (int width)
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tidewell-bench-home-" + juce::Uuid().toString());
        home.getChildFile ("Documents").createDirectory();
        // These have to be in place before the processor is made, as it may look up its folders
        // while being built.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<PluginProcessor>();
        editor = std::make_unique<PluginEditor> (*processor);
        // Keeps the proportions of 1442 by 643, so a width of 2884 gives a height of 1286.
        editor->setSize (width, juce::roundToInt (width * 643.0 / 1442.0));
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        feed();
    }

    ~EditorRig()
    {
        // The editor was built on a reference to the processor, so it goes first; the home is
        // deleted once neither is left to use it.
        editor.reset();
        processor.reset();
        home.deleteRecursively();
    }

    /** One 16 ms step of values, alternating so that every tick changes what is drawn. */
    void feed()
    {
        // Even ticks give 0 and odd ticks 0.7, so the input level, for instance, goes from -6.0 to
        // -6.7 and back. With constant values a widget could find nothing to redraw.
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

    /** The old measure of a tick: the meter displays of both halves painted whole. */
    void paintTick()
    {
        feed();
        // Each widget's bounds are converted to the editor's space, since the clip below applies
        // to a paint that starts at the editor.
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
    EditorRig rig ((int) state.range (0));
    rig.paintAll(); // glow caches filled, as after the first frame
    for (auto _ : state)
    {
        rig.feed();
        rig.paintAll();
        // Makes the pixels written to the image count as used, so the drawing cannot be optimised
        // away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EditorFullRepaint)->Arg (1442)->Arg (2884)->Unit (benchmark::kMillisecond);

void BM_EditorMeterTick (benchmark::State& state)
{
    EditorRig rig (1442);
    // The first paint is left outside the timing, as it may fill caches that later ticks reuse.
    rig.paintAll();
    for (auto _ : state)
    {
        rig.paintTick();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EditorMeterTick)->Unit (benchmark::kMillisecond);

//==============================================================================
/** A prepared processor playing loud noise in real time, its editor visible with a repaint recorder. */
struct LiveRig
{
    static constexpr double rate = 48000.0;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    // Not owned here: the editor takes it over in setCachedComponentImage and deletes it, so it
    // must not be used once the editor is reset.
    RepaintRecorder* recorder = nullptr;
    juce::Image image;
    juce::AudioBuffer<float> audio;
    // A fixed seed, so that each run plays the same noise.
    juce::Random random{11};

    explicit LiveRig (int width)
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tidewell-bench-home-" + juce::Uuid().toString());
        home.getChildFile ("Documents").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::stereo());
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        processor->setBusesLayout (buses);
        // 768 samples are 16 ms at 48 kHz, so play (0.016) comes to exactly one block per meter
        // tick.
        processor->setRateAndBufferSizeDetails (rate, 768);
        processor->prepareToPlay (rate, 768);
        if (auto* gain = processor->getParameterState().getParameter ("nv_k47_gain_s"))
            gain->setValueNotifyingHost (gain->convertTo0to1 (9.0f)); // the stabiliser works
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (width, juce::roundToInt (width * 643.0 / 1442.0));
        // JUCE drops the repaint requests of a component that is not visible, so without this the
        // recorder would stay empty.
        editor->setVisible (true);
        recorder = new RepaintRecorder();
        editor->setCachedComponentImage (recorder);
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        audio.setSize (2, 768);
        // A second of sound gives the meters real levels, and the full paint after it clears the
        // recorder. The first measured frame then holds only what its own tick asked for.
        play (1.0);
        paintDirty (true);
    }

    ~LiveRig()
    {
        editor.reset();
        processor.reset();
        home.deleteRecursively();
    }

    /** Loud noise with a slow swell, so the meters keep moving. */
    void play (double seconds)
    {
        juce::MidiBuffer midi;
        // Whole blocks only, the remainder is dropped: one second is 62.5 blocks and plays 62.
        for (int n = (int) (seconds * rate / audio.getNumSamples()); --n >= 0;)
        {
            // A new level between 0.5 and 0.9 for each block, so samples stay within plus or minus
            // 0.9.
            const float level = 0.5f + 0.4f * random.nextFloat();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
            processor->processBlock (audio, midi);
        }
    }

    /** What a frame paints: the areas asked for since the last one (all of it when asked whole). */
    void paintDirty (bool all = false)
    {
        // Nothing was asked for, so this frame costs next to nothing, as it would in a window.
        if (! all && ! recorder->whole && recorder->dirty.isEmpty())
            return;
        juce::Graphics g (image);
        // A request for the whole editor leaves the clip open; otherwise painting is held to the
        // recorded areas.
        if (! all && ! recorder->whole)
            g.reduceClipRegion (recorder->dirty);
        editor->paintEntireComponent (g, false);
        recorder->dirty.clear();
        recorder->whole = false;
    }

    /** The same frame painted once per child of the editor that holds the asked areas, each timed. */
    void paintDirtyByOwner (std::map<std::string, double>& seconds)
    {
        std::map<juce::Component*, juce::RectangleList<int>> owned;
        for (const auto& r : recorder->dirty)
        {
            // The editor itself owns areas that lie in none of its visible children.
            juce::Component* owner = editor.get();
            // The centre decides, so an area that spans two widgets counts for the one under its
            // middle. There is no early exit: children are listed back to front, so the last match
            // is the one on top.
            for (auto* child : editor->getChildren())
                if (child->isVisible() && editor->getLocalArea (child, child->getLocalBounds()).contains (r.getCentre()))
                    owner = child;
            owned[owner].add (r);
        }
        for (const auto& [owner, areas] : owned)
        {
            const auto start = std::chrono::steady_clock::now();
            juce::Graphics g (image);
            g.reduceClipRegion (areas);
            // Painting starts at the editor, so an owner's time includes the background and
            // whatever else lies within its areas.
            editor->paintEntireComponent (g, false);
            // Unnamed components fall back to their type. GCC and Clang put the length before a
            // plain class name, so "12ReadoutPanel" becomes "ReadoutPanel".
            const auto name = owner == editor.get() ? juce::String ("editor")
                              : owner->getName().isNotEmpty()
                                  ? owner->getName()
                                  : juce::String (typeid (*owner).name()).trimCharactersAtStart ("0123456789");
            // Adds up over calls, so one map can collect many ticks; unnamed children of the same
            // type share an entry.
            seconds[name.toStdString()] += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }
        recorder->dirty.clear();
        recorder->whole = false;
    }
};

/** One 16 ms meter tick as the editor runs it: the second page's feed every tick, the first page's
    meters at their own cadence (input meter and strip every second tick, the loudness panel every
    third), then the painting of only what they asked to repaint. */
void BM_EditorMeterTickFed (benchmark::State& state)
{
    LiveRig rig (1442);
    auto& region = rig.editor->getMeteringRegion();
    double dirtyPixels = 0.0;
    int tick = 0;
    for (auto _ : state)
    {
        // The audio is needed to move the meters but is not part of the editor's cost, so the
        // clock is stopped for it.
        state.PauseTiming();
        rig.play (0.016);
        state.ResumeTiming();
        ++tick;
        rig.editor->timerCallback (5);
        // The load repeats every six ticks: the input meter and strip run on 2, 4 and 6, the
        // loudness panel on 3 and 6. A single tick is therefore not typical, and the average is
        // what counts.
        if (tick % 2 == 0)
        {
            region.inputMeter.timerCallback();
            region.grStrip.timerCallback();
        }
        if (tick % 3 == 0)
            region.loudnessPanel.timerCallback();
        // Counted before paintDirty, which empties the list.
        for (const auto& r : rig.recorder->dirty)
            dirtyPixels += r.getWidth() * (double) r.getHeight();
        rig.paintDirty();
        benchmark::ClobberMemory();
    }
    // Divided by the number of iterations, so it reads as pixels per tick.
    state.counters["dirty_px"] = benchmark::Counter (dirtyPixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_EditorMeterTickFed)->Unit (benchmark::kMillisecond);

/** Where the painting of the fed ticks goes: each child's share of the paint time over 300 ticks. */
void BM_EditorTickPaintByWidget (benchmark::State& state)
{
    LiveRig rig (1442);
    auto& region = rig.editor->getMeteringRegion();
    for (auto _ : state)
    {
        std::map<std::string, double> seconds;
        // 300 ticks of 16 ms cover 4.8 seconds of audio.
        for (int tick = 1; tick <= 300; ++tick)
        {
            state.PauseTiming();
            rig.play (0.016);
            state.ResumeTiming();
            rig.editor->timerCallback (5);
            if (tick % 2 == 0)
            {
                region.inputMeter.timerCallback();
                region.grStrip.timerCallback();
            }
            if (tick % 3 == 0)
                region.loudnessPanel.timerCallback();
            rig.paintDirtyByOwner (seconds);
        }
        double total = 0.0;
        for (const auto& [name, t] : seconds)
            total += t;
        // Shares are percentages of the summed paint time, not of the whole tick, since the
        // callbacks are not in the total. If nothing was painted they are 0 instead of a division
        // by zero.
        for (const auto& [name, t] : seconds)
            state.counters[name] = total > 0.0 ? t / total * 100.0 : 0.0;
    }
}
BENCHMARK (BM_EditorTickPaintByWidget)->Iterations (1)->Unit (benchmark::kMillisecond);

/** Ten seconds of the editor's message thread with loud audio playing: every timer of the editor
    and its widgets at its own period, and a frame painted every 16 ms from what they asked to
    repaint. The audio is processed between the callbacks and not counted. */
void BM_EditorMessageThreadTenSeconds (benchmark::State& state)
{
    LiveRig rig ((int) state.range (0));
    auto& region = rig.editor->getMeteringRegion();
    // One timer or the painting: how often it runs, what it calls and the time it has used. The
    // calls refer to the rig by reference, so the list must not outlive it.
    struct Consumer
    {
        const char* name;
        int periodMs;
        std::function<void()> run;
        double seconds = 0.0;
    };
    // The order matters, since callbacks due at the same millisecond run from top to bottom.
    // Painting is last, so at ms 16 it already draws what timer5 has just asked for.
    std::vector<Consumer> consumers = {
        {"timer0", 100, [&] { rig.editor->timerCallback (0); }},
        {"timer2", 50, [&] { rig.editor->timerCallback (2); }},
        {"timer3", 100, [&] { rig.editor->timerCallback (3); }},
        {"timer4", 500, [&] { rig.editor->timerCallback (4); }},
        {"timer5", 16, [&] { rig.editor->timerCallback (5); }},
        {"loudness_panel", LoudnessPanel::tickMs, [&] { region.loudnessPanel.timerCallback(); }},
        {"input_meter", InputMeter::tickMs, [&] { region.inputMeter.timerCallback(); }},
        {"gr_strip", GRStrip::tickMs, [&] { region.grStrip.timerCallback(); }},
        {"paint", 16, [&] { rig.paintDirty(); }},
    };

    // Simulated time: the loop steps through it as fast as the work allows and does not wait for
    // real milliseconds.
    constexpr int simulatedMs = 10000;
    for (auto _ : state)
    {
        for (auto& c : consumers)
            c.seconds = 0.0;
        double total = 0.0;
        for (int ms = 1; ms <= simulatedMs; ++ms)
        {
            state.PauseTiming();
            // One block every 16 steps makes 625 blocks, which is exactly the ten seconds
            // simulated.
            if (ms % 16 == 0)
                rig.play (0.016);
            state.ResumeTiming();
            for (auto& c : consumers)
            {
                // Runs on multiples of the period: over the ten seconds that is 100 times for 100
                // ms and 625 times for 16 ms.
                if (ms % c.periodMs != 0)
                    continue;
                // Each call is timed by its own clock, so the cost of pausing and resuming 10,000
                // times stays out of the shares and the core load.
                const auto start = std::chrono::steady_clock::now();
                c.run();
                const double spent = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                c.seconds += spent;
                total += spent;
            }
        }
        // Time spent against time simulated: 0.35 seconds of work in 10 seconds reads as 3.5
        // percent of one core.
        state.counters["core_percent"] = total / (simulatedMs / 1000.0) * 100.0;
        // Compares the accumulated times; the list is never empty, so the result can be
        // dereferenced.
        const auto biggest =
            std::max_element (consumers.begin(), consumers.end(), [] (auto& a, auto& b) { return a.seconds < b.seconds; });
        for (const auto& c : consumers)
            state.counters[std::string ("share_") + c.name] = total > 0.0 ? c.seconds / total * 100.0 : 0.0;
        state.SetLabel (std::string ("biggest: ") + biggest->name);
    }
}
// One iteration is enough, as it already covers ten seconds, and a further one would overwrite the
// counters.
BENCHMARK (BM_EditorMessageThreadTenSeconds)->Arg (1442)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
