#pragma once

#include <juce_core/juce_core.h>

// Bank keys name a preset or folder by its path below the bank root, with '/'
// between the parts, so that the host state and the favourites survive a bank
// that moves. Every function here refuses anything that would leave the bank.
namespace k4748p
{
/** A key both directions accept: pieces that are not empty, ".", "..", nor start
    with '~', and hold no '\\', ':' or control character; no piece over 255 bytes
    and no whole path over what the file system takes. */
bool isStorableBankKey (const juce::String& key);

/** The file's key, its letter case as on disk; empty outside the bank or when not storable. */
juce::String bankKeyForFile (const juce::File& file);

/** The file a key names inside the root (it need not exist); empty for a refused key. */
juce::File fileForBankKey (const juce::String& key);

/** The folder (the root or one inside the bank) joined with a relative name of
    one or more pieces; empty when either is empty or the result would leave the bank. */
juce::File joinPath (const juce::File& folder, const juce::String& name);

/** True for the root itself and for any path inside it (letter case as given). */
bool isInBank (const juce::File& fileOrFolder);

} // namespace k4748p
