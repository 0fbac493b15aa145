/*
 * Builds six knobs and treats them alike through one array of pointers, whose order sets the
 * columns and the tab order. Layout also sets each slider's drag distance from its column's width.
 */
#include "ControlsRow.h"

#include "KnobIcons.h"
#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"

ControlsRow::ControlsRow (PhosphorTheme& t, juce::AudioProcessorValueTreeState& tree)
    : theme (t), gain (t, tree, "GAIN", " dB"),
      composure (t, tree, ids::composure, "COMPOSURE", {}, helptexts::knobComposure, drawComposureIcon),
      grip (t, tree, ids::grip, "GRIP", {}, helptexts::knobGrip, drawGripIcon),
      energy (t, tree, ids::energy, "ENERGY", {}, helptexts::knobEnergy, {}), foresight (t, tree, "FORESIGHT", {}),
      ceiling (t, tree, ids::ceiling, "CEILING", " dB", helptexts::knobCeiling, {}),
      knobs{&gain, &composure, &grip, &energy, &foresight, &ceiling}
{
    theme.addListener (this);

    for (auto* knob : knobs)
        addAndMakeVisible (*knob);
}

ControlsRow::~ControlsRow()
{
    // The theme may outlive the row, so it must not keep a pointer to it.
    theme.removeListener (this);
}

void ControlsRow::setHoverHandler (const std::function<void (const juce::String&)>& hook)
{
    for (auto* knob : knobs)
        knob->onHoverHelp = hook;
}

void ControlsRow::addLabelsToTabRing (TabRing& ring)
{
    for (auto* knob : knobs)
        ring.add (knob->label);
}

void ControlsRow::paint (juce::Graphics& g)
{
    g.fillAll (theme.backgroundColour());
    g.setColour (theme.colour (0.18f));
    g.drawLine (0.0f, 0.5f, (float)getWidth(), 0.5f, 1.0f);
}

void ControlsRow::resized()
{
    // Integer division keeps the columns equal and leaves up to 5 pixels bare at the right: 905
    // gives six columns of 150 and 5 left over.
    const auto columnWidth = getWidth() / 6;
    auto remaining = getWidth();
    auto x = 0;

    for (auto* knob : knobs)
    {
        const auto width = juce::jmin (remaining, columnWidth);
        // The bounds come first, then the drag distance, which must be at least 1 pixel even in a
        // column of no width.
        knob->setBounds (x, 0, width, getHeight());
        // In float, as 150 px makes 105 (in double 150 x 0.7 truncates to 104).
        knob->slider.setMouseDragSensitivity (juce::jmax (1, (int)((float)width * dragSensitivityPerWidth)));
        x += width;
        remaining -= width;
    }
}
