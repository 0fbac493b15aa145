#pragma once

#include "editor/PluginEditor.h"

#include <functional>

/** Shows the browser's menus in the editor, one scene at a time, and calls take with each scene's name. */
void takeMenuScreenshots (PluginEditor& editor, const std::function<void (const juce::String&)>& take);
