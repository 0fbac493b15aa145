/*
 * Registers the band as a theme listener for its lifetime, fans one help hook out to its children
 * and derives their bounds from the size alone on every resize.
 */
#include "MeteringRegion.h"

MeteringRegion::MeteringRegion (PhosphorTheme& t) : theme (t), inputMeter (t), grStrip (t), loudnessPanel (t)
{
    theme.addListener (this);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (grStrip);
    addAndMakeVisible (loudnessPanel);
}

MeteringRegion::~MeteringRegion()
{
    theme.removeListener (this);
}

void MeteringRegion::setHoverHelp (const std::function<void (const juce::String&)>& hook)
{
    inputMeter.onHoverHelp = hook;
    grStrip.onHoverHelp = hook;
    loudnessPanel.onHoverHelp = hook;
}

// Space is handed out by priority: meter up to 80, panel up to 200, then the strip takes what is
// left. Width 600 gives a meter of 80, a strip of 304 at x 88 and a panel of 200 at x 400; width
// 100 leaves the panel 12 and the strip 0.
MeteringRegion::Layout MeteringRegion::layoutFor (int width, int height) noexcept
{
    width = juce::jmax (0, width);
    const auto meterWidth = juce::jmin (width, 80);
    const auto gap1 = juce::jmin (width - meterWidth, 8);
    const auto rest = width - meterWidth - gap1;
    const auto panelWidth = juce::jmin (rest, 200);
    const auto gap2 = juce::jmin (rest - panelWidth, 8);
    return {{0, 0, meterWidth, height},
            {meterWidth + gap1, 0, rest - panelWidth - gap2, height},
            {width - panelWidth, 0, panelWidth, height}};
}

void MeteringRegion::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    inputMeter.setBounds (layout.meter);
    grStrip.setBounds (layout.strip);
    loudnessPanel.setBounds (layout.panel);
}

void MeteringRegion::paint (juce::Graphics& g)
{
    g.fillAll (theme.backgroundColour());
}
