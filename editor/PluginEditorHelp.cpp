/*
 * Runs the help line, the clicks on it, the user guides, the preset folder and the stored default
 * size. Text reaches the strip in two ways: hover help gives way to a running pin and to the
 * help-line switch, while pinned messages ignore the switch and last until their deadline.
 * tickHelpLine() has to be called regularly, because it is what takes an expired pin off the
 * strip. Failures to open a guide or folder are reported as pinned messages.
 */
#include "PluginEditor.h"

#include "editor/EditorClock.h"
#include "editor/HelpTexts.h"
#include "platform/Opener.h"
#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessFlags.h"
#include "store/BankRoot.h"
#include "store/SettingsFiles.h"

namespace
{
const juce::String guideMissingMessage{"MANUALS - that guide is not installed yet."};

constexpr std::int32_t ignoredClickMs = 250, doubleClickMs = 800;

/** Flips a 0/1 process flag in one atomic step; returns the new value. */
int flip (std::atomic<int>& flag) noexcept
{
    int old = flag.load();
    // A failed exchange reloads old, so the new value is worked out afresh on each try. After
    // success old holds the value that was replaced, which is why the return line can repeat the
    // same expression. Any non-zero value flips to 0.
    while (! flag.compare_exchange_weak (old, old != 0 ? 0 : 1))
    {
    }
    return old != 0 ? 0 : 1;
}

bool isRightOrMiddle (const juce::ModifierKeys& mods) noexcept
{
    return mods.isRightButtonDown() || mods.isMiddleButtonDown();
}
} // namespace

//==============================================================================
bool PluginEditor::isHelpPinRunning() const noexcept
{
    return helpPinnedUntil != 0 && ! editorclock::hasPassed (helpPinnedUntil);
}

void PluginEditor::showHelp (const juce::String& text)
{
    if (isHelpPinRunning())
        return;
    // With help lines off this sets empty text instead of returning, so an earlier line does not
    // stay up.
    tooltipStrip.setText (processflags::helpLine.load() != 0 ? text : juce::String());
}

void PluginEditor::pinHelp (const juce::String& text, std::uint32_t durationMs)
{
    // A new pin replaces a running one at once, text and deadline alike; messages are not queued.
    tooltipStrip.setText (text);
    helpPinned = true;
    helpPinnedUntil = editorclock::deadlineAfter (durationMs);
}

void PluginEditor::clearUnpinnedHelp()
{
    if (isHelpPinRunning())
        return;
    stripHoverShown = false;
    tooltipStrip.clearNow();
}

void PluginEditor::tickHelpLine()
{
    if (helpPinned && ! isHelpPinRunning())
    {
        helpPinned = false;
        helpPinnedUntil = 0;
        tooltipStrip.setText ({});
    }

    // Pending text counts as well, or a line still waiting to appear could come up after help was
    // switched off.
    const bool showing = tooltipStrip.getShownText().isNotEmpty() || tooltipStrip.getPendingText().isNotEmpty();
    if (processflags::helpLine.load() == 0 && ! isHelpPinRunning() && showing)
        tooltipStrip.clearNow();
}

void PluginEditor::setTooltipsOn()
{
    const int on = flip (processflags::helpLine);
    // A settings file that cannot be saved leaves the switch flipped for this run only.
    k4748p::writeGlobalInt (ids::tooltipOnKey, on);

    // A pin left running would go on blocking hover help even after its text was gone.
    helpPinnedUntil = 0;
    helpPinned = false;
    if (on == 0)
        tooltipStrip.clearNow();
    else
        pinHelp (helptexts::helpLineWelcome, greetingMs);
}

void PluginEditor::toggleMouseWheel()
{
    k4748p::writeGlobalInt (ids::wheelOnKey, flip (processflags::wheel));
}

//==============================================================================
// The help line takes no clicks, so its area is the editor's own background.
juce::Rectangle<int> PluginEditor::helpLineArea() const
{
    return tooltipStrip.getBoundsInParent();
}

bool PluginEditor::isHelpLineBusy() const
{
    // While one of these is open, the strip gives no hover text and takes no clicks.
    return versionWindow.openFlag != 0 || modKeysCard.isVisible() || (bankBrowser != nullptr && bankBrowser->isVisible()) ||
           inlineMenu.isVisible();
}

void PluginEditor::mouseMove (const juce::MouseEvent& e)
{
    // The position is relative to eventComponent, so it can be compared with helpLineArea() only
    // when that is the editor itself.
    if (e.eventComponent == this && ! isHelpLineBusy() && helpLineArea().contains (e.getPosition()))
    {
        stripHoverShown = true;
        showHelp (helptexts::helpLineTurnOff);
    }
    else if (stripHoverShown)
    {
        stripHoverShown = false;
        // Dropped by showHelp() while a pin runs, so moving off the strip does not cut a message
        // short.
        showHelp ({});
    }
}

void PluginEditor::mouseExit (const juce::MouseEvent&)
{
    if (stripHoverShown)
    {
        stripHoverShown = false;
        showHelp ({});
    }
}

void PluginEditor::mouseDown (const juce::MouseEvent& e)
{
    // Read before the version window is closed below; otherwise the click that closes it could
    // also count as a click on the strip.
    const bool wasBusy = isHelpLineBusy();
    // Converted to editor coordinates, since the event may come from another component.
    const auto position = e.getEventRelativeTo (this).getPosition();

    if (versionWindow.openFlag != 0 && ! versionWindow.getBoundsInParent().contains (position))
    {
        versionWindow.openFlag = 0;
        versionWindow.setVisible (false);
    }

    // Right and middle clicks can close the version window above but do not flip the help line.
    if (isRightOrMiddle (e.mods) || isRightOrMiddle (juce::ModifierKeys::getCurrentModifiers()))
        return;

    const auto now = editorclock::now();
    // An ignored click does not restart the time: after one at 1000 ms, a click at 1200 is
    // dropped, and one at 1260 is again measured from 1000.
    const bool tooSoon = lastStripClickTime != 0 && editorclock::difference (now, lastStripClickTime) <= ignoredClickMs;
    if (e.eventComponent != this || wasBusy || isHelpLineBusy() || tooSoon)
        return;

    if (! helpLineArea().contains (position))
        return;

    // The second half of a double click must not undo the first: clicks at 1000 and 1400 ms, the
    // latter with a click count of 2, flip the switch once. The time is still stored below.
    const bool secondOfDouble = e.getNumberOfClicks() > 1 && lastStripClickTime != 0 &&
                                editorclock::difference (now, lastStripClickTime) <= doubleClickMs;
    // 0 means no click yet, so a click at clock value 0 is stored as 1.
    lastStripClickTime = now == 0 ? 1u : now;
    if (! secondOfDouble)
        setTooltipsOn();
}

//==============================================================================
void PluginEditor::buildUserGuidePaths()
{
    // Cleared first, so that an early return leaves empty paths, which openUserGuide() reports as
    // not installed.
    for (auto& path : userGuidePaths)
        path.clear();

    // Without a Documents folder the guides have no place; the paths stay empty.
    const auto documents = platform::specialFolder (platform::SpecialFolder::documents);
    if (! documents.ok() || documents.folder == juce::File())
        return;

    const auto folder =
        documents.folder.getChildFile (ids::makerName).getChildFile (ids::productFolderName).getChildFile ("User Guides");
    // Same order and number as userGuidePaths: the loop runs over that array and uses its index
    // here.
    const char* const editions[] = {"EN_D.pdf", "DE_D.pdf", "JA_D.pdf", "EN.pdf", "DE.pdf", "JA.pdf"};
    for (size_t i = 0; i < userGuidePaths.size(); ++i)
        userGuidePaths[i] = folder.getChildFile (ids::productName + " User Guide-" + editions[i]).getFullPathName();
}

void PluginEditor::openUserGuide (const juce::String& path)
{
    // Only a regular file is handed to the desktop: a folder, a device or nothing at all is "not installed".
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! platform::getFileAttributes (juce::File (path)).isRegularFile)
    {
        pinHelp (guideMissingMessage, messageMs);
        return;
    }

    if (const auto result = platform::openFileOrFolder (juce::File (path)); ! result.ok())
        pinHelp (result.error, messageMs);
}

void PluginEditor::openPresetFolder()
{
    const auto root = k4748p::getBankRoot();
    if (root == juce::File() || ! platform::getFileAttributes (root).isFolder)
        return;

    if (const auto result = platform::openFileOrFolder (root); ! result.ok())
        pinHelp (result.error, messageMs);
}

bool PluginEditor::writeDefaultSize()
{
    storeWindowWidth();
    const int width = getWidth();
    const bool written =
        bankBrowser != nullptr ? bankBrowser->writeDefaultWindowWidth (width) : k4748p::writeDefaultWindowWidth (width);
    // Stops before the current preset is touched or the host notified, so a failed write changes
    // neither.
    if (! written)
        return false;

    // The loaded Default's file time follows the rewritten file. Paths on Linux differ by case.
    const auto defaultFile = k4748p::getDefaultPresetFile();
    juce::String path, name;
    {
        // Path and name are copied under one lock so that both belong to the same preset. The lock
        // ends with this block, before setCurrentPreset() is called.
        const juce::ScopedLock lock (processor.presetStateLock);
        path = processor.getCurrentPresetPath();
        name = processor.getCurrentPresetName();
    }
    if (defaultFile != juce::File() && path == defaultFile.getFullPathName())
        processor.setCurrentPreset (defaultFile, name);

    // Rereads the list only while it is on view, and leaves it alone while a save or warning panel
    // is open over it.
    if (bankBrowser != nullptr && bankBrowser->isVisible() && ! bankBrowser->isSavePanelOpen() &&
        ! bankBrowser->isWarningPanelOpen())
        bankBrowser->rereadBank();

    processor.requestHostNotify(); // timer 3 tells the host
    return true;
}
