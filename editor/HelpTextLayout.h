#pragma once

#include <juce_graphics/juce_graphics.h>

// Laying out, fitting, shortening and drawing the one-line help texts.

/** Word-wrapped at maxWidth, one font and colour over the whole text; the layout's size is its lines' union. */
juce::TextLayout layoutHelpText (
    const juce::String& text, const juce::Font& font, float maxWidth, juce::Colour colour, juce::Justification justification);

/** Every text, laid out top-left at the area's width, takes at most two lines and stays inside the area. */
bool allHelpTextsFit (const juce::StringArray& texts, const juce::Font& font, juce::Rectangle<float> area);

/** The largest font height (to 0.05, from 1 up to the area's height) at which every text fits; 1 when none does. */
float fitHelpFontHeight (juce::Rectangle<float> area, const juce::StringArray& texts, const juce::Font& font);

/** The text as drawn into an area of that size: whole when it fits or is one word, else cut after
    the last whole word that fits, followed by "...". */
juce::String shortenHelpText (const juce::String& text, const juce::Font& font, float width, float height);

/** Draws the (shortened) text vertically centred in the area. */
void drawHelpText (juce::Graphics& g,
                   const juce::String& text,
                   const juce::Font& font,
                   juce::Rectangle<float> area,
                   juce::Colour colour,
                   juce::Justification justification);
