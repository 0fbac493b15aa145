#pragma once

#include <juce_core/juce_core.h>

// The desktop's Trash, kept the way file managers read it: every trashed item
// gets an info record saying where it came from and when, so it can be put back.
// An item is only ever renamed into a trash on its own file system: nothing is
// copied, and nothing is erased when no trash can take it.
namespace platform
{
enum class TrashOutcome
{
    moved,   // the item is in the trash, with its info record
    gone,    // nothing was at the path when the move was tried
    refused, // no trash can take the item; reason says why
    failed   // a trash was there but the move did not happen; error says why
};

struct TrashResult
{
    TrashOutcome outcome = TrashOutcome::failed;
    juce::File trashedItem; // files/NAME in the trash, when moved
    juce::File infoFile;    // info/NAME.trashinfo, when moved
    juce::String reason;    // one sentence for a refusal
    int error = 0;          // the system's error number for a failure

    bool moved() const noexcept { return outcome == TrashOutcome::moved; }
};

/** Moves a file, folder or link (never a link's target) into the trash. A
    refused or failed move leaves the item where it was and no info record. */
TrashResult trashItem (const juce::File& item);

/** $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that is unset or not
    absolute; empty when no home folder is known. Nothing is created. */
juce::File homeTrashFolder();

/** The trash a volume whose top folder is topFolder offers this user: topFolder/.Trash/UID
    when .Trash is a real folder with the sticky bit, else topFolder/.Trash-UID; folders
    are made (0700) when missing. Empty, with reason filled, when neither can be used. */
juce::File volumeTrashFolder (const juce::File& topFolder, juce::String& reason);

/** The Path value of an info record: the bytes of the path, with everything but
    letters, digits, "/" and "-_.~" written as %XX. */
juce::String encodeTrashPath (const juce::String& absolutePath);

} // namespace platform
