/*
 * Offers each key to onKey first, then to the list, and reports a selected row that the list's own
 * handling changed.
 */
#include "browser/BrowserListBox.h"

bool BrowserListBox::keyPressed (const juce::KeyPress& key)
{
    if (auto handler = onKey; handler && handler (key))
        return true;

    const int before = getSelectedRow (0);
    if (! juce::ListBox::keyPressed (key))
        return false;

    const int after = getSelectedRow (0);
    if (after != before)
        if (auto moved = onKeyboardRowChange)
            moved (after);
    return true;
}
