/*
 * Shows the bank bar's help text when the pointer enters and clears it on exit.
 */
#include "editor/BarHoverHelp.h"

#include "editor/HelpTexts.h"
#include "editor/PluginEditor.h"

void BarHoverHelp::mouseEnter (const juce::MouseEvent&)
{
    editor->showHelp (helptexts::bankBar);
}

void BarHoverHelp::mouseExit (const juce::MouseEvent&)
{
    editor->showHelp ({});
}
