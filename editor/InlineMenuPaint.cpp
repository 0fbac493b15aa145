/*
 * Draws the current page of the menu: panel and border first, then the rows from top to bottom.
 * paint() advances by heightOf(), the same walk hitAt() uses, and hands each row to paintRow(),
 * which draws a separator, a header, a plain row or a segmented row. Segmented rows take their
 * cells from cellBounds(), so drawing, measuring and hit testing depend on the same numbers and
 * have to be changed together.
 */
#include "InlineMenu.h"

#include "PaletteRegistry.h"
#include "UiPalette.h"

void InlineMenu::paint (juce::Graphics& g)
{
    // Comes before the palette is read here and in the row painters.
    applyPaletteFor (this);
    const auto* rows = page();
    if (rows == nullptr)
        return;

    const auto& palette = UiPalette::current();
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    g.setColour (palette[UiPalette::menuPanel]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (palette[UiPalette::border]);
    // The inset of 0.7 is half the 1.4 stroke, which keeps the whole outline inside the bounds.
    g.drawRoundedRectangle (0.7f, 0.7f, juce::jmax (w - 1.4f, 0.0f), juce::jmax (h - 1.4f, 0.0f), 6.0f, 1.4f);

    int y = topPadding;
    for (size_t i = 0; i < rows->size(); ++i)
    {
        const auto& item = (*rows)[i];
        paintRow (g, item, static_cast<int> (i), y);
        y += heightOf (item);
    }
}

// x is the left edge of the slot and m the row's middle. The tick spans x + 7 to x + 16, so it
// ends before text that starts at 22.
void InlineMenu::paintTick (juce::Graphics& g, float x, float m) const
{
    juce::Path tick;
    tick.startNewSubPath (x + 7.0f, m);
    tick.lineTo (x + 10.5f, m + 3.5f);
    tick.lineTo (x + 16.0f, m - 4.0f);
    g.setColour (UiPalette::current()[UiPalette::accent]);
    g.strokePath (tick, juce::PathStrokeType (1.8f));
}

void InlineMenu::paintRow (juce::Graphics& g, const Item& item, int index, int y) const
{
    const auto& palette = UiPalette::current();
    const int w = getWidth();
    // Text runs from 22 to w - 16, which keeps it clear of the arrow drawn from w - 13.5 to w - 9.
    const int o = w - 38;
    const juce::Font itemFont (itemFontHeight);
    const juce::Font headerFont (headerFontHeight);
    const int n = static_cast<int> (item.segments.size());
    const float m = static_cast<float> (y + 11);

    if (item.separator)
    {
        g.setColour (palette[UiPalette::separator]);
        g.fillRect (10, y + 3, w - 20, 1);
        return;
    }

    if (item.header)
    {
        g.setColour (palette[UiPalette::secondaryText]);
        g.setFont (headerFont);
        if (n == 0)
        {
            g.drawText (item.text, juce::Rectangle<int> (22, y, o, headerHeight), juce::Justification::centredLeft, true);
            return;
        }
        // Header labels are drawn whatever their segment id, unlike the segments of normal rows,
        // and item.text is not used.
        for (int s = 0; s < n; ++s)
        {
            const auto cell = cellBounds (s, n, w, y, headerHeight);
            g.drawText (item.segments[static_cast<size_t> (s)].text,
                        juce::Rectangle<int> (cell.getX() + 22, y, cell.getWidth() - 24, headerHeight),
                        juce::Justification::centredLeft,
                        true);
        }
        return;
    }

    const auto textColour = palette[item.enabled ? UiPalette::mainText : UiPalette::disabledText];
    g.setFont (itemFont);

    if (n == 0)
    {
        // The fill goes down before the text, or it would cover it.
        if (index == hoverIndex)
        {
            g.setColour (palette[UiPalette::hoveredMenuFill]);
            g.fillRect (2, y, w - 4, rowHeight);
        }
        g.setColour (textColour);
        g.drawText (item.text, juce::Rectangle<int> (22, y, o, rowHeight), juce::Justification::centredLeft, true);
        if (item.ticked)
            paintTick (g, 0.0f, m);
        // Only links to a later page get an arrow: on page 1, id -102 shows one, while id -100,
        // which leads back to page 0, does not.
        if (item.isPageLink() && item.linkedPage() > currentPage)
        {
            juce::Path chevron;
            const float fw = static_cast<float> (w);
            chevron.startNewSubPath (fw - 13.5f, m - 4.0f);
            chevron.lineTo (fw - 9.0f, m);
            chevron.lineTo (fw - 13.5f, m + 4.0f);
            g.setColour (palette[UiPalette::secondaryText]);
            g.strokePath (chevron, juce::PathStrokeType (1.5f));
        }
        return;
    }

    for (int s = 0; s < n; ++s)
    {
        const auto& segment = item.segments[static_cast<size_t> (s)];
        // The cell stays blank but keeps its place, so the segments after it do not shift.
        if (segment.id <= 0)
            continue;

        const auto cell = cellBounds (s, n, w, y, rowHeight);
        if (index == hoverIndex && s == hoverSegment)
        {
            g.setColour (palette[UiPalette::hoveredMenuFill]);
            g.fillRect (cell);
        }
        // Set again for each segment, because the hover fill and the tick both change the colour.
        g.setColour (textColour);
        g.drawText (segment.text,
                    juce::Rectangle<int> (cell.getX() + 22, y, cell.getWidth() - 24, rowHeight),
                    juce::Justification::centredLeft,
                    true);
        if (segment.ticked)
            paintTick (g, static_cast<float> (cell.getX()) - 2.0f, m);
    }
}
