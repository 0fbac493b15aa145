/*
 * Draws a tempo-based suggestion over the ordinary knob. setMarkerSource stores the tempo,
 * markerPercent turns it into a setting, and paint maps that to angles around the slider with
 * angleFor.
 */
#include "ForesightKnob.h"

#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"

#include <cmath>

ForesightKnob::ForesightKnob (PhosphorTheme& t,
                              juce::AudioProcessorValueTreeState& tree,
                              const juce::String& knobName,
                              const juce::String& knobSuffix)
    : PhosphorKnob (t, tree, ids::foresight, knobName, knobSuffix, helptexts::knobForesight, {})
{
}

void ForesightKnob::setMarkerSource (double bpm, bool valid)
{
    // Two invalid sources count as equal whatever their bpm, since neither shows a marker.
    const auto unchanged = (! valid && ! markerValid) || (valid && markerValid && bpm == markerValue);
    if (unchanged)
        return;

    markerValue = bpm;
    markerValid = valid;
    repaint();
}

double ForesightKnob::markerPercent (double bpm) noexcept
{
    // Written as a negated comparison so that a NaN is rejected along with zero and negative
    // tempos.
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        return -1.0;
    // 88.8 bpm gives 65 and 120 bpm gives 48.1; tempos below about 57.7 bpm stay at 100.
    return juce::jlimit (0.0, 100.0, 88.8 / bpm * 65.0);
}

float ForesightKnob::angleFor (double percent) noexcept
{
    return rotaryStart + (float)juce::jlimit (0.0, 1.0, percent / 100.0) * (rotaryEnd - rotaryStart);
}

void ForesightKnob::paint (juce::Graphics& g)
{
    PhosphorKnob::paint (g);

    const auto p = markerValid ? markerPercent (markerValue) : -1.0;
    if (p < 0.0)
        return;

    const auto area = slider.getBounds().toFloat();
    const auto centre = area.getCentre();
    // The inset of 10 leaves room for the tick, which reaches r + 7 and so ends 3 short of the
    // slider's nearer edge.
    const auto r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f - 10.0f;
    if (r <= 0.0f)
        return;

    juce::Path arc;
    arc.addCentredArc (centre.x,
                       centre.y,
                       r,
                       r,
                       0.0f,
                       angleFor (juce::jlimit (0.0, 100.0, p - 10.0)),
                       angleFor (juce::jlimit (0.0, 100.0, p + 10.0)),
                       true);
    g.setColour (theme.colour (0.3f));
    g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto angle = angleFor (p);
    // Angles run clockwise from 12 o'clock and y grows downwards, hence sine for x and a
    // subtracted cosine for y.
    const auto at = [&] (float radius)
    { return juce::Point<float> (centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius); };
    g.setColour (theme.colour (0.7f));
    g.drawLine ({at (r), at (r + 7.0f)}, 2.0f);
}
