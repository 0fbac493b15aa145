/*
 * Paints the card from the layout that measure left behind: the panel, the titled sections with
 * their separators, then the legend and the footer. Each drawing step advances x by the same
 * widths that gestureWidth and legendItemWidth added up, so columns and centring hold as long as
 * both sides change together. The helpers set no colour; paint picks one from the window's palette
 * before it calls them.
 */
#include "ModKeysCard.h"

#include "PaletteRegistry.h"
#include "UiPalette.h"

namespace
{
const juce::String twice (juce::CharPointer_UTF8 ("\xc3\x97"
                                                  "2"));

// Centres the font's height in the row, then goes down by the ascent: a font 14 high with an
// ascent of 11, in a row of 20 at top 100, gives 100 + 3 + 11 = 114.
float baselineIn (const juce::Font& font, float top, float height)
{
    return top + (height - font.getHeight()) / 2.0f + font.getAscent();
}

// Draws at a fractional x on the baseline and returns the text's width.
float drawRun (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    glyphs.draw (g);
    return font.getStringWidthFloat (text);
}

const char* nameOfBit (int bit)
{
    return bit == ModKeysCard::shift ? "Shift" : (bit == ModKeysCard::alt ? "Alt" : "Ctrl");
}
} // namespace

float ModKeysCard::paintPointer (juce::Graphics& g, const juce::String& letter, float x, float rowTop) const
{
    const float f = fontHeight;
    const juce::Font font (f);
    const float baseline = baselineIn (font, rowTop, static_cast<float> (rowHeight));
    const float letterWidth = drawRun (g, font, letter, x, baseline);

    // An arrow cursor with two click arcs at its tip, in a square standing on the baseline.
    const float side = 0.95f * f;
    // At font 12 this is 1.02, so the one-pixel floor takes effect below about 11.8.
    const float stroke = juce::jmax (0.085f * f, 1.0f);
    const auto square = juce::Rectangle<float> (x + letterWidth + 0.15f * f, baseline - side, side, side).reduced (stroke / 2.0f);
    // Maps fractions of the square to pixels, with (0, 0) at the top left, so the shape scales
    // with the font.
    const auto at = [&square] (float fx, float fy)
    { return juce::Point<float> (square.getX() + fx * square.getWidth(), square.getY() + fy * square.getHeight()); };

    juce::Path arrow;
    const juce::Point<float> corners[] = {at (0.36f, 0.26f),
                                          at (0.36f, 0.98f),
                                          at (0.52f, 0.82f),
                                          at (0.64f, 1.0f),
                                          at (0.75f, 0.95f),
                                          at (0.63f, 0.77f),
                                          at (0.86f, 0.75f)};
    arrow.startNewSubPath (corners[0]);
    for (size_t i = 1; i < std::size (corners); ++i)
        arrow.lineTo (corners[i]);
    arrow.closeSubPath();
    g.fillPath (arrow);

    juce::Path arcs;
    // The arrow's point is the centre of both arcs. JUCE measures these angles clockwise from
    // twelve o'clock, so -1.4765 to -0.0942 radians runs from about -85 to -5 degrees, the quarter
    // up and left of the tip.
    const auto tip = corners[0];
    for (const float radius : {0.19f, 0.34f})
        arcs.addCentredArc (
            tip.x, tip.y, radius * square.getWidth(), radius * square.getHeight(), 0.0f, -1.4765f, -0.0942f, true);
    g.strokePath (arcs, juce::PathStrokeType (0.9f * stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Has to equal pointerWidth for the same letter and font.
    return letterWidth + 0.15f * f + side;
}

void ModKeysCard::paintGesture (juce::Graphics& g, const Entry& entry, float x, float rowTop) const
{
    const juce::Font font (fontHeight);
    const float baseline = baselineIn (font, rowTop, static_cast<float> (rowHeight));
    const float space = font.getStringWidthFloat (" ");

    // Same bit order and spacing as gestureWidth; a change in one without the other could let the
    // gesture run into the action column.
    for (const int bit : {shift, ctrl, alt, ctrlAlso})
        if ((entry.modifiers & bit) != 0)
            x += drawRun (g, font, nameOfBit (bit), x, baseline) + space;

    switch (entry.mouse)
    {
        case drag:
            x += drawRun (g, font, "Drag", x, baseline);
            break;
        case held:
            x += drawRun (g, font, "held", x, baseline);
            break;
        case click:
            x += paintPointer (g, "L", x, rowTop);
            break;
        case rightClick:
            x += paintPointer (g, "R", x, rowTop);
            break;
        case doubleClick:
            x += paintPointer (g, "L", x, rowTop) + space;
            x += drawRun (g, font, twice, x, baseline);
            break;
        default:
            break;
    }

    // The action column's position comes from the layout, so x needn't advance past the detail.
    if (entry.detail.isNotEmpty())
        drawRun (g, font, entry.detail, x + space, baseline);
}

int ModKeysCard::legendTop() const
{
    // Starts half a row below the longest section. Five rows of 21 with margin 14 and title height
    // 20 give 14 + 20 + 105 + 10 = 149.
    return margin + titleHeight + static_cast<int> (mostEntries()) * rowHeight + rowHeight / 2;
}

void ModKeysCard::paintLegend (juce::Graphics& g) const
{
    const auto items = legendItems();
    if (items.empty())
        return;

    const juce::Font font (fontHeight);
    const float space = font.getStringWidthFloat (" ");
    // Without a usable split the first range takes all the items and the second is empty and
    // skipped. With three items and a split of 1 the lines are [0, 1) and [1, 3).
    const size_t split = legendSplit > 0 && legendSplit < items.size() ? legendSplit : items.size();
    const std::pair<size_t, size_t> lines[] = {{0, split}, {split, items.size()}};

    int top = legendTop();
    for (const auto& [from, to] : lines)
    {
        if (from == to)
            continue;
        const float rowTop = static_cast<float> (top);
        const float baseline = baselineIn (font, rowTop, static_cast<float> (rowHeight));
        float x = (static_cast<float> (getWidth()) - legendRunWidth (items, from, to)) / 2.0f;
        for (size_t i = from; i < to; ++i)
        {
            const auto& item = items[i];
            if (item.symbol == LegendSymbol::twice)
                x += drawRun (g, font, twice, x, baseline);
            else
                x += paintPointer (g, item.symbol == LegendSymbol::leftPointer ? "L" : "R", x, rowTop);
            // The gap is added after the last item too, which does no harm because x starts afresh
            // on the next line.
            x += space + drawRun (g, font, item.title, x + space, baseline) + 1.2f * fontHeight;
        }
        top += rowHeight;
    }
}

void ModKeysCard::paint (juce::Graphics& g)
{
    // Windows share one palette, so this has to run before the first colour is read.
    applyPaletteFor (this);
    // setRows empties the layout, and the section loop indexes it, so it has to be filled first.
    // Measuring here doesn't resize the card.
    if (! layoutValid || layout.size() != sections.size())
        measure (fontHeight);

    const auto& palette = UiPalette::current();
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    g.setColour (palette[UiPalette::menuPanel]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (palette[UiPalette::border]);
    // Inset by half the 1.4 stroke so that the border isn't cut off at the edges.
    g.drawRoundedRectangle (0.7f, 0.7f, w - 1.4f, h - 1.4f, 6.0f, 1.4f);

    const juce::Font rowFont (fontHeight);
    const juce::Font titleFont (titleFontHeight);
    for (size_t s = 0; s < sections.size(); ++s)
    {
        const auto& section = sections[s];
        const auto& place = layout[s];

        g.setColour (palette[UiPalette::secondaryText]);
        drawRun (g,
                 titleFont,
                 section.title,
                 place.x,
                 baselineIn (titleFont, static_cast<float> (margin), static_cast<float> (titleHeight)));

        g.setColour (palette[UiPalette::mainText]);
        for (size_t j = 0; j < section.entries.size() && j < place.rows.size(); ++j)
        {
            const auto& rowPlace = place.rows[j];
            const float top = static_cast<float> (rowPlace.top);
            paintGesture (g, section.entries[j], rowPlace.gestureX, top);
            drawRun (g,
                     rowFont,
                     section.entries[j].action,
                     rowPlace.actionX,
                     baselineIn (rowFont, top, static_cast<float> (rowHeight)));
        }

        if (s + 1 < sections.size())
        {
            // The middle of the 24-pixel gap, 12 before the next section. The line is as tall as
            // this section's title and rows, not those of the longest section.
            const float lineX = layout[s + 1].x - static_cast<float> (sectionGap) / 2.0f;
            g.setColour (palette[UiPalette::separator]);
            g.fillRect (
                juce::Rectangle<float> (lineX,
                                        static_cast<float> (margin),
                                        1.0f,
                                        static_cast<float> (titleHeight) +
                                            static_cast<float> (section.entries.size() * static_cast<size_t> (rowHeight))));
        }
    }

    g.setColour (palette[UiPalette::secondaryText]);
    paintLegend (g);

    if (footer.isNotEmpty())
    {
        const auto items = legendItems();
        // Has to agree with the legend rows measure reserved: none, one or two.
        const int legendRows = items.empty() ? 0 : (legendSplit > 0 ? 2 : 1);
        const int top = legendTop() + legendRows * rowHeight;
        // drawText uses the context's font, which drawRun doesn't set.
        g.setFont (rowFont);
        g.drawText (footer, juce::Rectangle<int> (0, top, getWidth(), rowHeight), juce::Justification::centred, false);
    }
}
