/*
 * Draws single lines of text with extra space between the characters, either plainly or with a
 * glow. The plain path measures and places one character at a time; its measured width has to
 * agree with the pen steps of the drawing, or centred and right-aligned text would shift. The glow
 * path works out a key and bounds for the line and hands them to drawGlow with a function that
 * does the drawing. The drawing functions read the font from the graphics context, so it has to be
 * set before they are called.
 */
#include "GlowLayer.h"
#include "GlyphMetrics.h"

#include <cmath>

namespace
{
// x is the anchor the flags refer to. With x = 100 and a width of 40 the text starts at 80 when
// centred, at 60 when right-aligned and at 100 otherwise.
float startX (float x, float width, int flags) noexcept
{
    if ((flags & juce::Justification::horizontallyCentred) != 0)
        return x - width * 0.5f;
    if ((flags & juce::Justification::right) != 0)
        return x - width;
    return x;
}

std::uint64_t styleBits (const juce::Font& font)
{
    return (font.isUnderlined() ? 4u : 0u) | (font.isItalic() ? 2u : 0u) | (font.getTypefaceStyle().contains ("Bold") ? 1u : 0u);
}
} // namespace

float spacedTextWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    auto width = 0.0f;
    auto first = true;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Tracking goes between characters, not after the last: three characters 10 wide with a
        // tracking of 2 give 34. An empty text gives 0.
        if (! first)
            width += tracking;
        width += measureGlyphWidth (font, singleCharacterText (p.getAndAdvance()));
        first = false;
    }

    return width;
}

void drawSpacedText (juce::Graphics& g, const juce::String& text, float x, float baseline, float tracking, int justificationFlags)
{
    const auto font = g.getCurrentFont();
    auto pen = startX (x, spacedTextWidth (font, text, tracking), justificationFlags);
    const auto baselineY = juce::roundToInt (baseline);
    // Glyphs go straight to the context: laying out each character as a line of its own would
    // overflow JUCE's small arrangement cache in a window full of readouts, and allocate each time.
    auto& context = g.getInternalContext();
    const auto underlined = font.isUnderlined();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = singleCharacterText (p.getAndAdvance());
        const auto metrics = glyphMetrics (font, character);
        // The drawn position is rounded but the pen keeps its fraction, so errors don't add up:
        // steps of 7.4 from 0 draw at 0, 7 and 15.
        const auto left = juce::roundToInt (pen);

        // drawGlyph puts down the bare glyph without an underline, so an underlined font takes the
        // slower call, spaces included. In other fonts a space or a glyph of -1 draws nothing but
        // still moves the pen.
        if (underlined)
            g.drawSingleLineText (character, left, baselineY, juce::Justification::left);
        else if (! metrics.whitespace && metrics.glyph >= 0)
            context.drawGlyph (metrics.glyph, juce::AffineTransform::translation ((float)left, (float)baselineY));

        pen += metrics.width + tracking;
    }
}

void drawGlowSpacedLine (juce::Graphics& g,
                         GlowLayer& layer,
                         const juce::String& text,
                         float x,
                         float baseline,
                         float tracking,
                         juce::Colour colour,
                         int justificationFlags,
                         float width,
                         std::uint64_t layoutTag,
                         const std::function<void (juce::Graphics&)>& draw)
{
    const auto font = g.getCurrentFont();
    const auto x0 = startX (x, width, justificationFlags);
    const auto height = font.getHeight();
    // Leaves 2 on both sides, one font height above the baseline and 0.35 of it below: height 20
    // at baseline 50 spans 30 to 57.
    const juce::Rectangle<float> bounds (x0 - 2.0f, baseline - height, width + 4.0f, height * 1.35f);

    // Whatever changes the picture has to go into the key. Neither width nor draw is part of it,
    // so layoutTag must tell apart calls that differ just in those.
    const auto key = GlowKeyMix()
                         .add ((std::uint64_t)text.hashCode64())
                         .add (colour)
                         .add (x)
                         .add (baseline)
                         .add (height)
                         .add (tracking)
                         .add (justificationFlags)
                         .add (layoutTag)
                         .add (styleBits (font))
                         .add ((std::uint64_t)font.getTypefaceName().hashCode64())
                         .add (g.getInternalContext().getPhysicalPixelScaleFactor())
                         .value();

    drawGlow (g, layer, key, bounds, 1, draw);
}

void drawGlowText (juce::Graphics& g,
                   GlowLayer& layer,
                   const juce::String& text,
                   float x,
                   float baseline,
                   float tracking,
                   juce::Colour colour,
                   int justificationFlags)
{
    if (text.isEmpty())
        return;

    const auto font = g.getCurrentFont();

    struct Spaced
    {
        // References to the caller's text and a local font: the drawing function must not be kept
        // beyond this call.
        const juce::Font& font;
        const juce::String& text;
        float x, baseline, tracking;
        juce::Colour colour;
        int flags;
    } spaced{font, text, x, baseline, tracking, colour, justificationFlags};

    // One reference captured, so the drawing function fits std::function's inline storage.
    drawGlowSpacedLine (g,
                        layer,
                        text,
                        x,
                        baseline,
                        tracking,
                        colour,
                        justificationFlags,
                        spacedTextWidth (font, text, tracking),
                        1,
                        [&spaced] (juce::Graphics& dg)
                        {
                            // dg need not be the context the font was read from, so font and
                            // colour are set again before drawing.
                            dg.setFont (spaced.font);
                            dg.setColour (spaced.colour);
                            drawSpacedText (dg, spaced.text, spaced.x, spaced.baseline, spaced.tracking, spaced.flags);
                        });
}
