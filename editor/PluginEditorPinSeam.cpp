#include "PluginEditor.h"

#include "editor/EditorClock.h"

// Minimal pin for the timer and callback side; the help-line work replaces this file with the
// full help rules (showHelp, clearUnpinnedHelp and the rest live there).
void PluginEditor::pinHelp (const juce::String& text, int milliseconds)
{
    tooltipStrip.setText (text);
    helpPinnedUntil = editorclock::deadlineAfter ((std::uint32_t) juce::jmax (0, milliseconds));
    helpPinned = true;
}
