/*
 * Measures the gesture card, fits it to an area and shows or hides it together with its backdrop.
 * setRows stores the content and drops the old layout; placeIn takes its size from preferredSize,
 * which tries fonts through measure until the card fits. The last measure call leaves the font
 * height, legend split and row positions in members for the painting code, so the widths added up
 * here have to match what is drawn. show needs the card to have a parent before it can attach the
 * backdrop.
 */
#include "ModKeysCard.h"

#include "PaletteRegistry.h"
#include "UiPalette.h"

#include <cmath>

namespace
{
const juce::String& twiceMark()
{
    // The literal is split because a hex escape takes in all the hex digits that follow, so the 2
    // would become part of the second byte. The two bytes are the UTF-8 form of the multiplication
    // sign.
    static const juce::String mark (juce::CharPointer_UTF8 ("\xc3\x97"
                                                            "2"));
    return mark;
}

const char* modifierName (int bit)
{
    switch (bit)
    {
        case ModKeysCard::shift:
            return "Shift";
        case ModKeysCard::alt:
            return "Alt";
        // ctrl and ctrlAlso both land here, so an entry carrying both bits gets the word twice.
        default:
            return "Ctrl";
    }
}

constexpr int modifierBits[] = {ModKeysCard::shift, ModKeysCard::ctrl, ModKeysCard::alt, ModKeysCard::ctrlAlso};

float widthOf (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

// Letter, a gap of 0.15 f and a square of 0.95 f, the same sum paintPointer returns. At f = 12
// that is the letter plus 1.8 + 11.4 = 13.2.
float pointerWidth (const juce::Font& font, const char* letter, float f)
{
    return widthOf (font, letter) + 0.15f * f + 0.95f * f;
}
} // namespace

ModKeysCard::ModKeysCard() : footer ("Or map a MIDI controller: gear menu, MIDI.")
{
    backdrop.onClick = [this] { close(); };
}

ModKeysCard::~ModKeysCard() = default;

void ModKeysCard::setRows (Rows rows)
{
    sections = std::move (rows.sections);
    footer = std::move (rows.footer);
    layout.clear();
    // While this is false, paint measures again at the current font, but the bounds stay as they
    // are until placeIn runs.
    layoutValid = false;
    repaint();
}

//==============================================================================
float ModKeysCard::gestureWidth (const Entry& entry, float f)
{
    const juce::Font font (f);
    const float space = widthOf (font, " ");

    float w = 0.0f;
    // Each word brings its own trailing space, so the mouse part can follow directly, as in "Shift
    // Drag".
    for (const int bit : modifierBits)
        if ((entry.modifiers & bit) != 0)
            w += widthOf (font, modifierName (bit)) + space;

    switch (entry.mouse)
    {
        case drag:
            w += widthOf (font, "Drag");
            break;
        case held:
            w += widthOf (font, "held");
            break;
        case click:
            w += pointerWidth (font, "L", f);
            break;
        case rightClick:
            w += pointerWidth (font, "R", f);
            break;
        case doubleClick:
            w += pointerWidth (font, "L", f) + space + widthOf (font, twiceMark());
            break;
        default:
            break;
    }

    if (entry.detail.isNotEmpty())
        w += space + widthOf (font, entry.detail);
    return w;
}

std::vector<ModKeysCard::LegendItem> ModKeysCard::legendItems() const
{
    bool left = false, right = false, twice = false;
    for (const auto& section : sections)
    {
        for (const auto& entry : section.entries)
        {
            // A double click is drawn as the left pointer plus the twice mark, so it calls for
            // both legend items.
            left = left || entry.mouse == click || entry.mouse == doubleClick;
            right = right || entry.mouse == rightClick;
            twice = twice || entry.mouse == doubleClick;
        }
    }

    std::vector<LegendItem> items;
    if (left)
        items.push_back ({LegendSymbol::leftPointer, "Left click"});
    if (right)
        items.push_back ({LegendSymbol::rightPointer, "Right click"});
    if (twice)
        items.push_back ({LegendSymbol::twice, "Twice"});
    return items;
}

juce::StringArray ModKeysCard::legendTitles() const
{
    juce::StringArray titles;
    for (const auto& item : legendItems())
        titles.add (item.title);
    return titles;
}

float ModKeysCard::legendItemWidth (const LegendItem& item, float f)
{
    const juce::Font font (f);
    float symbol = 0.0f;
    switch (item.symbol)
    {
        case LegendSymbol::leftPointer:
            symbol = pointerWidth (font, "L", f);
            break;
        case LegendSymbol::rightPointer:
            symbol = pointerWidth (font, "R", f);
            break;
        case LegendSymbol::twice:
            symbol = widthOf (font, twiceMark());
            break;
    }
    return symbol + widthOf (font, " ") + widthOf (font, item.title);
}

// Covers the half-open range [from, to). The gap of 1.2 font heights goes before each item but the
// first, so an empty range gives 0.
float ModKeysCard::legendRunWidth (const std::vector<LegendItem>& items, size_t from, size_t to) const
{
    float w = 0.0f;
    for (size_t i = from; i < to; ++i)
        w += legendItemWidth (items[i], fontHeight) + (i > from ? 1.2f * fontHeight : 0.0f);
    return w;
}

size_t ModKeysCard::mostEntries() const
{
    size_t most = 0;
    for (const auto& section : sections)
        most = juce::jmax (most, section.entries.size());
    return most;
}

juce::Point<int> ModKeysCard::measure (float f)
{
    fontHeight = f;
    rowHeight = static_cast<int> (std::ceil (f * 1.4f));
    titleHeight = static_cast<int> (std::ceil (titleFontHeight * 1.6f));

    const juce::Font rowFont (f);
    const juce::Font titleFont (titleFontHeight);

    layout.assign (sections.size(), {});
    float sectionsWidth = 0.0f;
    for (size_t s = 0; s < sections.size(); ++s)
    {
        auto& place = layout[s];
        for (const auto& entry : sections[s].entries)
        {
            place.gestureWidth = juce::jmax (place.gestureWidth, gestureWidth (entry, f));
            place.actionWidth = juce::jmax (place.actionWidth, widthOf (rowFont, entry.action));
        }
        place.width = juce::jmax (widthOf (titleFont, sections[s].title),
                                  static_cast<float> (columnGap) + place.gestureWidth + place.actionWidth);
        sectionsWidth += place.width + (s > 0 ? static_cast<float> (sectionGap) : 0.0f);
    }

    const auto items = legendItems();
    float legendWidth = legendRunWidth (items, 0, items.size());
    legendSplit = 0;
    // Tries each break point and keeps the one whose longer line is shortest. For widths 80, 90
    // and 50 with gaps of 15 the full line is 250; breaking after one item gives max(80, 155) =
    // 155, after two max(185, 50) = 185, so legendSplit becomes 1. A split of 0 means one line.
    if (legendWidth > legendWrapWidth && items.size() >= 2)
    {
        float best = legendWidth;
        for (size_t k = 1; k < items.size(); ++k)
        {
            const float wider = juce::jmax (legendRunWidth (items, 0, k), legendRunWidth (items, k, items.size()));
            if (wider < best)
            {
                best = wider;
                legendSplit = k;
            }
        }
        legendWidth = best;
    }

    const float footerWidth = footer.isEmpty() ? 0.0f : widthOf (rowFont, footer);
    contentWidth = juce::jmax (legendWidth, sectionsWidth, footerWidth);

    const int width = static_cast<int> (std::ceil (contentWidth)) + 2 * margin;
    const bool hasLegend = ! items.empty();
    const bool hasFooter = footer.isNotEmpty();
    // Five rows at font 14.4 have a row height of 21 and a title height of 20: 105 + 20 + 28 =
    // 153, then 10 for the gap, 21 for a one-line legend and 21 for the footer give 205. legendTop
    // and paint repeat these steps and have to change with them.
    int height = static_cast<int> (mostEntries()) * rowHeight + titleHeight + 2 * margin;
    if (hasLegend || hasFooter)
        height += rowHeight / 2;
    if (hasLegend)
        height += legendSplit > 0 ? 2 * rowHeight : rowHeight;
    if (hasFooter)
        height += rowHeight;

    // The sections are centred as a group when the legend or footer is wider; otherwise x starts
    // at the margin.
    float x = (contentWidth - sectionsWidth) / 2.0f + static_cast<float> (margin);
    for (size_t s = 0; s < sections.size(); ++s)
    {
        auto& place = layout[s];
        place.x = x;
        for (size_t j = 0; j < sections[s].entries.size(); ++j)
            place.rows.push_back ({x,
                                   x + place.gestureWidth + static_cast<float> (columnGap),
                                   margin + titleHeight + static_cast<int> (j) * rowHeight});
        x += place.width + static_cast<float> (sectionGap);
    }

    layoutValid = true;
    return {width, height};
}

juce::Rectangle<int> ModKeysCard::preferredSize (juce::Rectangle<int> area)
{
    // Leaves 8 pixels free on each side once centred; a very small area counts as 0 rather than
    // negative.
    const int availableWidth = area.getWidth() > 16 ? area.getWidth() - 16 : 0;
    const int availableHeight = area.getHeight() > 16 ? area.getHeight() - 16 : 0;

    // The first pass keeps the legend on one line at each font size and the second allows a break,
    // so a smaller font is preferred to a broken legend.
    const float wrapWidths[] = {1.0e9f, static_cast<float> (availableWidth - 2 * margin)};
    for (const float wrap : wrapWidths)
    {
        legendWrapWidth = wrap;
        // Whole tenths, so the steps never drift: 14.4, 14.3, ... 12.0.
        for (int tenths = 144; tenths >= 120; --tenths)
        {
            const auto size = measure (static_cast<float> (tenths) / 10.0f);
            if (size.x <= availableWidth && size.y <= availableHeight)
                return {0, 0, size.x, size.y};
        }
    }

    // Nothing fitted, so the smallest font is used and the card may be larger than the area.
    const auto size = measure (smallestFont);
    return {0, 0, size.x, size.y};
}

void ModKeysCard::placeIn (juce::Rectangle<int> area)
{
    const auto size = preferredSize (area);
    setBounds (area.getX() + area.getWidth() / 2 - size.getWidth() / 2,
               area.getY() + area.getHeight() / 2 - size.getHeight() / 2,
               size.getWidth(),
               size.getHeight());
    backdrop.setBounds (area);
}

void ModKeysCard::show()
{
    // Without a parent the backdrop could never catch the click that closes the card.
    if (auto* parent = getParentComponent(); parent != nullptr && backdrop.getParentComponent() == nullptr)
        parent->addChildComponent (backdrop);

    backdrop.setVisible (true);
    setVisible (true);
    // Backdrop first, then the card, or the backdrop would cover it.
    backdrop.toFront (false);
    toFront (false);
}

void ModKeysCard::close()
{
    // Read before hiding, so a repeated close finds both hidden and doesn't call onClose a second
    // time.
    const bool wasShowing = isVisible() || backdrop.isVisible();
    setVisible (false);
    backdrop.setVisible (false);
    if (wasShowing && onClose)
        onClose();
}

void ModKeysCard::mouseDown (const juce::MouseEvent&)
{
    close();
}
