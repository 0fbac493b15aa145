#pragma once

#include <juce_graphics/juce_graphics.h>

// Letter-spaced labels: each character measured alone, the run centred in a rectangle and
// each character centred in its own cell. Characters the face lacks come from the fallback face.
namespace spacedtext
{
/** Sum of the character widths plus spacing between characters (n - 1 gaps). */
float measureSpacedText (const juce::Font& font, const juce::String& text, float spacing);

/** Draws text centred in area in g's current font and colour. */
void drawLetterSpacedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float spacing);
} // namespace spacedtext
