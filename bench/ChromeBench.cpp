#include "editor/HelpTextLayout.h"
#include "editor/HelpTexts.h"
#include "editor/PhosphorTheme.h"
#include "editor/TooltipStrip.h"

#include <benchmark/benchmark.h>

namespace
{
// One fade tick as the editor sees it: the level step, then the strip painted at its new level.
void tooltipFadeTickWithPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PhosphorTheme theme;
    TooltipStrip strip (theme);
    strip.setBounds (0, 0, 760, 22);
    juce::Image image (juce::Image::ARGB, 760, 22, true);

    const juce::String texts[] = {helptexts::boreaMatch, helptexts::knobGain};
    int next = 0;
    strip.setText (texts[0]);

    for (auto _ : state)
    {
        if (! strip.isTimerRunning (0))
            strip.setText (texts[++next & 1]);
        strip.timerCallback (0);

        juce::Graphics g (image);
        strip.paintEntireComponent (g, false);
    }
    strip.stopTimer (0);
}
BENCHMARK (tooltipFadeTickWithPaint)->Unit (benchmark::kMicrosecond);

// What a theme change or a resize costs the editor: fitting one height to all help texts.
void fitHelpFontHeightOverAllTexts (benchmark::State& state)
{
    PhosphorTheme theme;
    theme.setType (state.range (0) == 0 ? PhosphorThemeType::amber : PhosphorThemeType::green);
    const auto texts = collectHelpTexts();
    const juce::Font face (theme.typeface());
    const juce::Rectangle<float> area (8.0f, 1.0f, 752.0f, 21.0f);

    for (auto _ : state)
        benchmark::DoNotOptimize (fitHelpFontHeight (area, texts, face));

    state.SetLabel (state.range (0) == 0 ? "amber" : "green");
    state.counters["texts"] = (double)texts.size();
}
BENCHMARK (fitHelpFontHeightOverAllTexts)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
