// Characters the theme faces lack come from the fallback face; ASCII takes JUCE's own path.
#include "widgets/FallbackText.h"
#include "WidgetTestSupport.h"
#include "editor/EmbeddedFonts.h"
#include "widgets/SpacedText.h"

#include <gtest/gtest.h>

namespace
{
const juce::juce_wchar symbols[] = {0x2192, 0x25B3, 0x03C4}; // → △ τ

// The theme is a local, but the returned Font holds its own counted reference to the typeface and
// stays usable.
juce::Font themeFont (PhosphorThemeType type)
{
    PhosphorTheme theme;
    theme.setType (type);
    return theme.font (12.0f);
}
} // namespace

TEST (FallbackText, ThemeFacesLackTheSymbolsAndTheFallbackHasThem)
{
    for (const auto type : {PhosphorThemeType::amber, PhosphorThemeType::green})
    {
        const auto font = themeFont (type);
        // Control cases: without them, a faceDraws that answered false to everything would pass
        // the symbol checks.
        EXPECT_TRUE (fallbacktext::faceDraws (font, 'A'));
        EXPECT_TRUE (fallbacktext::faceDraws (font, '+'));
        for (const auto c : symbols)
        {
            EXPECT_FALSE (fallbacktext::faceDraws (font, c)) << widgettest::themeName (type) << " " << (int)c;
            // The fallback must have the glyph and keep the height, so that a symbol fits into a
            // line of theme text.
            const auto fallback = fallbacktext::fontFor (font, c);
            EXPECT_TRUE (fallbacktext::faceDraws (fallback, c));
            EXPECT_EQ (fallback.getHeight(), font.getHeight());
        }
    }
}

TEST (FallbackText, SymbolsLightTheirCells)
{
    for (const auto type : {PhosphorThemeType::amber, PhosphorThemeType::green})
    {
        const auto font = themeFont (type);
        for (const auto c : symbols)
        {
            const auto text = juce::String::charToString (c);
            // Draws one symbol with the pen at x 10 and the baseline at y 20; the reference uses
            // the same canvas and position so that the two can be compared pixel by pixel.
            const auto image = widgettest::renderWith (40,
                                                       30,
                                                       [&] (juce::Graphics& g)
                                                       {
                                                           g.setColour (juce::Colours::white);
                                                           g.setFont (font);
                                                           fallbacktext::drawSingleLine (g, text, 10.0f, 20.0f);
                                                       });
            // Drawn exactly as the fallback face draws the character there: never the theme's box or blank.
            const auto reference = widgettest::renderWith (40,
                                                           30,
                                                           [&] (juce::Graphics& g)
                                                           {
                                                               g.setColour (juce::Colours::white);
                                                               // The reference picks the fallback font by hand and
                                                               // lays out the glyph directly, without going through
                                                               // the helper's drawing code.
                                                               g.setFont (fallbacktext::fontFor (font, c));
                                                               juce::GlyphArrangement glyphs;
                                                               glyphs.addLineOfText (g.getCurrentFont(), text, 10.0f, 20.0f);
                                                               glyphs.draw (g);
                                                           });
            // The cell reaches from the baseline up by the font's ascent. Its width is rounded up
            // and widened by one pixel for the soft right edge.
            const auto cell = juce::Rectangle<int> (10,
                                                    20 - (int)font.getAscent(),
                                                    (int)std::ceil (fallbacktext::characterWidth (font, c)) + 1,
                                                    (int)font.getHeight());
            // Needed beside the comparison: if both pictures were blank they would be equal, and
            // this is what would fail.
            EXPECT_GT (widgettest::litPixels (image, cell), 3) << widgettest::themeName (type) << " " << (int)c;
            EXPECT_TRUE (widgettest::sameImage (image, reference));

            // Why the helper exists: JUCE alone draws VT323's blank for these.
            if (type == PhosphorThemeType::amber)
            {
                // The same text and position through JUCE's own call. If this ever lights a pixel,
                // the theme face has gained the symbol or JUCE has begun to substitute it.
                const auto plain = widgettest::renderWith (40,
                                                           30,
                                                           [&] (juce::Graphics& g)
                                                           {
                                                               g.setColour (juce::Colours::white);
                                                               g.setFont (font);
                                                               g.drawSingleLineText (text, 10, 20);
                                                           });
                EXPECT_EQ (widgettest::litPixels (plain, plain.getBounds()), 0) << (int)c;
            }
        }
    }
}

TEST (FallbackText, MixedTextKeepsTheThemeFaceForItsOwnCharacters)
{
    const auto font = themeFont (PhosphorThemeType::amber);
    const juce::String text = juce::String::charToString (0x2192) + " TRIM";
    EXPECT_TRUE (fallbacktext::needsFallback (font, text));
    // The arrow is measured in the fallback face and the rest in the theme face. Measuring the
    // whole text in one face would give another width, and centred or right-aligned text would be
    // misplaced.
    const auto expected = fallbacktext::fontFor (font, 0x2192).getStringWidthFloat (juce::String::charToString (0x2192)) +
                          font.getStringWidthFloat (" TRIM");
    EXPECT_NEAR (fallbacktext::textWidth (font, text), expected, 1e-3f);

    // Spaced: every symbol cell lit, also with glow.
    for (const auto& spaced : {juce::String ("MATCH ") + juce::String::charToString (0x25B3),
                               juce::String ("SKY ") + juce::String::charToString (0x03C4)})
    {
        // A fresh layer for each string, so no glow is carried over from the one before.
        GlowLayer layer;
        const auto image = widgettest::renderWith (160,
                                                   30,
                                                   [&] (juce::Graphics& g)
                                                   {
                                                       g.setFont (font);
                                                       fallbacktext::drawGlowSpaced (
                                                           g, layer, spaced, 10.0f, 20.0f, 1.0f, juce::Colours::white, 0);
                                                   });
        // The run has a gap between characters but none after the last, so the symbol starts at
        // the total width less its own. "MATCH △" has seven characters and six gaps of 1.
        const auto width = fallbacktext::spacedWidth (font, spaced, 1.0f);
        const auto symbolX = 10 + (int)(width - fallbacktext::characterWidth (font, spaced.getLastCharacter()));
        // Counts nearly opaque pixels, so the soft glow alone, or one spilling over from a
        // neighbour, is not taken for the symbol.
        EXPECT_GT (
            widgettest::countPixels (image,
                                     {symbolX, 4, (int)fallbacktext::characterWidth (font, spaced.getLastCharacter()) + 1, 18},
                                     [] (juce::Colour c) { return c.getAlpha() > 200; }),
            3)
            << spaced;
    }
}

// For text that the theme face can draw, the helper must not change a single pixel, whatever the
// theme and at both scales.
TEST (FallbackText, AsciiDrawsExactlyAsWithoutTheHelper)
{
    const juce::String texts[] = {"GAIN", "-3.0 dB", "+12.0 dB", "CEILING 0.0", "reset"};
    for (const auto type : widgettest::allThemeTypes)
    {
        const auto font = themeFont (type);
        for (const auto& text : texts)
        {
            for (const auto scale : {1.0f, 2.0f})
            {
                // Draws the text with or without the helper. Canvas, font, colour, box and scale
                // are shared, so a difference can come from the drawing call alone.
                const auto paint = [&] (bool helper)
                {
                    return widgettest::renderWith (
                        140,
                        30,
                        [&] (juce::Graphics& g)
                        {
                            g.setColour (juce::Colours::white);
                            g.setFont (font);
                            if (helper)
                                fallbacktext::drawText (g, text, {2.0f, 2.0f, 130.0f, 24.0f}, juce::Justification::centred);
                            else
                                g.drawText (text,
                                            juce::Rectangle<float> (2.0f, 2.0f, 130.0f, 24.0f),
                                            juce::Justification::centred,
                                            false);
                        },
                        scale);
                };
                EXPECT_TRUE (widgettest::sameImage (paint (true), paint (false))) << text;

                // The same comparison for spaced text, centred on x 70 with gaps of 2, against the
                // plain spaced drawing function.
                const auto spaced = [&] (bool helper)
                {
                    return widgettest::renderWith (
                        140,
                        30,
                        [&] (juce::Graphics& g)
                        {
                            g.setColour (juce::Colours::white);
                            g.setFont (font);
                            if (helper)
                                fallbacktext::drawSpaced (g, text, 70.0f, 20.0f, 2.0f, juce::Justification::horizontallyCentred);
                            else
                                drawSpacedText (g, text, 70.0f, 20.0f, 2.0f, juce::Justification::horizontallyCentred);
                        },
                        scale);
                };
                EXPECT_TRUE (widgettest::sameImage (spaced (true), spaced (false))) << text;
                // Exact equality, not a tolerance: adding up widths piece by piece could differ in
                // the last bits and shift centred text.
                EXPECT_EQ (fallbacktext::textWidth (font, text), font.getStringWidthFloat (text));
            }
        }
    }
}

// Pins the rule that the width of a run is its characters plus one gap fewer than there are
// characters.
TEST (SpacedText, RunWidthIsCharactersPlusGaps)
{
    const auto font = themeFont (PhosphorThemeType::green);
    auto sum = 0.0f;
    for (const auto c : juce::String ("GRIP"))
        sum += font.getStringWidthFloat (juce::String::charToString (c));
    // Four characters have three gaps, so 3 * 2 = 6 is added to the sum of the single widths.
    EXPECT_NEAR (spacedtext::measureSpacedText (font, "GRIP", 2.0f), sum + 3 * 2.0f, 1e-3f);
    EXPECT_NEAR (spacedtext::measureSpacedText (font, "G", 2.0f), font.getStringWidthFloat ("G"), 1e-3f);
    // With no characters, counting one gap fewer would give (0 - 1) * 2 = -2, so the empty text
    // needs its own answer of 0.
    EXPECT_EQ (spacedtext::measureSpacedText (font, "", 2.0f), 0.0f);
}
