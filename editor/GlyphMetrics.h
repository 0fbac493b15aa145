#pragma once

#include <juce_graphics/juce_graphics.h>

// What drawing one character of a spaced text needs: its advance (trailing spaces included)
// and the glyph to draw. Cached on the message thread with the glyph widths.
struct GlyphMetrics
{
    float width = 0.0f;
    int glyph = -1;
    bool whitespace = true;
};

GlyphMetrics glyphMetrics (const juce::Font& font, const juce::String& text);
