/*
 * Runs a paged popup menu inside a parent component: it measures and places a page, turns mouse
 * positions and keys into a hovered row and segment, and reports the chosen id through a hook.
 * show() has to fill the page list first, because page() and row() return null while that list is
 * empty. Mouse and keyboard share hoverIndex and hoverSegment, which the painting code reads too.
 * A final pick goes through choose(), which closes the menu before calling the hook, while a page
 * link goes through setPage() and leaves the menu open.
 */
#include "InlineMenu.h"

#include <cmath>

InlineMenu::Item::Item (int itemId, juce::String itemText, bool isEnabled, bool isTicked, juce::String helpLine)
    : id (itemId), text (std::move (itemText)), enabled (isEnabled), ticked (isTicked), help (std::move (helpLine))
{
}

// enabled keeps its default of false, as it does for separators, so neither kind of row counts as
// selectable.
InlineMenu::Item::Item (juce::String headerText) : text (std::move (headerText)), header (true) {}

InlineMenu::Item::Item() : separator (true) {}

void InlineMenu::Backdrop::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

InlineMenu::InlineMenu()
{
    setWantsKeyboardFocus (true);
    setVisible (false);
    // backdrop is a member, so this callback cannot outlive the menu it captures.
    backdrop.onClick = [this] { close(); };
}

InlineMenu::~InlineMenu() = default;

//==============================================================================
int InlineMenu::heightOf (const Item& item) noexcept
{
    if (item.separator)
        return separatorHeight;
    return item.header ? headerHeight : rowHeight;
}

// The upper limits are applied last and win over minimumWidth: an area 120 wide gives 112, not
// 150. The height is the plain sum of the rows and both paddings, and is not limited to the area.
juce::Point<int> InlineMenu::sizeFor (const Page& rows, int areaWidth)
{
    const juce::Font itemFont (itemFontHeight);
    const juce::Font headerFont (headerFontHeight);

    int width = minimumWidth;
    int height = 2 * topPadding;
    for (const auto& item : rows)
    {
        height += heightOf (item);
        if (item.separator)
            continue;

        const auto& font = item.header ? headerFont : itemFont;
        int need = 0;
        if (item.segments.empty())
        {
            // The 38 matches paintRow(), which starts the text at 22 and leaves 16 free on the
            // right for the page arrow.
            need = static_cast<int> (std::ceil (font.getStringWidthFloat (item.text))) + 38;
        }
        else
        {
            // Cells are equally wide, so the widest label sizes them all, labels of undrawn
            // segments included. Three segments with a widest label of 40 need 70 * 3 + 4 = 214,
            // which cellBounds() splits back into cells of 70.
            int widest = 0;
            for (const auto& segment : item.segments)
                widest = juce::jmax (widest, static_cast<int> (std::ceil (font.getStringWidthFloat (segment.text))) + 30);
            need = widest * static_cast<int> (item.segments.size()) + 4;
        }
        width = juce::jmax (width, need);
    }

    width = juce::jmin (width, maximumWidth, areaWidth - 2 * edgeGap);
    return {juce::jmax (width, 0), height};
}

// Opens below and right of the anchor, slides left at the right edge and flips above at the bottom
// edge. In a 400 by 300 area at the origin, a 150 by 200 menu anchored at (300, 250) would pass
// the limits 396 and 296, so it lands at (246, 50).
juce::Rectangle<int> InlineMenu::placement (juce::Point<int> size, juce::Point<int> at, juce::Rectangle<int> inside)
{
    const int w = size.x;
    const int h = size.y;
    const int right = inside.getRight() - edgeGap;
    const int bottom = inside.getBottom() - edgeGap;

    int x = at.x;
    if (x + w > right)
        x = right - w;

    int y = at.y;
    if (y + h > bottom)
    {
        y = at.y - h;
        if (y < inside.getY() + edgeGap)
        {
            // Fits neither below nor above: pinned to the bottom, beside the anchor.
            y = bottom - h;
            // With the same sizes and the anchor at (100, 150), flipping would give y = -50, so y
            // becomes 96 and x moves to 104. When neither side has room, x keeps its earlier
            // value.
            if (at.x + edgeGap + w <= right)
                x = at.x + edgeGap;
            else if (at.x - w - edgeGap >= inside.getX() + edgeGap)
                x = at.x - w - edgeGap;
        }
    }

    // Left and top are clamped last, so a menu larger than the area keeps its first rows in view
    // and overruns the far edge instead.
    x = juce::jmax (x, inside.getX() + edgeGap);
    y = juce::jmax (y, inside.getY() + edgeGap);
    return {x, y, w, h};
}

juce::Rectangle<int> InlineMenu::cellBounds (int index, int count, int menuWidth, int top, int height) noexcept
{
    // The division can leave pixels over, and the last cell takes them: a width of 153 with three
    // segments gives 49, 49 and 51. A count of 0 is raised to 1 to avoid dividing by zero.
    const int c = (menuWidth - 4) / juce::jmax (count, 1);
    const int x = 2 + index * c;
    const int w = index == count - 1 ? menuWidth - x - 2 : c;
    return {x, top, w, height};
}

//==============================================================================
void InlineMenu::show (juce::Component& parent,
                       juce::Point<int> at,
                       juce::Rectangle<int> inside,
                       std::vector<Page> newPages,
                       std::function<void (int)> selectHook)
{
    // Leaves a menu that is already open untouched, its hook included.
    if (newPages.empty())
        return;

    pages = std::move (newPages);
    onSelect = std::move (selectHook);
    anchor = at;
    area = inside;

    if (backdrop.getParentComponent() != &parent)
        parent.addChildComponent (backdrop);
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);

    backdrop.setBounds (area);
    backdrop.setVisible (true);
    // The backdrop is raised first; in the other order it would cover the menu and take its
    // clicks.
    backdrop.toFront (false);
    toFront (true);

    // Relies on pages, anchor and area being set above. Focus comes last because JUCE gives it
    // only to a component that is showing.
    setPage (0);
    setVisible (true);
    grabKeyboardFocus();
}

void InlineMenu::close()
{
    setVisible (false);
    backdrop.setVisible (false);
    // Destroys the items, so a pointer from row() must not be used after close().
    pages.clear();
    onSelect = nullptr;
    currentPage = 0;
    hoverIndex = -1;
    hoverSegment = -1;
}

void InlineMenu::setPage (int newPage)
{
    if (newPage < 0 || newPage >= static_cast<int> (pages.size()))
        return;

    currentPage = newPage;
    // These indices belong to the page being left.
    hoverIndex = -1;
    hoverSegment = -1;
    if (onHelpLine)
        onHelpLine ({});

    // Each page has its own size but starts from the same anchor, so a taller page may flip to the
    // other side.
    setBounds (placement (sizeFor (pages[static_cast<size_t> (currentPage)], area.getWidth()), anchor, area));
    repaint();
}

const InlineMenu::Page* InlineMenu::page() const noexcept
{
    if (currentPage < 0 || currentPage >= static_cast<int> (pages.size()))
        return nullptr;
    return &pages[static_cast<size_t> (currentPage)];
}

const InlineMenu::Item* InlineMenu::row (int index) const noexcept
{
    const auto* rows = page();
    if (rows == nullptr || index < 0 || index >= static_cast<int> (rows->size()))
        return nullptr;
    return &(*rows)[static_cast<size_t> (index)];
}

//==============================================================================
int InlineMenu::segmentAt (int x, const Item& item) const
{
    const int n = static_cast<int> (item.segments.size());
    const int w = getWidth();
    if (n == 0 || x <= 1 || x >= w - 2)
        return -1;

    const int c = (w - 4) / n;
    // The cap gives the leftover pixels to the last cell, as cellBounds() does: with a width of
    // 153 and three segments, x = 150 yields 148 / 49 = 3, which becomes 2.
    const int index = juce::jmin ((x - 2) / juce::jmax (c, 1), n - 1);
    return item.segments[static_cast<size_t> (index)].id > 0 || item.header ? index : -1;
}

InlineMenu::Hit InlineMenu::hitAt (juce::Point<int> p) const
{
    const auto* rows = page();
    if (rows == nullptr || ! getLocalBounds().contains (p))
        return {};

    // Must step exactly as paint() does, or a click would land on another row than the one drawn.
    int y = topPadding;
    for (size_t i = 0; i < rows->size(); ++i)
    {
        const auto& item = (*rows)[i];
        const int h = heightOf (item);
        if (p.y >= y && p.y < y + h)
        {
            if (item.separator || item.header || ! item.enabled)
                return {};
            if (item.segments.empty())
                return {static_cast<int> (i), -1};
            const int segment = segmentAt (p.x, item);
            return segment >= 0 ? Hit{static_cast<int> (i), segment} : Hit{};
        }
        y += h;
    }
    return {};
}

void InlineMenu::sendHelpLine()
{
    if (! onHelpLine)
        return;

    // Stays empty when no row or segment is hovered, which tells the receiver to clear its text.
    juce::String line;
    if (const auto* item = row (hoverIndex))
    {
        if (item->segments.empty())
            line = item->help;
        else if (hoverSegment >= 0 && hoverSegment < static_cast<int> (item->segments.size()))
            line = item->segments[static_cast<size_t> (hoverSegment)].help;
    }
    onHelpLine (line);
}

// Takes the id by value and copies the hook, since close() destroys the item and clears onSelect.
void InlineMenu::choose (int id)
{
    // The hook runs with the menu closed, so it may open a new menu at once.
    const auto hook = onSelect;
    close();
    if (hook)
        hook (id);
}

// An id of -102 opens page 2, because 102 - 100 is 2. A link to a page that does not exist changes
// nothing.
void InlineMenu::activate (const Item& item)
{
    if (item.isPageLink())
        setPage (item.linkedPage());
    else
        choose (item.id);
}

//==============================================================================
void InlineMenu::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.getPosition());
    if (hit.row == hoverIndex && hit.segment == hoverSegment)
        return;

    hoverIndex = hit.row;
    hoverSegment = hit.segment;
    sendHelpLine();
    repaint();
}

void InlineMenu::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex < 0)
        return;

    hoverIndex = -1;
    hoverSegment = -1;
    if (onHelpLine)
        onHelpLine ({});
    repaint();
}

// The row under the release counts, not the one pressed. JUCE also delivers the release when the
// pointer has left the component, and hitAt() then finds nothing.
void InlineMenu::mouseUp (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.getPosition());
    const auto* item = row (hit.row);
    if (item == nullptr)
        return;

    if (item->segments.empty())
        activate (*item);
    else if (hit.segment >= 0)
        choose (item->segments[static_cast<size_t> (hit.segment)].id);
}

//==============================================================================
bool InlineMenu::moveHover (int start, int step)
{
    const auto* rows = page();
    if (rows == nullptr)
        return false;

    for (int i = start; i >= 0 && i < static_cast<int> (rows->size()); i += step)
    {
        const auto& item = (*rows)[static_cast<size_t> (i)];
        if (! item.enabled || item.separator || item.header)
            continue;

        int firstSelectable = -1;
        for (size_t s = 0; s < item.segments.size() && firstSelectable < 0; ++s)
            if (item.segments[s].id >= 1)
                firstSelectable = static_cast<int> (s);
        if (! item.segments.empty() && firstSelectable < 0)
            continue;

        // Keeps the current segment index if it is selectable in the new row, so moving up or down
        // stays in the same column.
        if (item.segments.empty())
            hoverSegment = -1;
        else if (hoverSegment < 0 || hoverSegment >= static_cast<int> (item.segments.size()) ||
                 item.segments[static_cast<size_t> (hoverSegment)].id < 1)
            hoverSegment = firstSelectable;
        hoverIndex = i;

        sendHelpLine();
        repaint();
        return true;
    }
    return false;
}

// Skips segments with an id of 0 or less and returns false at the end of the row, which lets the
// left key go on to change the page.
bool InlineMenu::moveSegment (int step)
{
    const auto* item = row (hoverIndex);
    if (item == nullptr || item->segments.empty())
        return false;

    for (int s = hoverSegment + step; s >= 0 && s < static_cast<int> (item->segments.size()); s += step)
    {
        if (item->segments[static_cast<size_t> (s)].id > 0)
        {
            hoverSegment = s;
            sendHelpLine();
            repaint();
            return true;
        }
    }
    return false;
}

bool InlineMenu::backToFirstPage()
{
    if (currentPage == 0)
        return false;
    setPage (0);
    return true;
}

bool InlineMenu::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if (code == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        close();
        return true;
    }

    if (pages.empty())
        return false;

    const auto* item = row (hoverIndex);
    const bool hasSegments = item != nullptr && ! item->segments.empty();

    if (code == juce::KeyPress::upKey)
    {
        // With nothing hovered this starts at -2 and finds no row, while the down key starts at 0.
        moveHover (hoverIndex - 1, -1);
        return true;
    }
    if (code == juce::KeyPress::downKey)
    {
        moveHover (hoverIndex + 1, 1);
        return true;
    }
    if (code == juce::KeyPress::homeKey)
    {
        // Clearing the segment first makes Home land on the first selectable one, whereas End
        // keeps the column.
        hoverIndex = -1;
        hoverSegment = -1;
        if (! moveHover (0, 1))
        {
            // moveHover() reports nothing when it fails, so the cleared hover has to be announced
            // here.
            sendHelpLine();
            repaint();
        }
        return true;
    }
    if (code == juce::KeyPress::endKey)
    {
        // Not null here: pages is not empty, and currentPage is either 0 or an index setPage() has
        // checked.
        const auto* rows = page();
        moveHover (static_cast<int> (rows->size()) - 1, -1);
        return true;
    }
    if (code == juce::KeyPress::rightKey)
    {
        if (hasSegments)
            return moveSegment (1);
        if (item != nullptr && item->isPageLink())
        {
            setPage (item->linkedPage());
            return true;
        }
        return false;
    }
    if (code == juce::KeyPress::leftKey)
    {
        if (hasSegments && moveSegment (-1))
            return true;
        return backToFirstPage();
    }
    if (code == juce::KeyPress::returnKey && item != nullptr)
    {
        if (! hasSegments)
        {
            // item may be gone after this call, so return at once.
            activate (*item);
            return true;
        }
        if (hoverSegment >= 0 && hoverSegment < static_cast<int> (item->segments.size()))
        {
            choose (item->segments[static_cast<size_t> (hoverSegment)].id);
            return true;
        }
        return false;
    }
    return false;
}
