#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens web pages, documents and folders with the desktop's handler. Only an https address or
// an existing regular file or folder is handed on, as one literal argument of xdg-open: no
// shell ever sees it, and a program is never run, even when the target is one.
namespace platform
{
struct OpenResult
{
    juce::String error; // empty when the handler was started

    bool ok() const noexcept { return error.isEmpty(); }
};

/** Refuses anything but an https:// address with a host and no spaces or control characters. */
OpenResult openWebAddress (const juce::String& address);

/** Refuses a missing target, anything but a regular file or a folder, and programs
    (files with an execute bit, desktop entries). The absolute path is handed on. */
OpenResult openFileOrFolder (const juce::File& target);

//==============================================================================
/** Starts argv[0] with the remaining entries as its arguments, without waiting for it;
    returns an error text, empty on success. */
using Launcher = std::function<juce::String (const juce::StringArray& argv)>;

/** Tests install a recorder so that nothing is started; an empty function restores the real launcher. */
void setLauncherOverride (Launcher launcher);
} // namespace platform
