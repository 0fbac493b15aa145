/*
 * Ties a PhosphorKnob to the gain parameter and recolours its value label when the highlight flag
 * flips.
 */
#include "GainKnob.h"

#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"

GainKnob::GainKnob (PhosphorTheme& t,
                    juce::AudioProcessorValueTreeState& tree,
                    const juce::String& knobName,
                    const juce::String& knobSuffix)
    : PhosphorKnob (t, tree, ids::gain, knobName, knobSuffix, helptexts::knobGain, {})
{
}

void GainKnob::setHighlighted (bool shouldHighlight)
{
    if (shouldHighlight == highlighted)
        return;

    // labelLevel() reads this flag, so it is stored before the colour is looked up.
    highlighted = shouldHighlight;
    label.setColour (juce::Label::textColourId, theme.colour (labelLevel()));
}
