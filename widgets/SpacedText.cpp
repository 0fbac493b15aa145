/*
 * Measures and draws text one character at a time with extra space between characters. Drawing
 * uses the measuring function to find its start, so both must take character widths from the same
 * source or the run would no longer be centred.
 */
#include "SpacedText.h"

#include "FallbackText.h"

namespace spacedtext
{
float measureSpacedText (const juce::Font& font, const juce::String& text, float spacing)
{
    auto width = 0.0f;
    auto count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        width += fallbacktext::characterWidth (font, p.getAndAdvance());

    // Three characters at a spacing of 2 add 4; a single character or an empty text adds nothing.
    return count > 1 ? width + spacing * (float)(count - 1) : width;
}

void drawLetterSpacedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float spacing)
{
    const auto font = g.getCurrentFont();
    // Text wider than the area gives a negative offset and overhangs both sides equally.
    auto x = area.getX() + (area.getWidth() - measureSpacedText (font, text, spacing)) / 2.0f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto width = fallbacktext::characterWidth (font, c);
        fallbacktext::drawText (
            g, juce::String::charToString (c), {x, area.getY(), width, area.getHeight()}, juce::Justification::centred);
        x += width + spacing;
    }
}
} // namespace spacedtext
