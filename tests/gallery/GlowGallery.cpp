/*
 * Shows the glow drawing at strengths 1 to 3, one row each, on a page of text readouts and a page
 * of outlined shapes. Both pages take a fresh GlowLayer from a local array for each glowing item,
 * stepping an iterator through it in drawing order. The array sizes therefore have to match the
 * number of items drawn.
 */
#include "Gallery.h"
#include "editor/GlowLayer.h"

#include <array>
#include <cmath>

namespace
{
constexpr int strengths = 3;
// With three strengths and 30 px for the page caption, a page is 30 + 3 * 120 = 390 px high.
constexpr int rowHeight = 120;

juce::Image glowPage (PhosphorTheme& theme, int width)
{
    juce::Image image (juce::Image::ARGB, width, 30 + strengths * rowHeight, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());
    return image;
}

// Strength 1 is drawGlowText itself; the stronger glows wrap the same spaced text in drawGlow.
void glowingText (juce::Graphics& g,
                  GlowLayer& layer,
                  int strength,
                  const juce::String& text,
                  float x,
                  float baseline,
                  float tracking,
                  juce::Colour colour)
{
    if (strength == 1)
    {
        drawGlowText (g, layer, text, x, baseline, tracking, colour, juce::Justification::horizontallyCentred);
        return;
    }

    // The font comes from the graphics context, so the caller has to set it before the call. It is
    // set again inside the callback, which draws through the context it is handed.
    const auto font = g.getCurrentFont();
    const auto width = spacedTextWidth (font, text, tracking);
    // x is the centre of the text. A width of 100 at x = 130 gives 78 to 182, with 2 px spare on
    // each side. The box starts one font height above the baseline and leaves 0.35 of it below for
    // descenders.
    const juce::Rectangle<float> bounds (
        x - width / 2.0f - 2.0f, baseline - font.getHeight(), width + 4.0f, font.getHeight() * 1.35f);
    // The key is mixed from the text, its colour and the strength, so a change in one of them
    // changes the key.
    const auto key = GlowKeyMix().add ((std::uint64_t)text.hashCode64()).add (colour).add (strength).value();
    drawGlow (g,
              layer,
              key,
              bounds,
              strength,
              [&] (juce::Graphics& dg)
              {
                  dg.setFont (font);
                  dg.setColour (colour);
                  drawSpacedText (dg, text, x, baseline, tracking, juce::Justification::horizontallyCentred);
              });
}

// Value readouts at the text levels and sizes the widgets use, one row per strength.
juce::Image glowText (PhosphorTheme& theme)
{
    auto image = glowPage (theme, 700);
    juce::Graphics g (image);
    // Three columns per row make nine layers. A further column needs the 3 raised, or the iterator
    // runs past the end.
    std::array<GlowLayer, strengths * 3> layers;
    auto layer = layers.begin();

    gallery::caption (g, theme, "glow text: levels 0.7, 0.85, 0.95; tracking 1.5", {12, 6, 500, 16});
    for (int row = 0; row < strengths; ++row)
    {
        const auto top = 30 + row * rowHeight;
        gallery::caption (g, theme, "strength " + juce::String (row + 1), {12, top, 120, 14});

        // Pairs of brightness level and font size. The columns are centred at x = 130, 345 and
        // 560.
        const std::pair<float, float> columns[] = {{0.7f, 12.0f}, {0.85f, 16.0f}, {0.95f, 22.0f}};
        auto x = 130.0f;
        for (const auto& [level, size] : columns)
        {
            g.setFont (theme.font (size));
            glowingText (g, *layer++, row + 1, "-14.2 LUFS", x, (float)top + 70.0f, 1.5f, theme.colour (level));
            x += 215.0f;
        }
    }
    return image;
}

// The shapes widgets glow: a frame, a dial arc with its pointer, a ring, a meter segment.
juce::Image glowOutlines (PhosphorTheme& theme)
{
    auto image = glowPage (theme, 560);
    juce::Graphics g (image);
    // Five shapes per row make fifteen layers, taken in the order drawn.
    std::array<GlowLayer, strengths * 5> layers;
    auto layer = layers.begin();

    gallery::caption (g, theme, "glow outlines: frame 1 px, arc 3 px, pointer 2 px, ring 2 px, segment 4 px", {12, 6, 540, 16});
    for (int row = 0; row < strengths; ++row)
    {
        const auto strength = row + 1;
        const auto top = (float)(30 + row * rowHeight);
        gallery::caption (g, theme, "strength " + juce::String (strength), {12, (int)top, 120, 14});

        juce::Path frame;
        frame.addRoundedRectangle (130.0f, top + 38.0f, 90.0f, 50.0f, 4.0f);
        // The number after the layer tells the five shapes apart. It repeats in every row, where
        // the layers differ.
        drawGlowOutline (g, *layer++, 1, frame, theme.colour (0.7f), 1.0f, strength);

        const juce::Point<float> centre (300.0f, top + 64.0f);
        const auto angle = 1.2f;
        juce::Path arc;
        // Angles are in radians clockwise from twelve o'clock, so the arc runs from the lower left
        // over the top to the right.
        arc.addCentredArc (centre.x, centre.y, 30.0f, 30.0f, 0.0f, -2.4f, angle, true);
        drawGlowOutline (g, *layer++, 2, arc, theme.colour (0.7f), 3.0f, strength);

        juce::Path pointer;
        pointer.startNewSubPath (centre);
        // With zero at the top, x takes the sine and y the negative cosine. For 1.2 the tip lies
        // about 28 px right of the centre and 10.9 px above it, at the arc's end.
        pointer.lineTo (centre.x + std::sin (angle) * 30.0f, centre.y - std::cos (angle) * 30.0f);
        drawGlowOutline (g, *layer++, 3, pointer, theme.colour (0.85f), 2.0f, strength);

        juce::Path ring;
        // The ellipse is placed by its corner; its centre is (399, top + 64), level with the
        // dial's.
        ring.addEllipse (395.0f, top + 60.0f, 8.0f, 8.0f);
        drawGlowOutline (g, *layer++, 4, ring, theme.colour (0.85f), 2.0f, strength);

        juce::Path segment;
        segment.startNewSubPath (470.0f, top + 100.0f);
        segment.lineTo (470.0f, top + 30.0f);
        drawGlowOutline (g, *layer++, 5, segment, theme.colour (0.95f), 4.0f, strength);
    }
    return image;
}

const gallery::Registration textPage{"glow-text", glowText};
const gallery::Registration outlinePage{"glow-outlines", glowOutlines};
} // namespace
