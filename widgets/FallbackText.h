#pragma once

#include "editor/GlowLayer.h"

#include <juce_graphics/juce_graphics.h>

// Text drawing for the widgets' labels that survives characters the theme face lacks
// ("→", "△", "τ"): JUCE takes a missing character from no other face, so each such character
// is drawn from the embedded Inter at the same height and on the same baseline. Text the face
// covers takes exactly JUCE's own drawing path. Message thread only.
namespace fallbacktext
{
/** True when the font's face draws the character itself; faces not built into the program count as complete. */
bool faceDraws (const juce::Font& font, juce::juce_wchar character);

/** True when some character of text needs the fallback face. */
bool needsFallback (const juce::Font& font, const juce::String& text);

/** The font a character is drawn with: font itself, or the fallback face at font's height. */
juce::Font fontFor (const juce::Font& font, juce::juce_wchar character);

/** Advance width of the whole text with every character in the font that draws it. */
float textWidth (const juce::Font& font, const juce::String& text);

/** Advance width of one character in the font that draws it. */
float characterWidth (const juce::Font& font, juce::juce_wchar character);

/** One line from x on a baseline, in g's current font (and colour). */
void drawSingleLine (juce::Graphics& g, const juce::String& text, float x, float baseline);

/** As Graphics::drawText without ellipsis, in g's current font. */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification);

/** drawSpacedText with the fallback: one character at a time at rounded pen positions. */
void drawSpaced (juce::Graphics& g, const juce::String& text, float x, float baseline, float tracking, int justificationFlags);

/** Width of a spaced text as drawSpaced lays it out. */
float spacedWidth (const juce::Font& font, const juce::String& text, float tracking);

/** drawGlowText with the fallback. */
void drawGlowSpaced (juce::Graphics& g,
                     GlowLayer& layer,
                     const juce::String& text,
                     float x,
                     float baseline,
                     float tracking,
                     juce::Colour colour,
                     int justificationFlags);
} // namespace fallbacktext
