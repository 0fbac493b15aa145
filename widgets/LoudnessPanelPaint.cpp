// How the loudness panel draws its rows. All geometry comes from rowTop().
#include "LoudnessPanel.h"

#include "FallbackText.h"
#include "KnobIcons.h"
#include "WidgetConventions.h"

#include <cmath>

namespace
{
// Inset at both sides, used by labelArea and paintValueRow so that values end at width - 4 in
// either. Separators, tints and the TP MAX dot spell out 4.0f themselves, so a new inset has to be
// changed there too.
constexpr float pad = 4.0f;

/** A level's colour with its alpha multiplied, rounded and capped. */
juce::Colour scaled (juce::Colour colour, float factor)
{
    // Clamping comes before the narrowing cast, since a factor above 1 could otherwise wrap round
    // to a faint colour. An alpha of 255 at factor 0.45 gives 114.75, hence 115.
    const auto alpha = juce::jlimit (0, 255, juce::roundToInt ((float)colour.getAlpha() * factor));
    return colour.withAlpha ((juce::uint8)alpha);
}

// Escaped byte strings need explicit UTF-8 decoding, because juce::String built from a plain char
// pointer expects ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::Rectangle<float> labelArea (float top, float width)
{
    return {pad, top, width - 2.0f * pad, LoudnessPanel::rowHeight};
}

// Guards geometry rather than text: NaN fails both comparisons inside jlimit and would pass
// through it into a rectangle.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

juce::String LoudnessPanel::matchValueText (float value)
{
    static const auto minus = utf8 ("\xe2\x88\x92");
    if (! std::isfinite (value))
        return {};
    // The negative branch flips the sign first, so that juce::String adds no ASCII hyphen of its
    // own: -2.3 is formatted as 2.3 and then prefixed.
    return value < 0.0f ? minus + juce::String (-value, 1) : "+" + juce::String (value, 1);
}

juce::String LoudnessPanel::correlationText (float value)
{
    // A negative number brings its own ASCII hyphen from juce::String, so only the plus sign has
    // to be added.
    return (value >= 0.0f ? "+" : "") + juce::String (value, 2);
}

void LoudnessPanel::paintValueRow (juce::Graphics& g,
                                   int index,
                                   const juce::String& label,
                                   float value,
                                   float labelLevel,
                                   float valueLevel,
                                   float valueSize,
                                   double flashUntil,
                                   double now,
                                   int labelX) const
{
    // rowTop can return fractions when the panel is squeezed, so the text box is rounded to whole
    // pixels. At width 200 and labelX 27 it is 169 wide and ends at 196.
    const auto area =
        juce::Rectangle<float> ((float)labelX, rowTop (index), (float)getWidth() - (float)labelX - pad, rowHeight).toNearestInt();
    g.setColour (theme.colour (labelLevel));
    g.setFont (theme.font (11.0f));
    g.drawText (label, area, juce::Justification::centredLeft, false);

    g.setColour (theme.colour (now < flashUntil ? 0.85f : valueLevel));
    g.setFont (theme.font (valueSize));
    g.drawText (juce::String (value, 1), area, juce::Justification::centredRight, false);
}

void LoudnessPanel::paintSeparator (juce::Graphics& g, float y, bool dashed) const
{
    const juce::Line<float> line (4.0f, y, (float)getWidth() - 4.0f, y);
    if (dashed)
    {
        // 4 pixels drawn, 3 skipped; the 2 passed below is the length of this array and must
        // follow it.
        static constexpr float pattern[] = {4.0f, 3.0f};
        g.setColour (theme.colour (0.3f));
        g.drawDashedLine (line, pattern, 2, 1.0f);
        return;
    }
    g.setColour (scaled (theme.colour (0.18f), 0.45f));
    g.drawLine (line, 1.0f);
}

void LoudnessPanel::paint (juce::Graphics& g)
{
    // Read once per frame, so that all flashes and pulses are judged at the same instant.
    const auto now = widgetrules::nowMillis();
    const auto width = (float)getWidth();

    paintValueRow (g, peakOutRow, "PEAK OUT", peakOut, 0.3f, 0.7f, 14.0f, 0.0, now);

    if (hasLfe)
    {
        const auto top = rowTop (lfePeakRow);
        // A negative top means the row has no place, so no tint is drawn. The tint goes before the
        // text, which would otherwise be covered.
        if (top >= 0.0f)
        {
            g.setColour (scaled (theme.colour (0.3f), 0.08f));
            g.fillRect (juce::Rectangle<float> (4.0f, top, width - 8.0f, rowHeight));
        }
        // The value brightens from -3.0 upwards: -2.9 is drawn at level 0.95, -3.1 at 0.7.
        paintValueRow (g, lfePeakRow, "LFE PEAK", lfePeak, 0.3f, lfePeak >= -3.0f ? 0.95f : 0.7f, 14.0f, 0.0, now);
    }

    if (stereo)
        paintCorrelationRow (g, now);

    paintSeparator (g, rowTop (grSlowRow) - 1.0f, false);
    paintGainRows (g, now);
    paintSeparator (g, rowTop (trimRow) - 2.0f, true);
    paintTrimRows (g, now);
    paintTpMaxRow (g, now);
    paintSeparator (g, rowTop (lufsIRow) - 1.0f, false);

    // Integrated loudness gets the largest type, 18 against 14 for the other values, and a
    // brighter resting level.
    paintValueRow (g, lufsIRow, "LUFS-I", lufsI, 0.3f, 0.85f, 18.0f, lufsIFlashUntil, now);
    if (reference51)
        paintValueRow (g, tpOutRow, "TP OUT", tpOut, 0.3f, 0.7f, 14.0f, 0.0, now);
    if (referenceAvailable && rowTop (refRow) >= 0.0f)
        paintReferenceRow (g);
    paintMatchRow (g, now);

    paintValueRow (g, lufsSRow, "LUFS-S", lufsS, 0.3f, 0.7f, 14.0f, 0.0, now);
    paintValueRow (g, lufsMRow, "LUFS-M", lufsM, 0.3f, 0.7f, 14.0f, 0.0, now);
    paintValueRow (g, lraRow, "LRA", lra, 0.3f, 0.7f, 14.0f, lraFlashUntil, now);
    paintValueRow (g, plrRow, "PLR", plr, 0.3f, 0.7f, 14.0f, 0.0, now);

    if (groupShown)
        paintGroupRows (g);

    paintSeparator (g, rowTop (resetRow) - 2.0f, true);
    paintResetButton (g, now);
}

// Draws a reduction, held as a negative number, as a bar growing from the left. The bar ends 62
// pixels short of the right edge, which leaves space for the number that paintValueRow puts there.
void LoudnessPanel::paintGainBar (juce::Graphics& g, float top, float value) const
{
    const juce::Rectangle<float> bar ((float)getWidth() - 122.0f, top + 7.0f, 60.0f, 8.0f);
    g.setColour (theme.colour (0.3f));
    g.drawRect (bar, 1.0f);
    // Six units fill the 60 pixels, so -2.5 gives 25 pixels and -9 stays at 60. Positive and
    // non-finite values give an empty bar.
    const auto fill = juce::jlimit (0.0f, 6.0f, -finiteOr (value, 0.0f)) / 6.0f * 60.0f;
    if (fill > 0.0f)
    {
        g.setColour (theme.colour (0.7f));
        g.fillRect (bar.withWidth (fill));
    }
}

void LoudnessPanel::paintGainRows (juce::Graphics& g, double now) const
{
    const auto slowTop = rowTop (grSlowRow);
    {
        // Restores the graphics state after the icon, so nothing it sets reaches the drawing that
        // follows.
        const juce::Graphics::ScopedSaveState state (g);
        drawComposureIcon (g, {4.0f, slowTop + 5.5f, 16.0f, 11.0f}, theme);
    }
    paintValueRow (g, grSlowRow, "GR SLOW", grSlow, 0.3f, 0.7f, 14.0f, 0.0, now, 27);
    paintGainBar (g, slowTop, grSlow);

    const auto fastTop = rowTop (grFastRow);
    {
        const juce::Graphics::ScopedSaveState state (g);
        drawGripIcon (g, {4.0f, fastTop + 5.5f, 16.0f, 11.0f}, theme);
    }
    paintValueRow (g, grFastRow, "GR FAST", grFast, 0.3f, 0.7f, 14.0f, 0.0, now, 27);
    paintGainBar (g, fastTop, grFast);

    // Has neither icon nor bar, but keeps the indent of 27 so its label lines up with the two rows
    // above.
    paintValueRow (g, grMaxRow, "GR MAX", grMax, 0.3f, 0.7f, 14.0f, grMaxFlashUntil, now, 27);
}

void LoudnessPanel::paintTrimRows (juce::Graphics& g, double now) const
{
    const auto width = (float)getWidth();
    g.setColour (theme.colour (0.3f));
    g.setFont (theme.font (11.0f));
    g.drawText ("TRIM",
                juce::Rectangle<float> (52.0f, rowTop (trimRow), width - 56.0f, rowHeight),
                juce::Justification::centredLeft,
                false);

    // Starts at 52 like the TRIM label above and reuses the colour and font set for it.
    const juce::Rectangle<float> area (52.0f, rowTop (trimPeakRow), width - 56.0f, rowHeight);
    g.drawText ("TRIM PEAK", area, juce::Justification::centredLeft, false);

    // The flash outranks the level. After that a finite peak above 0 is brightest, while exactly
    // 0.0 stays at the normal 0.7.
    const auto level = now < trimPeakFlashUntil ? 0.85f : (std::isfinite (trimPeak) && trimPeak > 0.0f ? 0.95f : 0.7f);
    g.setColour (theme.colour (level));
    g.setFont (theme.font (14.0f));
    g.drawText (juce::String (trimPeak, 1), area, juce::Justification::centredRight, false);
}

void LoudnessPanel::paintTpMaxRow (juce::Graphics& g, double now) const
{
    const auto top = rowTop (tpMaxRow);
    const auto area = labelArea (top, (float)getWidth());
    const auto labelFont = theme.font (11.0f);
    g.setColour (theme.colour (0.3f));
    g.setFont (labelFont);
    g.drawText ("TP MAX", area, juce::Justification::centredLeft, false);

    // Measured with the label's own font, so the dot keeps its 18-pixel gap if the theme's font
    // changes.
    const auto dotX = 4.0f + labelFont.getStringWidthFloat ("TP MAX") + 18.0f;
    g.setColour (theme.colour (tpMaxDotLit (now) ? 0.85f : 0.3f));
    g.fillEllipse (dotX, top + 7.0f, 8.0f, 8.0f);

    // The flash affects the number alone; the dot follows tpMaxDotLit.
    g.setColour (theme.colour (now < tpMaxFlashUntil ? 0.85f : 0.7f));
    g.setFont (theme.font (14.0f));
    g.drawText (juce::String (tpMax, 1), area, juce::Justification::centredRight, false);
}

// Draws a meter centred in the row, with the number at the right. correlationState picks the look:
// 0 is steady, 1 pulses once a second, 2 is brighter and pulses twice a second. The pulse scales
// the bar, needle and number, while label and scale stay still.
void LoudnessPanel::paintCorrelationRow (juce::Graphics& g, double now) const
{
    const auto top = rowTop (corrRow);
    const auto width = (float)getWidth();
    const auto t = now / 1000.0;
    auto base = theme.colour (0.7f);
    auto s = 1.0f;
    // The factor swings between 0.6 and 1.0 here, and between 0.4 and 1.0 in state 2.
    if (correlationState == 1)
        s = 0.8f + 0.2f * (float)std::sin (juce::MathConstants<double>::twoPi * t);
    else if (correlationState == 2)
    {
        base = theme.colour (0.85f);
        s = 0.7f + 0.3f * (float)std::sin (2.0 * juce::MathConstants<double>::twoPi * t);
    }

    const auto area = labelArea (top, width);
    g.setColour (theme.colour (0.3f));
    g.setFont (theme.font (11.0f));
    g.drawText ("CORR", area, juce::Justification::centredLeft, false);

    // Works out to half the width, the zero point of the scale; 35 pixels to either side stand for
    // -1 and +1.
    const auto k = (width - 8.0f) / 2.0f + 4.0f;
    const auto c = top + 11.0f;
    g.setColour (scaled (theme.colour (0.3f), 0.5f));
    g.fillRect (juce::Rectangle<float> (k - 35.0f, c - 0.5f, 70.0f, 1.0f));
    g.setColour (theme.colour (0.3f));
    g.fillRect (juce::Rectangle<float> (k - 35.5f, c - 2.0f, 1.0f, 4.0f));
    g.fillRect (juce::Rectangle<float> (k - 0.5f, c - 3.0f, 1.0f, 6.0f));
    g.fillRect (juce::Rectangle<float> (k + 34.5f, c - 2.0f, 1.0f, 4.0f));

    // A correlation of 0.5 puts the needle 17.5 pixels right of centre. Out-of-range values stop
    // at the ends and non-finite ones rest at zero.
    const auto n = k + juce::jlimit (-1.0f, 1.0f, finiteOr (correlation, 0.0f)) * 35.0f;
    // Within half a pixel of the centre the bar is left out and the needle alone marks the value.
    if (std::abs (n - k) > 0.5f)
    {
        g.setColour (scaled (base, s));
        // jmin picks the left edge, since the rectangle needs a positive width: with k = 100 and
        // -0.5 it runs from 82.5 to 100.
        g.fillRect (juce::Rectangle<float> (juce::jmin (k, n), c - 4.0f, std::abs (n - k), 8.0f));
    }
    // The needle is a little stronger than the bar, 0.72 against 0.6 at the low point of state 1,
    // capped at full alpha.
    g.setColour (scaled (base, juce::jmin (1.2f * s, 1.0f)));
    g.fillRect (juce::Rectangle<float> (n - 1.0f, c - 5.6f, 2.0f, 11.2f));

    g.setColour (scaled (base, s));
    g.setFont (theme.font (14.0f));
    g.drawText (correlationText (correlation), area, juce::Justification::centredRight, false);
}

void LoudnessPanel::paintReferenceRow (juce::Graphics& g) const
{
    const auto top = rowTop (refRow);
    g.setColour (theme.colour (0.3f));
    g.setFont (theme.font (11.0f));
    g.drawText ("REF", labelArea (top, (float)getWidth()), juce::Justification::centredLeft, false);

    const auto box = referenceToggleBox();
    g.setColour (theme.colour (0.18f));
    // The half-pixel inset keeps the 1-pixel stroke inside the box, and jmax stops a tiny box from
    // giving a negative size.
    g.drawRoundedRectangle (box.getX() + 0.5f,
                            box.getY() + 0.5f,
                            juce::jmax (0.0f, box.getWidth() - 1.0f),
                            juce::jmax (0.0f, box.getHeight() - 1.0f),
                            3.0f,
                            1.0f);

    g.setFont (theme.font (10.0f));
    // The selected half is filled and its text cut out in the background colour; the other has dim
    // text and no fill.
    const auto half = [&] (juce::Rectangle<float> area, const char* text, bool selected)
    {
        if (selected)
        {
            g.setColour (theme.colour (0.85f));
            g.fillRoundedRectangle (area.reduced (1.0f), 3.0f);
            g.setColour (theme.backgroundColour());
        }
        else
        {
            g.setColour (theme.colour (0.3f));
        }
        g.drawText (text, area.toNearestInt(), juce::Justification::centred, false);
    };
    // The two calls get opposite flags, so exactly one half is lit. LIVE takes the first 32 pixels
    // and 5.1 the rest.
    half (box.withWidth (32.0f), "LIVE", ! reference51);
    half (box.withTrimmedLeft (32.0f), "5.1", reference51);
}

void LoudnessPanel::paintMatchRow (juce::Graphics& g, double now) const
{
    static const auto matchLabel = utf8 ("MATCH \xe2\x96\xb3");
    static const auto driftLabel = utf8 ("DRIFT \xe2\x96\xb3");
    static const auto toTrim = utf8 ("\xe2\x86\x92 TRIM");

    const auto top = rowTop (matchRow);
    const auto area = labelArea (top, (float)getWidth());
    const auto swelling = now < driftSwellUntil;
    // During a swell, label and value pulse together twice a second between 0.4 and 1.0; otherwise
    // the factor is unused.
    const auto s = swelling ? 0.7f + 0.3f * (float)std::sin (2.0 * juce::MathConstants<double>::twoPi * (now / 1000.0)) : 1.0f;

    g.setColour (swelling ? scaled (theme.colour (0.85f), s) : theme.colour (0.3f));
    g.setFont (theme.font (11.0f));
    fallbacktext::drawText (g, matchHeld ? driftLabel : matchLabel, area, juce::Justification::centredLeft);

    // A value that is not finite leaves the label standing alone.
    if (std::isfinite (matchValue))
    {
        const auto text = matchValueText (matchValue);
        g.setColour (swelling ? scaled (theme.colour (0.85f), s) : theme.colour (0.7f));
        g.setFont (theme.font (14.0f));
        fallbacktext::drawText (g, text, area, juce::Justification::centredRight);
    }

    // Independent of the value: the button's visibility has its own flag, and its outline comes
    // from matchButtonBox().
    if (matchButtonVisible)
    {
        const auto box = matchButtonBox();
        g.setColour (theme.colour (matchButtonHover ? 0.85f : 0.3f));
        g.drawRoundedRectangle (box, 8.5f, 1.0f);
        g.setColour (theme.colour (matchButtonHover ? 0.85f : 0.7f));
        g.setFont (theme.font (10.0f));
        fallbacktext::drawText (g, toTrim, box.toNearestInt().toFloat(), juce::Justification::centred);
    }
}

void LoudnessPanel::paintGroupRows (juce::Graphics& g) const
{
    const auto top = rowTop (groupLufsIRow);
    if (top >= 0.0f)
    {
        g.setColour (scaled (theme.colour (0.3f), 0.1f));
        // 66 is three rows of 22, one tint behind the whole group, laid down before the texts.
        g.fillRect (juce::Rectangle<float> (4.0f, top, (float)getWidth() - 8.0f, 66.0f));
    }
    const auto labelLevel = groupDimmed ? 0.3f : 0.7f;
    const auto valueLevel = groupDimmed ? 0.7f : 0.85f;
    // Group rows have no flash, so both times are passed as 0.0, and 0 < 0 is false.
    paintValueRow (g, groupLufsIRow, "GROUP LUFS-I", groupLufsI, labelLevel, valueLevel, 14.0f, 0.0, 0.0);
    paintValueRow (g, groupTpMaxRow, "GROUP TP MAX", groupTpMax, labelLevel, valueLevel, 14.0f, 0.0, 0.0);
    paintValueRow (g, groupLraRow, "GROUP LRA", groupLra, labelLevel, valueLevel, 14.0f, 0.0, 0.0);
    paintSeparator (g, rowTop (groupTpMaxRow), false);
    paintSeparator (g, rowTop (groupLraRow), false);
}

void LoudnessPanel::paintResetButton (juce::Graphics& g, double now) const
{
    const auto width = (float)getWidth();
    const auto top = rowTop (resetRow);
    // 3.3 above and below the 15.4 high box make up the 22-pixel row; the radius of 7.7 is half
    // its height, giving round ends.
    const juce::Rectangle<float> box (width - 60.0f, top + 3.3f, 56.0f, 15.4f);
    const auto flashing = now < resetFlashUntil;

    // Pressed outranks flash and hover: the button is filled and the text takes the background
    // colour.
    if (resetPressed)
    {
        g.setColour (theme.colour (0.7f));
        g.fillRoundedRectangle (box, 7.7f);
        g.setColour (theme.backgroundColour());
    }
    else
    {
        // A flash outranks hover. Hover brightens just the outline, as the text colour below
        // ignores it.
        g.setColour (theme.colour (flashing ? 0.85f : (resetHover ? 0.7f : 0.3f)));
        g.drawRoundedRectangle (box, 7.7f, 1.0f);
        g.setColour (theme.colour (flashing ? 0.85f : 0.3f));
    }
    g.setFont (theme.font (11.0f));
    g.drawText ("reset",
                juce::Rectangle<int> (juce::roundToInt (width - 60.0f), juce::roundToInt (top + 3.3f), 56, 15),
                juce::Justification::centred,
                false);
}
