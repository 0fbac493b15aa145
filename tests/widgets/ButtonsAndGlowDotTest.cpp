// The shared menu and pill buttons, and the glowing dot's cache.
#include "WidgetTestSupport.h"
#include "widgets/GlowDot.h"
#include "widgets/PhosphorMenuButton.h"
#include "widgets/PhosphorPillButton.h"

#include <gtest/gtest.h>

namespace
{
// Compares the three colour channels and leaves alpha out, so a partly covered pixel still matches
// its full colour. The tolerance takes up the rounding of premultiplied pixels: at low alpha a
// channel read back can be slightly off.
bool sameRgb (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The state comes from the two arguments and not from the button, so no mouse or window is needed
// to paint a hovered or pressed look.
template <typename ButtonType> juce::Image paintState (ButtonType& button, bool highlighted, bool down, float scale = 1.0f)
{
    return widgettest::renderWith (
        button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); }, scale);
}
} // namespace

TEST (PhosphorMenuButton, LinesAndOutlineByState)
{
    PhosphorTheme theme;
    PhosphorMenuButton button ("Menu", theme);
    button.setSize (20, 16);

    struct State
    {
        bool highlighted, down;
        float lines, outline;
    };
    // Pressed and hovered look the same here. Only the idle state separates the two levels, with
    // an outline dimmer than the lines.
    for (const auto& s : {State{false, false, 0.3f, 0.18f}, State{true, false, 0.7f, 0.7f}, State{false, true, 0.7f, 0.7f}})
    {
        const auto image = paintState (button, s.highlighted, s.down);
        SCOPED_TRACE (juce::String (s.highlighted ? "hovered" : "") + (s.down ? "down" : ""));

        // Lines 1.5 thick at y 5.12, 8 and 10.88 from x 5 to 15; the rows between stay empty.
        for (const auto row : {5, 8, 10})
        {
            // A line is centred on its y. The one at 5.12 spans 4.37 to 5.87 and covers 0.87 of
            // row 5; the one at 8 spans 7.25 to 8.75 and covers 0.75 of row 8. Both are well above
            // half alpha, and neither reaches row 6 or row 9.
            const auto pixel = image.getPixelAt (10, row);
            EXPECT_GT (pixel.getAlpha(), 128) << row;
            EXPECT_TRUE (sameRgb (pixel, theme.colour (s.lines))) << row;
        }
        for (const auto row : {3, 6, 9, 12})
            EXPECT_EQ (image.getPixelAt (10, row).getAlpha(), 0) << row;
        EXPECT_EQ (image.getPixelAt (3, 8).getAlpha(), 0); // the lines start at a quarter of the width

        // The outline runs along the edges.
        const auto edge = image.getPixelAt (0, 8);
        // A lower bound than for the lines, which leaves room for an outline that covers less of
        // its pixel.
        EXPECT_GT (edge.getAlpha(), 64);
        EXPECT_TRUE (sameRgb (edge, theme.colour (s.outline)));
        EXPECT_TRUE (sameRgb (image.getPixelAt (10, 0), theme.colour (s.outline)));
    }
}

TEST (PhosphorPillButton, LevelsByState)
{
    for (const auto type : widgettest::allThemeTypes)
    {
        PhosphorTheme theme;
        theme.setType (type);
        PhosphorPillButton button ("reset", theme);
        button.setSize (44, 16);

        struct State
        {
            bool highlighted, down;
            float level;
        };
        // The last two rows expect the same level, so pressed wins over hovered when both are set.
        for (const auto& s :
             {State{false, false, 0.4f}, State{true, false, 0.7f}, State{false, true, 0.85f}, State{true, true, 0.85f}})
        {
            for (const auto scale : {1.0f, 2.0f})
            {
                const auto image = paintState (button, s.highlighted, s.down, scale);
                const auto colour = theme.colour (s.level);
                // Outline at the left end's middle, and the name's ink inside.
                const auto edge = image.getPixelAt ((int)(1.0f * scale), (int)(8.0f * scale));
                EXPECT_GT (edge.getAlpha(), 64) << widgettest::themeName (type);
                EXPECT_TRUE (sameRgb (edge, colour));
                // In a 44 by 16 button this spans x 8 to 36 and y 3 to 13, which keeps the
                // outline's ends and long edges out of the count.
                const auto inside =
                    juce::Rectangle<int> ((int)(8 * scale), (int)(3 * scale), (int)(28 * scale), (int)(10 * scale));
                const auto ink = widgettest::countPixels (image, inside, [&] (juce::Colour c) { return c.getAlpha() > 160; });
                // Counts the same pixels again with the colour as a further condition. Pixels at
                // alpha 160 or less, such as the soft edges of the letters, are left out of both
                // counts.
                const auto inkInLevel = widgettest::countPixels (
                    image, inside, [&] (juce::Colour c) { return c.getAlpha() > 160 && sameRgb (c, colour); });
                // Without this, a button that drew no name would pass the next check with 0 equal
                // to 0.
                EXPECT_GT (ink, 5);
                EXPECT_EQ (inkInLevel, ink);
            }
        }
    }
}

TEST (SharedButtons, HoverHelpOnEnterAndExit)
{
    PhosphorTheme theme;
    PhosphorMenuButton menu ("Menu", theme);
    PhosphorPillButton pill ("reset", theme);
    juce::StringArray sent;

    for (auto* button : {static_cast<juce::Button*> (&menu), static_cast<juce::Button*> (&pill)})
    {
        // Each button is judged by its own calls, so what the previous one sent must not stay in
        // the list.
        sent.clear();
        button->setSize (40, 16);
        const auto event = widgettest::mouseEvent (*button, {5.0f, 5.0f}, juce::ModifierKeys());
        // Nothing set: nothing is called, nothing breaks.
        auto& component = static_cast<juce::Component&> (*button);
        // Called through Component, where the handlers are public; juce::Button declares them
        // protected.
        component.mouseEnter (event);
        component.mouseExit (event);

        // juce::Button has neither helpText nor onHoverHelp, so the pointer is compared to reach
        // the concrete button.
        if (button == &menu)
        {
            menu.helpText = "open the menu";
            menu.onHoverHelp = [&sent] (const juce::String& t) { sent.add (t); };
        }
        else
        {
            pill.helpText = "reset the readouts";
            pill.onHoverHelp = [&sent] (const juce::String& t) { sent.add (t); };
        }

        component.mouseEnter (event);
        component.mouseExit (event);
        // Exactly two entries in this order: one from the enter and one from the exit.
        EXPECT_EQ (sent, juce::StringArray ({button == &menu ? "open the menu" : "reset the readouts", ""}));
    }
}

TEST (GlowDot, ReusesItsImageUntilAnInputChanges)
{
    GlowLayer layer;
    const auto centre = juce::Point<float> (30.0f, 30.0f);
    const auto colour = juce::Colour (0xFFFFB040);

    // Returns the identity of the cached image's pixel data. The layer outlives the calls, so an
    // equal result means the glow was reused and a different one means it was built again.
    const auto draw = [&] (juce::Point<float> c, float radius, juce::Colour col, int strength, float scale)
    {
        widgettest::renderWith (
            60, 60, [&] (juce::Graphics& g) { drawGlowDot (g, layer, c, radius, col, strength); }, scale);
        return layer.glowImage.getPixelData();
    };

    const auto first = draw (centre, 4.0f, colour, 1, 1.0f);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (layer.key, glowDotKey (centre, 4.0f, colour, 1, 1.0f));
    EXPECT_EQ (draw (centre, 4.0f, colour, 1, 1.0f), first);

    struct Change
    {
        const char* what;
        juce::Point<float> centre;
        float radius;
        juce::Colour colour;
        int strength;
        float scale;
    };
    // Each row differs from the base drawing in one input. The centre's y moves by only half a
    // pixel and the colour changes in alpha alone, so a key that rounded positions or dropped
    // alpha would fail.
    const Change changes[] = {
        {"centre", {31.0f, 30.0f}, 4.0f, colour, 1, 1.0f},
        {"centre y", {30.0f, 30.5f}, 4.0f, colour, 1, 1.0f},
        {"radius", centre, 5.0f, colour, 1, 1.0f},
        {"colour", centre, 4.0f, colour.withAlpha (0.5f), 1, 1.0f},
        {"strength", centre, 4.0f, colour, 2, 1.0f},
        {"pixel scale", centre, 4.0f, colour, 1, 2.0f},
    };

    for (const auto& c : changes)
    {
        // Puts the base drawing back in the cache. Otherwise a row would be compared with the row
        // before it, and two inputs would differ at once.
        draw (centre, 4.0f, colour, 1, 1.0f);
        const auto before = layer.glowImage.getPixelData();
        EXPECT_NE (draw (c.centre, c.radius, c.colour, c.strength, c.scale), before) << c.what;
        EXPECT_EQ (layer.key, glowDotKey (c.centre, c.radius, c.colour, c.strength, c.scale)) << c.what;
        // Shows that the key itself tells the two inputs apart, not only that the image was
        // replaced.
        EXPECT_NE (layer.key, glowDotKey (centre, 4.0f, colour, 1, 1.0f)) << c.what;
    }
}

TEST (GlowDot, KeyIsFnv1aOverTheSixWords)
{
    // A plain second implementation of the fold.
    const auto bits = [] (float f)
    {
        std::uint32_t b;
        // Copies the float's bit pattern rather than converting its value: 12.5f becomes
        // 0x41480000, not 12. Widening then leaves the upper 32 bits zero.
        std::memcpy (&b, &f, 4);
        return (std::uint64_t)b;
    };
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The order is part of the key: centre x, centre y, radius, colour as ARGB, strength, scale.
    // Each goes in as one whole word, so the result differs from FNV-1a run over the single bytes.
    for (const std::uint64_t w :
         {bits (12.5f), bits (-3.0f), bits (2.0f), (std::uint64_t)0x80FF2010u, (std::uint64_t)3, bits (1.5f)})
    {
        // The xor comes before the multiply, which is what sets FNV-1a apart from FNV-1. The
        // product wraps at 64 bits, well defined for an unsigned type.
        h ^= w;
        h *= 0x100000001b3ull;
    }
    // The key is signed, so the hash is cast to the same 64 bits before comparing.
    EXPECT_EQ (glowDotKey ({12.5f, -3.0f}, 2.0f, juce::Colour (0x80FF2010u), 3, 1.5f), (std::int64_t)h);
}

TEST (GlowDot, DrawsTheSharpDotOnTop)
{
    GlowLayer layer;
    const auto colour = juce::Colour (0xFF40FF40);
    const auto image = widgettest::renderWith (40,
                                               40,
                                               [&] (juce::Graphics& g) {
                                                   drawGlowDot (g, layer, {20.0f, 20.0f}, 3.0f, colour, 1);
                                               });
    // An exact match: this pixel lies wholly inside the dot, so neither edge smoothing nor the
    // glow beneath may tint it.
    EXPECT_EQ (image.getPixelAt (20, 20), colour);
    // The glow reaches beyond the dot, fainter.
    const auto halo = image.getPixelAt (26, 20);
    // x 26 is 6 px from the centre, twice the dot's radius of 3, so any alpha here comes from the
    // glow alone.
    EXPECT_GT (halo.getAlpha(), 0);
    EXPECT_LT (halo.getAlpha(), 255);
}
