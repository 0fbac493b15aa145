/*
 * Measures and draws text so that characters the theme face cannot draw come from one embedded
 * fallback face. The entry points first ask needsFallback; if nothing is lacking they hand over to
 * the plain JUCE or editor routine. Otherwise unspaced text is cut into single-font runs by
 * forEachRun, while spaced text goes one character at a time. Measuring and drawing split the text
 * the same way, so justified text lands where its width says. The draw functions read their font
 * from the Graphics, so it must be set before the call.
 */
#include "FallbackText.h"

#include "editor/EmbeddedFonts.h"
#include "editor/K4748FontLookAndFeel.h"
#include "platform/FontCoverage.h"

#include "TidewellFonts.h"

namespace
{
struct FontFile
{
    const void* data = nullptr;
    std::size_t size = 0;
};

// Finds the embedded file behind a font by its typeface name. An unknown name gives a null data
// pointer, which faceDraws takes to mean that no fallback is needed.
FontFile fileOf (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    if (name == K4748FontLookAndFeel::monoFamily)
        return {TidewellFonts::VT323_400Regular_ttf, (std::size_t)TidewellFonts::VT323_400Regular_ttfSize};
    if (name == K4748FontLookAndFeel::techFamily)
        return {TidewellFonts::ShareTechMono_400Regular_ttf, (std::size_t)TidewellFonts::ShareTechMono_400Regular_ttfSize};
    if (name == K4748FontLookAndFeel::italicFamily)
        return {TidewellFonts::Inter_600SemiBold_Italic_ttf, (std::size_t)TidewellFonts::Inter_600SemiBold_Italic_ttfSize};
    return {};
}

juce::Typeface::Ptr fallbackFace()
{
    // Created on the first call and then shared, so later calls do not load the face again.
    static juce::Typeface::Ptr face = embeddedfonts::createInterSemiBoldItalic();
    return face;
}

// Turns an anchor into a left edge: x is the centre, the right edge or the left edge of the text,
// depending on the flags. Centring is tested first, so it wins if both flags are set.
float startX (float x, float width, int flags) noexcept
{
    if ((flags & juce::Justification::horizontallyCentred) != 0)
        return x - width * 0.5f;
    if ((flags & juce::Justification::right) != 0)
        return x - width;
    return x;
}

// Calls run (font, piece) for each stretch of text drawn with one font, in order.
template <typename RunFunction> void forEachRun (const juce::Font& font, const juce::String& text, RunFunction&& run)
{
    juce::String piece;
    auto pieceUsesFallback = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto usesFallback = ! fallbacktext::faceDraws (font, c);
        // A run ends where the choice of font flips, so "A→B" in a face without the arrow gives
        // three runs. The isNotEmpty test keeps the first character from closing an empty run.
        if (piece.isNotEmpty() && usesFallback != pieceUsesFallback)
        {
            run (pieceUsesFallback ? fallbacktext::fontFor (font, 0x2192) : font, piece);
            piece.clear();
        }
        piece += juce::String::charToString (c);
        pieceUsesFallback = usesFallback;
    }

    if (piece.isNotEmpty())
        run (pieceUsesFallback ? fallbacktext::fontFor (font, 0x2192) : font, piece);
}
} // namespace

namespace fallbacktext
{
bool faceDraws (const juce::Font& font, juce::juce_wchar character)
{
    if (character < 0x80)
        return true; // every face we ship covers ASCII

    const auto file = fileOf (font);
    if (file.data == nullptr)
        return true;

    return platform::fontDataMapsCharacter (file.data, file.size, character);
}

bool needsFallback (const juce::Font& font, const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! faceDraws (font, p.getAndAdvance()))
            return true;
    return false;
}

juce::Font fontFor (const juce::Font& font, juce::juce_wchar character)
{
    if (faceDraws (font, character))
        return font;

    // Without a fallback face the original font is returned, so callers still get a font they can
    // measure and draw with.
    auto face = fallbackFace();
    if (face == nullptr)
        return font;

    return juce::Font (face).withHeight (font.getHeight());
}

float characterWidth (const juce::Font& font, juce::juce_wchar character)
{
    const auto text = singleCharacterText (character);
    return measureGlyphWidth (fontFor (font, character), text);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    if (! needsFallback (font, text))
        return font.getStringWidthFloat (text);

    auto width = 0.0f;
    forEachRun (font,
                text,
                [&width] (const juce::Font& runFont, const juce::String& piece)
                { width += runFont.getStringWidthFloat (piece); });
    return width;
}

void drawSingleLine (juce::Graphics& g, const juce::String& text, float x, float baseline)
{
    const auto font = g.getCurrentFont();
    if (! needsFallback (font, text))
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, x, baseline);
        glyphs.draw (g);
        return;
    }

    auto pen = x;
    forEachRun (font,
                text,
                [&] (const juce::Font& runFont, const juce::String& piece)
                {
                    juce::GlyphArrangement glyphs;
                    glyphs.addLineOfText (runFont, piece, pen, baseline);
                    glyphs.draw (g);
                    // The pen advances by the same run widths that textWidth adds up, which keeps
                    // text placed by drawText inside the box it was measured for.
                    pen += runFont.getStringWidthFloat (piece);
                });
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification)
{
    const auto font = g.getCurrentFont();
    if (! needsFallback (font, text))
    {
        g.drawText (text, area, justification, false);
        return;
    }

    // The line box of the theme font places the baseline, as JUCE's own justification does.
    const auto width = textWidth (font, text);
    const auto line = juce::Rectangle<float> (width, font.getHeight());
    const auto placed = justification.appliedToRectangle (line, area);
    drawSingleLine (g, text, placed.getX(), placed.getY() + font.getAscent());
}

float spacedWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    if (! needsFallback (font, text))
        return spacedTextWidth (font, text, tracking);

    auto width = 0.0f;
    auto first = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Tracking goes between characters and not after the last: three characters 6 wide with a
        // tracking of 2 give 6 + 2 + 6 + 2 + 6 = 22.
        if (! first)
            width += tracking;
        width += characterWidth (font, p.getAndAdvance());
        first = false;
    }
    return width;
}

void drawSpaced (juce::Graphics& g, const juce::String& text, float x, float baseline, float tracking, int justificationFlags)
{
    const auto font = g.getCurrentFont();
    if (! needsFallback (font, text))
    {
        drawSpacedText (g, text, x, baseline, tracking, justificationFlags);
        return;
    }

    auto pen = startX (x, spacedWidth (font, text, tracking), justificationFlags);
    const auto baselineY = juce::roundToInt (baseline);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto characterFont = fontFor (font, c);
        g.setFont (characterFont);
        // Only the drawn position is rounded; the pen keeps its fraction so that errors do not add
        // up. Steps of 6.4 from 0 draw at 0, 6, 13 and 19.
        g.drawSingleLineText (singleCharacterText (c), juce::roundToInt (pen), baselineY, juce::Justification::left);
        pen += characterWidth (font, c) + tracking;
    }

    // The loop leaves the last character's font set, so the caller's font is put back.
    g.setFont (font);
}

void drawGlowSpaced (juce::Graphics& g,
                     GlowLayer& layer,
                     const juce::String& text,
                     float x,
                     float baseline,
                     float tracking,
                     juce::Colour colour,
                     int justificationFlags)
{
    const auto font = g.getCurrentFont();
    if (! needsFallback (font, text))
    {
        drawGlowText (g, layer, text, x, baseline, tracking, colour, justificationFlags);
        return;
    }

    // Tagged apart: the fallback layout differs from drawGlowText's.
    drawGlowSpacedLine (g,
                        layer,
                        text,
                        x,
                        baseline,
                        tracking,
                        colour,
                        justificationFlags,
                        spacedWidth (font, text, tracking),
                        2,
                        [&] (juce::Graphics& dg)
                        {
                            // drawSpaced takes its font and colour from the context it is given,
                            // so both are set on dg first.
                            dg.setFont (font);
                            dg.setColour (colour);
                            drawSpaced (dg, text, x, baseline, tracking, justificationFlags);
                        });
}
} // namespace fallbacktext
