/*
 * Takes drags of folders and presets, told apart by their description text, and passes the row
 * under the pointer to the hooks; -1 stands for no row.
 */
#include "browser/CatListBox.h"

bool CatListBox::isInterestedInDragSource (const SourceDetails& details)
{
    if (! details.description.isString())
        return false;
    const auto text = details.description.toString();
    return text.startsWith ("K4748FOLDER:") || text.endsWithIgnoreCase (".K4748Preset");
}

int CatListBox::rowAt (juce::Point<int> position)
{
    return getRowContainingPosition (position.x, position.y);
}

void CatListBox::itemDragEnter (const SourceDetails& details)
{
    itemDragMove (details);
}

void CatListBox::itemDragMove (const SourceDetails& details)
{
    if (auto hook = onDragOverRow)
        hook (rowAt (details.localPosition));
}

void CatListBox::itemDragExit (const SourceDetails&)
{
    if (auto hook = onDragOverRow)
        hook (-1);
}

void CatListBox::itemDropped (const SourceDetails& details)
{
    // The row is worked out before the hooks run, so nothing they change can shift it. The -1 ends
    // the hover before the drop is handled.
    const int row = rowAt (details.localPosition);
    if (auto hook = onDragOverRow)
        hook (-1);
    if (auto hook = onDropOnRow)
        hook (details.description.toString(), row);
}
