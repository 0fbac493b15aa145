/*
 * Offers a key to onKey first; the text editor gets what it declines.
 */
#include "browser/SearchEditor.h"

bool SearchEditor::keyPressed (const juce::KeyPress& key)
{
    if (auto handler = onKey; handler && handler (key))
        return true;
    return juce::TextEditor::keyPressed (key);
}
