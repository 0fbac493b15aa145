// "→" on both rows' copy buttons and "τ" in the sky-tau caption are drawn in every theme: not
// blank (VT323) and not the missing-glyph box (Share Tech Mono).
#include "UtilityRowsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Ink: pixels brighter than the background by a clear margin.
bool isInk (juce::Colour c, juce::Colour background)
{
    return c.getAlpha() > 100 && c.getBrightness() > background.getBrightness() + 0.2f;
}

struct Ink
{
    juce::Rectangle<int> bounds;
    int pixels = 0;
};

Ink findInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    Ink ink;
    for (auto y = area.getY(); y < area.getBottom(); ++y)
        for (auto x = area.getX(); x < area.getRight(); ++x)
            if (isInk (image.getPixelAt (x, y), background))
            {
                ++ink.pixels;
                const juce::Rectangle<int> p (x, y, 1, 1);
                ink.bounds = ink.bounds.isEmpty() ? p : ink.bounds.getUnion (p);
            }
    return ink;
}

// A box has ink along all four edges of its bounds; a real symbol leaves at least one sparse.
bool looksLikeABox (const juce::Image& image, juce::Rectangle<int> b, juce::Colour background)
{
    auto coverage = [&] (int x0, int y0, int dx, int dy, int n)
    {
        auto hits = 0;
        for (auto i = 0; i < n; ++i)
            hits += isInk (image.getPixelAt (x0 + dx * i, y0 + dy * i), background) ? 1 : 0;
        return (float)hits / (float)juce::jmax (n, 1);
    };
    const auto top = coverage (b.getX(), b.getY(), 1, 0, b.getWidth());
    const auto bottom = coverage (b.getX(), b.getBottom() - 1, 1, 0, b.getWidth());
    const auto left = coverage (b.getX(), b.getY(), 0, 1, b.getHeight());
    const auto right = coverage (b.getRight() - 1, b.getY(), 0, 1, b.getHeight());
    return juce::jmin (top, bottom, juce::jmin (left, right)) > 0.6f;
}

void expectSymbol (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    const auto ink = findInk (image, area, background);
    EXPECT_GT (ink.pixels, 4);
    ASSERT_FALSE (ink.bounds.isEmpty());
    EXPECT_GE (ink.bounds.getWidth(), 3);
    EXPECT_FALSE (looksLikeABox (image, ink.bounds, background)) << ink.bounds.toString();
}
} // namespace

TEST (UtilitySymbols, ArrowOnBothCopyButtons)
{
    for (const auto type : widgettest::allThemeTypes)
    {
        SCOPED_TRACE (widgettest::themeName (type));
        utilitytest::Rows rows (type);
        const auto background = rows.host.theme.backgroundColour();

        // The arrow alone, on the copy buttons' own text drawing, in the frame's inside.
        for (auto* button :
             {static_cast<juce::TextButton*> (&rows.borea.copyButton), static_cast<juce::TextButton*> (&rows.quor.copyButton)})
        {
            button->setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")));
            juce::Image image (juce::Image::ARGB, button->getWidth(), button->getHeight(), true);
            {
                juce::Graphics g (image);
                g.fillAll (background);
                button->paintEntireComponent (g, false);
            }
            expectSymbol (image, button->getLocalBounds().reduced (3), background);
        }

        // And the whole copy text is wider than its two letters.
        rows.refreshBoth();
        const auto image = widgettest::render (rows.borea);
        const auto copy = rows.borea.copyButton.getBounds().reduced (3);
        const auto full = findInk (image, copy, background);
        rows.borea.copyButton.setButtonText ("AB");
        const auto letters = findInk (widgettest::render (rows.borea), copy, background);
        EXPECT_GT (full.pixels, letters.pixels + 4);
    }
}

TEST (UtilitySymbols, TauInTheSkyTauCaption)
{
    for (const auto type : widgettest::allThemeTypes)
    {
        SCOPED_TRACE (widgettest::themeName (type));
        PhosphorTheme theme;
        theme.setType (type);
        SkyTauSlider tau (theme, 1.0f);
        tau.setSize (60, 120);

        juce::Image image (juce::Image::ARGB, 60, 120, true);
        {
            juce::Graphics g (image);
            g.fillAll (theme.backgroundColour());
            tau.paintEntireComponent (g, false);
        }

        // The caption reads upwards in the left strip: "τ" is its topmost glyph, above a blank gap.
        const auto background = theme.backgroundColour();
        const juce::Rectangle<int> strip (0, 0, 14, 120);
        auto rowHasInk = [&] (int y) { return findInk (image, {0, y, 14, 1}, background).pixels > 0; };
        auto top = 0;
        while (top < 120 && ! rowHasInk (top))
            ++top;
        ASSERT_LT (top, 60) << "no caption";
        auto end = top;
        while (end < 120 && rowHasInk (end))
            ++end;
        ASSERT_LT (end, 120);
        expectSymbol (image, {0, top, 14, end - top}, background);
        EXPECT_GT (findInk (image, strip, background).pixels, findInk (image, {0, top, 14, end - top}, background).pixels);
    }
}
