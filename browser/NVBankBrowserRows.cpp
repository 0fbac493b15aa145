// The preset rows: star, name and folder column, the click rules and the detail line.
#include "browser/NVBankBrowser.h"

#include "browser/GlyphFitLAF.h"
#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"
#include "store/BankKeys.h"
#include "store/BankRoot.h"
#include "store/Favourites.h"
#include "store/PresetFile.h"

#include <cmath>

// Draws the preset rows and turns presses on them into star changes, loads, the menu and the
// detail text. Painting and hit testing share one star square worked out from the row height, so
// the drawn star and the clickable one agree: at height 24 it is 18 wide and sits 3 in from the
// left and top. When a press changes the selection, selectedRowsChanged first notes the previous
// row and the press time, and listBoxItemClicked uses them to put the selection back if the press
// was on a star. Star changes go to the stored favourites first and are then reloaded for drawing.
juce::Rectangle<int> NVBankBrowser::starArea (int rowHeight)
{
    const int g = juce::jmax (1, rowHeight / 8);
    const int s = juce::jmax (1, rowHeight - 2 * g);
    return {g, g, s, s};
}

bool NVBankBrowser::isStarredRow (int row) const
{
    if (! juce::isPositiveAndBelow (row, presets.size()))
        return false;
    // A file for which no bank key can be made counts as not starred.
    const auto key = k4748p::bankKeyForFile (presets[row]);
    return key.isNotEmpty() && favourites.contains (key, true);
}

bool NVBankBrowser::isInStarArea (int row, const juce::MouseEvent& e) const
{
    if (! juce::isPositiveAndBelow (row, presets.size()))
        return false;
    const auto area = starArea (presetList.getRowHeight());
    // The press position in the row's own coordinates.
    const auto inList = e.getEventRelativeTo (const_cast<BrowserListBox*> (&presetList)).getMouseDownPosition();
    // The true asks for the row's place relative to the list's corner, with scrolling included,
    // which is the frame inList is in. A press at y 58 on a row starting at 48 gives y 10.
    const auto rowBounds = presetList.getRowPosition (row, true);
    const int x = juce::roundToInt ((float)inList.x - (float)rowBounds.getX());
    const int y = juce::roundToInt ((float)inList.y - (float)rowBounds.getY());
    // The right and bottom edges are outside: at row height 24, x from 3 to 20 hits and 21 misses.
    return x >= area.getX() && x < area.getRight() && y >= area.getY() && y < area.getBottom();
}

// folders[0] is the bank root. Its own files show "root"; a file in Pads/Soft shows both folder
// names with a middle dot between them.
juce::String NVBankBrowser::folderColumnText (const juce::File& file) const
{
    if (folders.isEmpty())
        return {};
    const auto parent = file.getParentDirectory();
    if (parent == folders[0])
        return "root";
    return parent.getRelativePathFrom (folders[0]).replace ("/", juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

void NVBankBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    applyPaletteFor (this);
    if (! juce::isPositiveAndBelow (row, presets.size()))
        return;
    const auto& p = UiPalette::current();
    const auto file = presets[row];
    if (selected)
        g.fillAll (p[53]);

    const auto star = starArea (height);
    const bool starred = isStarredRow (row);
    g.setColour (starred ? p[48] : p[24]);
    // The chrome font has no star glyphs: the filled star, or its outline, is drawn.
    const auto path = makeStarPath ((float)star.getWidth(), (float)star.getHeight());
    const auto at = juce::AffineTransform::translation ((float)star.getX(), (float)star.getY());
    if (starred)
        g.fillPath (path, at);
    else
        g.strokePath (path, juce::PathStrokeType (juce::jmax (1.0f, (float)star.getWidth() * 0.08f)), at);

    const int textX = star.getRight() + juce::roundToInt (0.3f * (float)height);
    const int padR = juce::roundToInt (0.2f * (float)height);
    int avail = juce::jmax (0, width - padR - textX);

    // Filled only in the views, whose rows can come from different folders. In a folder listing
    // the name gets the whole width.
    const auto column = listMode != 0 ? folderColumnText (file) : juce::String();
    if (column.isNotEmpty())
    {
        const juce::Font font (0.5f * (float)height);
        // The column gets its text width plus some air, but at most half of the space, so a long
        // folder path cannot push out the name. At height 20, a text 50 wide asks for 58; with 100
        // available it gets 50 and the name keeps the other 50.
        const int colW =
            juce::jmin ((int)std::ceil (font.getStringWidthFloat (column)) + juce::roundToInt (0.4f * (float)height), avail / 2);
        g.setFont (font);
        g.setColour (p[24]);
        g.drawText (column, width - padR - colW, 0, colW, height, juce::Justification::centredRight, true);
        avail -= colW;
    }

    g.setColour (p[23]);
    g.setFont (juce::Font (0.6f * (float)height));
    g.drawText (file.getFileNameWithoutExtension(), textX, 0, avail, height, juce::Justification::centredLeft, true);
}

// Runs for selections made by key or by code as well as by mouse, so the press marks are cleared
// first and set only if a mouse button is down right now.
void NVBankBrowser::selectedRowsChanged (int)
{
    previousSelectedRow = currentSelectedRow;
    currentSelectedRow = presetList.getSelectedRow (0);
    selectionByPress = false;
    selectionPressTime = {};
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getCurrentModifiers().isAnyMouseButtonDown())
        {
            selectionByPress = true;
            selectionPressTime = source.getLastMouseDownTime();
            break;
        }
}

void NVBankBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // True only if this very press selected the row; the matching press times rule out an older
    // selection. With row 2 selected, a press on the star of row 5 records 2 as previous, and the
    // selection returns to 2. If row 5 was already selected, no change was recorded and it stays
    // selected.
    const bool pressSelected = selectionByPress && currentSelectedRow == row && selectionPressTime != juce::Time() &&
                               selectionPressTime == e.mouseDownTime;
    // Copied now, because selecting a row below runs selectedRowsChanged again and overwrites the
    // member.
    const int prev = previousSelectedRow;
    selectionByPress = false;

    const bool right = e.mods.isPopupMenu();
    // The hold has already acted on this press, so it must not toggle a star or load the preset as
    // well.
    if (! right && presetHold.firedFor (e.mouseDownTime))
        return;

    folderClickedLast = false;
    if (right)
    {
        presetList.selectRow (row);
        showPresetMenu (row, e);
        showDetailFor (row);
        return;
    }

    if (isInStarArea (row, e))
    {
        toggleStar (row);
        if (pressSelected)
        {
            // Goes back without scrolling the list. With no usable earlier row, nothing stays
            // selected.
            if (juce::isPositiveAndBelow (prev, presets.size()) && prev != row)
                presetList.selectRow (prev, true, true);
            else
                presetList.deselectAllRows();
        }
        return;
    }

    showDetailFor (row);
    loadPresetRow (row, false);
}

void NVBankBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    // Two quick clicks on the star are two toggles and must not load the preset.
    if (! isInStarArea (row, e))
        loadPresetRow (row, true);
}

void NVBankBrowser::toggleStar (int row)
{
    if (! juce::isPositiveAndBelow (row, presets.size()))
        return;
    juce::String error;
    const bool starred = k4748p::toggleFavourite (presets[row], error);
    // On an error the returned state is not used, and the favourites in memory stay as they were.
    if (error.isNotEmpty())
    {
        setStatus (error);
        return;
    }
    // Must come before the repaint, since isStarredRow reads the reloaded favourites.
    reloadFavourites();
    const auto name = "\"" + presets[row].getFileNameWithoutExtension() + "\"";
    setStatus (name + (starred ? " starred." : " un-starred."));
    presetList.repaint();
    categoryList.repaint();
    // In a view the star can decide which rows belong there, so the list is refreshed and not just
    // redrawn.
    if (listMode != 0)
        postRefresh();
}

// Reads the file anew on each call. Tags come before the note: tags pad and soft with the note
// "Slow" give "pad, soft · Slow". An unreadable file replaces the text, so the previous preset's
// detail does not linger.
void NVBankBrowser::showDetailFor (int row)
{
    if (! juce::isPositiveAndBelow (row, presets.size()))
    {
        selectionDetail.clear();
        repaint();
        return;
    }
    k4748p::ValueRecord record;
    if (! k4748p::readPresetFile (presets[row], record))
        selectionDetail = "(unreadable preset)";
    else if (! record.tags.isEmpty())
        selectionDetail =
            record.tags.joinIntoString (", ") + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + record.note;
    else
        selectionDetail = record.note;
    repaint();
}

// Each part brings its own leading separator, so the result can follow a name directly. The tag
// "pad" without a note gives " ·  pad  (no description)".
juce::String NVBankBrowser::hoverDetailSuffix (const juce::StringArray& tags, const juce::String& note)
{
    const juce::String dot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
    juce::String text;
    if (! tags.isEmpty())
        text << dot << tags.joinIntoString (", ");
    if (note.isNotEmpty())
        text << dot << note;
    else
        text << "  (no description)";
    return text;
}

void NVBankBrowser::backgroundClicked (const juce::MouseEvent& e)
{
    // Row -1 stands for no preset.
    if (e.mods.isPopupMenu())
        showPresetMenu (-1, e);
}
