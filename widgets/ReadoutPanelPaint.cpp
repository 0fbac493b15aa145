/*
 * Paints the readout column from top to bottom, using the text and alarm functions of the panel
 * and changing none of its values. Ordinary rows go through paintRow, which skips those outside
 * the clip area. The MATCH row and the clip balance have their own methods, because one pulses
 * with the clock and the other puts several values on one line. Each glowing text has its own
 * layer in rowGlows, so no two texts share one.
 */
#include "FallbackText.h"
#include "GlowDot.h"
#include "QuorWidgetSupport.h"
#include "ReadoutPanel.h"
#include "WidgetConventions.h"

#include <cmath>

namespace
{
// Indices into rowGlows, whose size of 14 equals the number of entries here. A new entry needs a
// larger array, and the order should stay in step with the comment at its declaration.
enum Glow
{
    pkInGlow,
    clipDepthGlow,
    clipPercentGlow,
    trimGlow,
    tpGlow,
    tpMaxGlow,
    lufsGlow,
    matchGlow,
    lraGlow,
    lfeGlow,
    balFrontGlow,
    balSurroundGlow,
    balHeightGlow,
    balPercentGlow
};

juce::Colour swelled (juce::Colour colour, float swell)
{
    // Scales the alpha the colour already has: 200 at a swell of 0.4 becomes 80. The limit keeps a
    // factor above 1 from wrapping round in the 8-bit cast.
    return colour.withAlpha ((juce::uint8)juce::jmin (255, juce::roundToInt ((float)colour.getAlpha() * swell)));
}
} // namespace

void ReadoutPanel::paintSeparator (juce::Graphics& g, float y, bool dashed, juce::Colour colour)
{
    g.setColour (colour);
    if (dashed)
    {
        const float pattern[] = {3.0f, 3.0f};
        g.drawDashedLine ({0.0f, y, 185.0f, y}, pattern, 2, 0.8f);
    }
    else
    {
        g.drawLine (0.0f, y, 185.0f, y, 0.5f);
    }
}

void ReadoutPanel::paintRow (juce::Graphics& g,
                             GlowLayer& layer,
                             const char* label,
                             float labelX,
                             float labelBaseline,
                             const juce::String& value,
                             float valueBaseline,
                             float fontSize,
                             bool bold,
                             bool alarm)
{
    // Uses the rectangle that buildRowKeys hands out for repainting, so font size and boldness
    // must match in both places. Label and value are skipped together.
    if (! g.getClipBounds().intersects (rowRectangle (valueBaseline, fontSize, bold)))
        return;

    g.setFont (theme.font (11.0f));
    g.setColour (theme.colour (0.4f));
    drawSpacedText (g, label, labelX, labelBaseline, 1.0f, 0);

    auto font = theme.font (fontSize);
    g.setFont (bold ? font.boldened() : font);
    drawGlowText (g, layer, value, 171.0f, valueBaseline, 0.0f, theme.colour (alarm ? 0.95f : 0.7f), 2);
}

void ReadoutPanel::paintMatchRow (juce::Graphics& g)
{
    // The clock is read once, so label and value share the same phase of the pulse.
    const auto now = widgetrules::nowMillis();
    const auto flashing = flashUntil > now;
    // One cycle takes 500 ms, so a flash of 2000 ms holds four. The factor swings between 0.4 and
    // 1.0: the sine is 1 at 125 ms and -1 at 375 ms. The phase is computed in double because a
    // large millisecond count would lose its fraction of a cycle in float.
    const auto swell = flashing ? 0.7f + 0.3f * (float)std::sin (4.0 * juce::MathConstants<double>::pi * now / 1000.0) : 1.0f;

    g.setFont (theme.font (11.0f));
    g.setColour (flashing ? swelled (theme.colour (0.85f), swell) : theme.colour (0.4f));
    // The triangle takes three UTF-8 bytes, hence fromUTF8. The label is drawn even when there is
    // no valid match value.
    fallbacktext::drawSpaced (g, values.matchHeld ? juce::String::fromUTF8 ("DRIFT \xe2\x96\xb3") : juce::String::fromUTF8 ("MATCH \xe2\x96\xb3"), 5.0f, 246.0f, 1.0f, 0);

    if (! values.matchValid)
        return;
    g.setFont (theme.font (13.0f));
    const auto colour = flashing ? swelled (theme.colour (0.85f), swell) : theme.colour (0.7f);
    drawGlowText (g, rowGlows[matchGlow], matchText(), 171.0f, 246.0f, 0.0f, colour, 2);
}

void ReadoutPanel::paintClipBalance (juce::Graphics& g)
{
    g.setFont (theme.font (11.0f));
    g.setColour (theme.colour (0.4f));
    drawSpacedText (g, "CLIP BAL", 5.0f, 319.0f, 1.0f, 0);

    struct Entry
    {
        const char* letter;
        float letterX, valueX, value;
        int glow;
    };
    const Entry entries[] = {{"F", 66.0f, 76.0f, values.clipBalFront, balFrontGlow},
                             {"S", 99.0f, 109.0f, values.clipBalSurround, balSurroundGlow},
                             {"H", 132.0f, 142.0f, values.clipBalHeight, balHeightGlow}};
    // Without height channels the third pair is left out, and the other two keep their places.
    for (const auto& entry : entries)
    {
        if (entry.glow == balHeightGlow && ! hasHeight)
            continue;
        g.setColour (theme.colour (0.3f));
        drawSpacedText (g, entry.letter, entry.letterX, 319.0f, 1.0f, 0);
        drawGlowText (g, rowGlows[(size_t)entry.glow], quorwidgets::fixed (entry.value, 1), entry.valueX, 319.0f, 0.0f, theme.colour (0.7f), 0);
    }
    // One percent sign at the value column's edge serves all the balance figures.
    drawGlowText (g, rowGlows[balPercentGlow], "%", 171.0f, 319.0f, 0.0f, theme.colour (0.7f), 2);
}

void ReadoutPanel::paint (juce::Graphics& g)
{
    g.setFont (theme.font (10.0f));
    g.setColour (theme.colour (0.4f));
    drawSpacedText (g, "READOUT", 85.0f, 20.0f, 3.0f, 4);

    if (anyAlarm())
    {
        drawGlowDot (g, lampGlow, {45.0f, 17.0f}, 4.0f, theme.colour (0.7f), 1);
    }
    else
    {
        // The unlit lamp spans 41 to 49 by 13 to 21, so its centre is the same (45, 17) that the
        // lit dot and cellAt use.
        g.setColour (theme.colour (0.3f));
        g.fillEllipse (41.0f, 13.0f, 8.0f, 8.0f);
    }

    // These baselines and font sizes repeat those in buildRowKeys; a row moved in only one place
    // would be repainted in the wrong area.
    paintRow (g, rowGlows[pkInGlow], "PK IN", 5, 55, pkInText(), 55, 13, false, false);
    paintRow (g, rowGlows[clipDepthGlow], "CLIP DEPTH", 5, 76, clipDepthText(), 76, 13, false, clipDepthAlarm());
    paintRow (g, rowGlows[clipPercentGlow], "CLIP %", 5, 97, clipPercentText(), 97, 13, false, false);
    const auto faint = theme.colour (0.18f);
    paintSeparator (g, 107.0f, true, faint);

    paintRow (g, rowGlows[trimGlow], "TRIM", 54, 136, trimText(), 136, 13, false, false);
    paintRow (g, rowGlows[tpGlow], "TP", 54, 158, tpText(), 158, 13, false, false);
    paintRow (g, rowGlows[tpMaxGlow], "TP MAX", 5, 183, tpMaxText(), 183, 13, false, tpMaxAlarm());
    paintSeparator (g, 197.0f, true, faint);

    // The larger loudness figure sits 8 pixels below its label. The value's baseline, 229, is the
    // one that counts for culling and repainting.
    paintRow (g, rowGlows[lufsGlow], "LUFS-I", 5, 221, lufsText(), 229, 18, true, lufsAlarm());
    paintMatchRow (g);
    paintRow (g, rowGlows[lraGlow], "LRA", 5, 263, lraText(), 263, 13, false, false);

    // The solid separator belongs to the lower rows, so a panel with neither LFE nor groups ends
    // here.
    if (! hasLowerSection)
        return;
    paintSeparator (g, 279.0f, false, faint);
    if (hasLfe)
    {
        paintRow (g, rowGlows[lfeGlow], "LFE PEAK", 5, 297, lfeText(), 297, 13, false, false);
        drawGlowDot (g, lfeDotGlow, {66.0f, 293.0f}, 3.0f, theme.colour (0.95f), 1);
    }
    if (hasGroups)
        paintClipBalance (g);
}
