#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Several windows, each with its own theme, share the one palette the chrome reads
// (UiPalette::current). Each window registers the action that installs its palette, and the
// chrome calls applyPaletteFor with itself before it reads a colour. Message thread only.

/** Registers (or replaces) the window's palette action; a null window or an empty action is ignored. */
void registerPaletteSource (juce::Component* window, std::function<void()> apply);

/** Installs the palette of the live registered window that holds component (or is it); otherwise
    the newest live window's palette; with none registered, the current palette stays as it is. */
void applyPaletteFor (const juce::Component* component);

/** Drops the entries of windows that no longer exist. */
void prunePaletteRegistry();

/** Removes every entry of the window (its destructor calls this, then prunePaletteRegistry). */
void unregisterPaletteSource (const juce::Component* window);
