/*
 * Supplies the browser's category list with its rows, their painting, clicks and drag
 * descriptions, all read from the owner's state. Rows 0 and 1 are the two fixed entries; from row
 * 2 on, row minus 2 is the index into the owner's folders, and painting, clicking and dragging
 * must agree on that offset. The model keeps no list state of its own, and a null owner gives zero
 * rows and empty results.
 */
#include "browser/CatModel.h"

#include "browser/GlyphFitLAF.h"
#include "browser/NVBankBrowser.h"
#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

int BrowserCatModel::getNumRows()
{
    // Three folders give five rows.
    return owner == nullptr ? 0 : 2 + owner->folders.size();
}

juce::String BrowserCatModel::rowText (int row) const
{
    if (owner == nullptr)
        return {};
    if (row == 0)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85  Favorites (")) + juce::String (owner->favourites.size()) +
               ")";
    // The hit count is shown only in list mode 2; the other modes show the prompt instead.
    if (row == 1)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x8c\x95  Search (")) +
               (owner->listMode == 2 ? juce::String (owner->searchHitCount) : juce::String ("type above")) + ")";
    if (row == 2)
        return "All / root";
    // With three folders, row 5 gives index 3, which is outside, so the text is empty.
    if (! juce::isPositiveAndBelow (row - 2, owner->folders.size()))
        return {};
    return owner->folders[row - 2].getFileName();
}

// Draws in the colour already set on g, so the caller must set it first.
static void drawCategoryIcon (juce::Graphics& g, int row, juce::Rectangle<float> icon)
{
    const float side = icon.getWidth();
    if (row == 0)
    {
        g.fillPath (makeStarPath (side, side), juce::AffineTransform::translation (icon.getX(), icon.getY()));
        return;
    }
    // The lens sits up and to the left to leave room for the handle. With side 10 it spans 0.9 to
    // 7.1, and the handle runs from 6.5 to 9.2.
    const auto lens = icon.withSizeKeepingCentre (side * 0.62f, side * 0.62f).translated (-side * 0.1f, -side * 0.1f);
    g.drawEllipse (lens, juce::jmax (1.0f, side * 0.1f));
    g.drawLine (lens.getRight() - side * 0.06f,
                lens.getBottom() - side * 0.06f,
                icon.getRight() - side * 0.08f,
                icon.getBottom() - side * 0.08f,
                juce::jmax (1.0f, side * 0.12f));
}

void BrowserCatModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (owner == nullptr || ! juce::isPositiveAndBelow (row, getNumRows()))
        return;
    applyPaletteFor (owner);
    const auto& p = UiPalette::current();
    const auto h = (float)height;
    const int padL = juce::roundToInt (0.4f * h);
    const int indent = juce::roundToInt (0.55f * h);
    const int padR = juce::roundToInt (0.2f * h);
    const int line = juce::jmax (1, juce::roundToInt (0.1f * h));

    if (selected)
        g.fillAll (p[53]);
    // Painted after the selection fill, so the drag highlight lies on top when a row has both.
    if (row == owner->catHighlightRow)
    {
        g.fillAll (p[54]);
        g.setColour (p[48]);
        g.drawRect (0, 0, width, height, line);
    }

    juce::Colour colour;
    int x = padL;
    if (row == 0)
        colour = p[48];
    else if (row == 1)
        colour = owner->listMode == 2 ? p[48] : p[24];
    else
    {
        colour = selected ? p[23] : p[24];
        // Depth moves the text right: at height 20, padL is 8 and indent 11, so depth 2 starts at
        // 30.
        x = padL + indent * owner->folderDepth (row - 2);
    }
    g.setColour (colour);
    g.setFont (juce::Font (0.6f * h, selected ? juce::Font::bold : juce::Font::plain));

    auto text = rowText (row);
    // The chrome font has no star or magnifier: both are drawn.
    if (row < 2)
    {
        const float side = 0.6f * h;
        drawCategoryIcon (g, row, {(float)x, (h - side) * 0.5f, side, side});
        x += juce::roundToInt (side);
        // Keeps the text from the first space on, which drops the glyph; the two spaces that stay
        // separate the icon from the word.
        text = text.fromFirstOccurrenceOf (" ", true, false);
    }
    g.drawText (text, x, 0, juce::jmax (0, width - padR - x), height, juce::Justification::centredLeft, true);
}

void BrowserCatModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (owner == nullptr)
        return;
    const bool right = e.mods.isPopupMenu();
    // The release of a press that already opened the hold menu must not count as a click. The held
    // event itself carries the right button flag and so passes.
    if (! right && owner->categoryHold.firedFor (e.mouseDownTime))
        return;

    owner->folderClickedLast = true;
    if (row == 0)
        owner->showFavourites();
    else if (row == 1)
        owner->searchBox.grabKeyboardFocus();
    else if (row >= 2 && ! (owner->listMode == 0 && owner->selectedFolder == row - 2))
    {
        owner->showFolder (row - 2);
        owner->clearSearch();
    }
    owner->categoryList.selectRow (row);
    // The menu comes last, when the row is already selected.
    if (right)
        owner->showFolderMenu (row, e);
}

void BrowserCatModel::backgroundClicked (const juce::MouseEvent& e)
{
    if (owner != nullptr && e.mods.isPopupMenu())
        owner->showFolderMenu (-1, e);
}

juce::var BrowserCatModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (owner == nullptr || rows.size() != 1)
        return {};
    const int folderIndex = rows[0] - 2;
    // Index 0 is the root row, which cannot be dragged; a list box starts no drag for an empty
    // description.
    if (folderIndex < 1 || folderIndex >= owner->folders.size())
        return {};
    return "K4748FOLDER:" + owner->folders[folderIndex].getFullPathName();
}
