// The second engine's dial and readout panel as the 16 ms meter feed repaints them.
#include "editor/K4748FontLookAndFeel.h"
#include "editor/PhosphorTheme.h"
#include "widgets/DriveDial.h"
#include "widgets/QuorWidgetSupport.h"
#include "widgets/ReadoutPanel.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
juce::NormalisableRange<float> range (float end, float skew)
{
    juce::NormalisableRange<float> r (0.0f, end, 0.1f);
    r.skew = skew;
    return r;
}

struct Page
{
    juce::ScopedJuceInitialiser_GUI juce;
    SharedFontLookAndFeel fonts;
    PhosphorTheme theme;
    juce::AudioParameterFloat drive{juce::ParameterID{"nv_k48_drive_s", 1}, "Drive", range (18.0f, 0.465f), 6.0f};
    juce::AudioParameterFloat trim{juce::ParameterID{"nv_k48_trim_s", 1}, "Quor Trim", range (30.0f, 1.0f), 2.0f};
    DriveDial dial{theme, drive};
    ReadoutPanel panel{theme, trim, false, false, false};

    Page()
    {
        theme.setType (PhosphorThemeType::gold);
        dial.xOffset = 72.0f;
        dial.setBounds (0, 0, 300, 300);
        panel.setBounds (0, 0, 185, 370);
        dial.setClipDepth (2.5f);
        ReadoutPanel::Values v;
        v.pkIn = -3.0f;
        v.clipDepth = 2.5f;
        v.clipPercent = 0.8f;
        v.tp = -0.5f;
        v.tpMax = -0.3f;
        v.lufsI = -9.4f;
        v.lra = 4.6f;
        v.match = 1.8f;
        v.matchValid = v.valuesValid = true;
        panel.setValues (v);
    }
};

void paintInto (juce::Component& c, juce::Image& image, float scale, juce::Rectangle<int> clip = {})
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    c.paint (g);
}

juce::Image target (juce::Component& c, float scale)
{
    return {juce::Image::ARGB,
            juce::roundToInt ((float) c.getWidth() * scale),
            juce::roundToInt ((float) c.getHeight() * scale),
            true,
            juce::SoftwareImageType()};
}

void dialPaintCached (benchmark::State& state)
{
    Page page;
    const auto scale = (float) state.range (0);
    auto image = target (page.dial, scale);
    page.dial.setPeakLevel (-6.0f);
    paintInto (page.dial, image, scale);
    for (auto _ : state)
        paintInto (page.dial, image, scale);
}
BENCHMARK (dialPaintCached)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// No signal: no level arc and no clip ring, the rest of the dial alone.
void dialPaintSilent (benchmark::State& state)
{
    Page page;
    const auto scale = (float) state.range (0);
    auto image = target (page.dial, scale);
    page.dial.setClipDepth (0.0f);
    paintInto (page.dial, image, scale);
    for (auto _ : state)
        paintInto (page.dial, image, scale);
}
BENCHMARK (dialPaintSilent)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// Every paint follows a peak change, so the level arc's glow is rendered again each time.
void dialPaintAfterPeakChange (benchmark::State& state)
{
    Page page;
    const auto scale = (float) state.range (0);
    auto image = target (page.dial, scale);
    int i = 0;
    for (auto _ : state)
    {
        page.dial.setPeakLevel ((++i & 1) ? -6.0f : -5.5f);
        paintInto (page.dial, image, scale);
    }
}
BENCHMARK (dialPaintAfterPeakChange)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// A jump over most of the arc: too much changes for a part, so the glow is rendered whole.
void dialPaintAfterPeakJump (benchmark::State& state)
{
    Page page;
    const auto scale = (float) state.range (0);
    auto image = target (page.dial, scale);
    int i = 0;
    for (auto _ : state)
    {
        page.dial.setPeakLevel ((++i & 1) ? -27.0f : -1.0f);
        paintInto (page.dial, image, scale);
    }
}
BENCHMARK (dialPaintAfterPeakJump)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The dial as the editor draws it at its design width: the second engine's page is scaled by
// 643 / 518, so every glow lands between device pixels.
void dialPaintOnPage (benchmark::State& state)
{
    Page page;
    constexpr auto scale = 1.2413127f;
    auto image = target (page.dial, scale);
    const auto peakMoves = state.range (0) != 0;
    page.dial.setPeakLevel (-6.0f);
    paintInto (page.dial, image, scale);
    int i = 0;
    for (auto _ : state)
    {
        if (peakMoves)
            page.dial.setPeakLevel ((++i & 1) ? -6.0f : -5.5f);
        paintInto (page.dial, image, scale);
    }
}
BENCHMARK (dialPaintOnPage)->ArgName ("peakMoves")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void readoutPaintFull (benchmark::State& state)
{
    Page page;
    const auto scale = (float) state.range (0);
    auto image = target (page.panel, scale);
    paintInto (page.panel, image, scale);
    for (auto _ : state)
        paintInto (page.panel, image, scale);
}
BENCHMARK (readoutPaintFull)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void readoutPaintOneRow (benchmark::State& state)
{
    Page page;
    const auto scale = (float) state.range (0);
    auto image = target (page.panel, scale);
    const auto row = page.panel.rowRectangle (229.0f, 18.0f, true);
    paintInto (page.panel, image, scale);
    for (auto _ : state)
        paintInto (page.panel, image, scale, row);
}
BENCHMARK (readoutPaintOneRow)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void readoutSetValuesUnchanged (benchmark::State& state)
{
    Page page;
    const auto values = page.panel.getValues();
    for (auto _ : state)
        page.panel.setValues (values);
}
BENCHMARK (readoutSetValuesUnchanged)->Unit (benchmark::kNanosecond);
} // namespace

namespace
{
// What the cached dial paint spends on its largest glow: drawing the level arc's layer (334 x 334,
// held at half size by the glow cache) with nothing rendered again.
void dialLevelGlowBlit (benchmark::State& state)
{
    Page page;
    auto image = target (page.dial, 1.0f);
    page.dial.setPeakLevel (-6.0f);
    paintInto (page.dial, image, 1.0f);
    const auto* layer = page.dial.glowLayers()[0];
    juce::Graphics g (image);
    for (auto _ : state)
        drawGlowImage (g, *layer, layer->area);
    state.counters["renderScale"] = layer->renderScale;
}
BENCHMARK (dialLevelGlowBlit)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
// The two blurs of a level-arc glow render: its half-size image (167 x 167) at the wide and the
// narrow radius of the strongest glow, halved.
void dialLevelGlowBlur (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Image source (juce::Image::ARGB, 167, 167, true, juce::SoftwareImageType());
    {
        juce::Graphics g (source);
        g.setColour (juce::Colours::gold);
        g.strokePath (quorwidgets::arc ({83.5f, 83.5f}, 61.0f, -150.0f, 100.0f), juce::PathStrokeType (7.5f));
    }
    const auto sigma = (float) state.range (0) / 100.0f;
    for (auto _ : state)
    {
        auto image = source.createCopy();
        boxBlurGlow (image, sigma);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (dialLevelGlowBlur)->Arg (600)->Arg (225)->Unit (benchmark::kMicrosecond);

// The display copy of that glow: 167 x 167 resampled to 334 x 334 once per render.
void dialLevelGlowResample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Image source (juce::Image::ARGB, 167, 167, true, juce::SoftwareImageType());
    source.clear ({20, 20, 120, 120}, juce::Colours::gold.withAlpha (0.5f));
    juce::Image target (juce::Image::ARGB, 334, 334, false, juce::SoftwareImageType());
    for (auto _ : state)
        resampleGlowImage (source, target, juce::AffineTransform::scale (2.0f));
}
BENCHMARK (dialLevelGlowResample)->Unit (benchmark::kMicrosecond);
} // namespace
