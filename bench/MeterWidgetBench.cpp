/*
 * Times painting and idle timer ticks of the loudness panel and the gain reduction strip. The rigs
 * stop the widgets' own timers and call timerCallback by hand, so the content is fixed before
 * timing and no stray tick alters it. Paint cases go through paintAtScale; tick cases first let
 * the widget settle.
 */
#include "editor/PhosphorTheme.h"
#include "widgets/GRStrip.h"
#include "widgets/LoudnessPanel.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
/** The panel with every row and the group rows shown, fed as the editor feeds it. */
struct FullPanel
{
    juce::ScopedJuceInitialiser_GUI juce;
    PhosphorTheme theme;
    LoudnessPanel panel{theme};

    FullPanel()
    {
        // Stopped so that ticks happen only where the benchmark calls them.
        panel.stopTimer();
        panel.setSize (200, 442);
        panel.onUpdate = [] (LoudnessPanel& p)
        {
            p.setChannelFormat ("STEREO+LFE", true, true);
            p.setReferenceRows (true, true);
            p.groupShown = true;
            p.groupLufsI = -14.0f;
            p.groupTpMax = -0.5f;
            p.groupLra = 6.0f;
            p.tpOut = -0.8f;
            p.setLufsI (-13.8f);
            p.setLufsS (-12.9f);
            p.setLufsM (-11.6f);
            p.setLra (5.4f);
            p.setPeakOut (-1.2f);
            p.setTpMax (-0.6f);
            p.setPlr (13.2f);
            p.setLfePeak (-8.0f);
            p.setTrimPeak (-0.8f);
            p.setGrSlow (-2.4f);
            p.setGrFast (-3.9f);
            p.setGrMax (-6.2f);
            p.setCorrelation (0.6f);
            p.setMatch (-2.3f, false);
            p.setMatchButtonVisible (true);
            p.setTpMaxClear (false);
        };
        // One tick runs the hook, so the values are in the panel before the first paint.
        panel.timerCallback();
    }
};

// A strip with a full history of moving values and a click for every marker it can hold, which
// gives paint plenty to draw.
struct FullStrip
{
    juce::ScopedJuceInitialiser_GUI juce;
    PhosphorTheme theme;
    GRStrip strip{theme};

    FullStrip()
    {
        strip.stopTimer();
        strip.setSize (464, 442);
        strip.setMaxRange (-6);
        auto tick = 0;
        // tick is captured by reference and dies with the constructor, so this lambda must be
        // replaced before the constructor returns.
        strip.getSample = [&tick]
        {
            // The first value swings between -4 and -1. The second lies 0.3 below it, or 2 below
            // on every fifth tick: tick 0 gives -2.5 and -4.5.
            const auto s = -2.5f - 1.5f * std::sin ((float)tick * 0.05f);
            return GRStrip::GRSample{s, s - (tick++ % 5 == 0 ? 2.0f : 0.3f)};
        };
        for (auto i = 0; i < GRStrip::historySize; ++i)
            strip.timerCallback();
        for (auto i = 0; i < GRStrip::maxMarkers; ++i)
        {
            const auto now = juce::Time::getCurrentTime();
            // Clicks are 14 apart across and cycle through three heights, so no two share a spot.
            // For i = 4 the point is (256, 110).
            const juce::Point<float> at (200.0f + 14.0f * (float)i, 100.0f + (float)(i % 3) * 10.0f);
            strip.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                               at,
                                               juce::ModifierKeys::leftButtonModifier,
                                               1.0f,
                                               0.0f,
                                               0.0f,
                                               0.0f,
                                               0.0f,
                                               &strip,
                                               &strip,
                                               now,
                                               at,
                                               now,
                                               1,
                                               false));
        }
        // Captures nothing, so it stays valid for the strip's lifetime. Its constant values are
        // what lets the history become flat later.
        strip.getSample = [] { return GRStrip::GRSample{-2.0f, -2.5f}; };
    }
};

// The image is sized in device pixels and the transform maps widget coordinates onto it: a 200 x
// 442 panel at scale 2 fills 400 x 884. Calling paint directly leaves out child components, and
// the image is not cleared between iterations.
template <typename Widget> void paintAtScale (benchmark::State& state, Widget& widget)
{
    const auto scale = (float)state.range (0);
    juce::Image image (juce::Image::ARGB,
                       juce::roundToInt ((float)widget.getWidth() * scale),
                       juce::roundToInt ((float)widget.getHeight() * scale),
                       true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    for (auto _ : state)
    {
        widget.paint (g);
        // Makes the compiler treat the pixels as observed, so the drawing is not dropped as
        // unused.
        benchmark::ClobberMemory();
    }
}

void loudnessPanelPaint (benchmark::State& state)
{
    FullPanel rig;
    paintAtScale (state, rig.panel);
}
BENCHMARK (loudnessPanelPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void grStripPaint (benchmark::State& state)
{
    FullStrip rig;
    paintAtScale (state, rig.strip);
}
BENCHMARK (grStripPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// One steady tick: the update hook and the snapshot comparison, nothing to repaint.
void loudnessPanelSteadyTick (benchmark::State& state)
{
    FullPanel rig;
    rig.panel.setTpMaxClear (true);
    // Sets the same -13.8 that FullPanel already gave, so later ticks find no difference.
    rig.panel.onUpdate = [] (LoudnessPanel& p) { p.setLufsI (-13.8f); };
    // Takes up the changes made just above, outside the timing.
    rig.panel.timerCallback();
    for (auto _ : state)
        rig.panel.timerCallback();
}
BENCHMARK (loudnessPanelSteadyTick);

// After FullStrip is built, every pull returns -2.0 and -2.5, so enough ticks replace the whole
// varied history with equal values.
void grStripSteadyTick (benchmark::State& state)
{
    FullStrip rig;
    // Markers gone and the history flat: the pull and the comparison only.
    for (auto i = 0; i < 2 * GRStrip::historySize; ++i)
        rig.strip.timerCallback();
    for (auto _ : state)
        rig.strip.timerCallback();
}
BENCHMARK (grStripSteadyTick);
} // namespace
