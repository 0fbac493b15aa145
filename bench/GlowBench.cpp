/*
 * Times glow text drawing and glyph width measuring, with the cached result reused or, for the
 * glow, made anew. Readout owns the image, the graphics context and the one glow layer that
 * successive draws share, so what a draw costs depends on the colour of the draw before it.
 */
#include "editor/GlowLayer.h"
#include "editor/PhosphorTheme.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// A value readout as the editor paints it: a centred, tracked, glowing text.
struct Readout
{
    // Declared first so that JUCE is up before the theme and image are built and goes down after
    // them. g refers to target, so target must also stay ahead of it.
    juce::ScopedJuceInitialiser_GUI juce;
    PhosphorTheme theme;
    juce::Image target{juce::Image::ARGB, 240, 60, true, juce::SoftwareImageType()};
    juce::Graphics g{target};
    GlowLayer layer;
    const juce::String text{"-14.2 LUFS"};

    Readout() { g.setFont (theme.font (14.0f)); }

    void draw (juce::Colour colour)
    {
        drawGlowText (g, layer, text, 120.0f, 38.0f, 1.5f, colour, juce::Justification::horizontallyCentred);
    }
};

void glowTextCacheHit (benchmark::State& state)
{
    Readout r;
    const auto colour = r.theme.colour (0.7f);
    // This untimed draw fills the layer, leaving only hits in the loop.
    r.draw (colour);
    for (auto _ : state)
        r.draw (colour);
}
BENCHMARK (glowTextCacheHit)->Unit (benchmark::kMicrosecond);

// Every call changes the colour, so every call renders and blurs a new glow.
void glowTextCacheMiss (benchmark::State& state)
{
    Readout r;
    const juce::Colour colours[] = {r.theme.colour (0.7f), r.theme.colour (0.85f)};
    int i = 0;
    // The index alternates 1, 0, 1, 0, so no draw repeats the colour before it.
    for (auto _ : state)
        r.draw (colours[++i & 1]);
}
BENCHMARK (glowTextCacheMiss)->Unit (benchmark::kMicrosecond);

void glyphWidthCacheHit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PhosphorTheme theme;
    const auto font = theme.font (14.0f);
    const auto character = singleCharacterText ('7');
    // Measured once beforehand to keep the first, uncached measurement out of the timing.
    measureGlyphWidth (font, character);
    for (auto _ : state)
        benchmark::DoNotOptimize (measureGlyphWidth (font, character));
}
BENCHMARK (glyphWidthCacheHit);
} // namespace
