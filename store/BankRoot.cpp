/*
 * Works out once where the bank lies and keeps the editor's window width in the Default preset
 * there. Every question about the root ends in processRoot, whose first call computes the path and
 * tries to create the folder; the answer then stays the same for the whole process. The Default's
 * path is built from that root, and the writing code learns it through a locator function
 * installed here. Reading and writing the width both start from that path, and failures come back
 * as an empty file, 0, false or a message.
 */
#include "store/BankRoot.h"

#include "processor/Identifiers.h"
#include "store/BankFolders.h"
#include "store/PresetFile.h"
#include "store/SafeWrite.h"

namespace k4748p
{
namespace
{
const juce::String missingRootMessage { "The preset bank has no place: no Documents folder was found for this user. "
                                        "Create one (or set XDG_DOCUMENTS_DIR), then restart the host." };
const juce::String defaultIsFolderMessage { "The Default is a folder. Remove it." };
const juce::String defaultLockedMessage { "The Default is locked. Unlock it." };
const juce::String defaultWriteFailedMessage { "Cannot write the Default to the bank." };
const juce::String windowOnlyNote { "Window size only - no startup sound is stored here yet. Save over this preset to set one." };

juce::File computeAndCreateRoot()
{
    // Only the function's address is passed. Calling getDefaultPresetFile here would enter
    // processRoot again while its static is still being initialised, which the language does not
    // allow.
    setDefaultPresetLocator (&getDefaultPresetFile);
    auto root = bankRootFor (platform::specialFolder (platform::SpecialFolder::documents));

    // A failure here is reported by the first write, which creates the folder again.
    if (root != juce::File() && ! root.exists())
        root.createDirectory();

    return root;
}

const juce::File& processRoot()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait. An empty result is kept as well, so a Documents folder created later is seen only
    // after a restart, as the message tells the user.
    static const juce::File root = computeAndCreateRoot();
    return root;
}

// The writer's Default rules need to know where the Default is, before any other bank call.
[[maybe_unused]] const bool locatorInstalled = [] {
    setDefaultPresetLocator (&getDefaultPresetFile);
    return true;
}();
} // namespace

juce::File bankRootFor (const platform::FolderResult& documents)
{
    if (! documents.ok() || documents.folder.getFullPathName().isEmpty() || documents.folder == juce::File ("/"))
        return {};

    return documents.folder.getChildFile (ids::makerName).getChildFile (ids::productFolderName).getChildFile (ids::bankFolderName);
}

// Does the same as getBankRoot. Calling it early merely settles when the folder is looked up and
// created, since whichever bank call comes first does that work.
juce::File initBankRoot()
{
    return processRoot();
}

juce::File getBankRoot()
{
    return processRoot();
}

bool hasBankRoot()
{
    return processRoot() != juce::File();
}

juce::String describeMissingBankRoot()
{
    return missingRootMessage;
}

juce::File getDefaultPresetFile()
{
    const auto root = getBankRoot();
    if (root == juce::File())
        return {};

    return root.getChildFile (ids::defaultPresetName + ids::presetExtension);
}

// The reason is worked out from what lies at the path now, not from the write that failed, so call
// it straight after the failure. An empty file means either no root or an unknown cause, and is
// answered before the disk is asked.
juce::String describeDefaultWriteError (const juce::File& defaultFile)
{
    if (defaultFile == juce::File())
        return hasBankRoot() ? defaultWriteFailedMessage : missingRootMessage;

    const auto attributes = platform::getFileAttributes (defaultFile);
    if (attributes.isFolder)
        return defaultIsFolderMessage;
    if (attributes.isRegularFile && attributes.readOnly)
        return defaultLockedMessage;
    return defaultWriteFailedMessage;
}

int readDefaultWindowWidth()
{
    const auto defaultFile = getDefaultPresetFile();
    // Tested before reading, so a folder or a missing Default gives 0 without being opened as a
    // preset.
    if (! platform::getFileAttributes (defaultFile).isRegularFile)
        return 0;
    return readStoredWindowWidth (defaultFile);
}

// An existing Default is edited in place to keep its sound; otherwise a small new document is
// written. False means that the width was not stored.
bool writeDefaultWindowWidth (int width)
{
    const auto defaultFile = getDefaultPresetFile();
    if (defaultFile == juce::File())
        return false;

    if (platform::getFileAttributes (defaultFile).isRegularFile)
    {
        return editPresetFile (defaultFile,
                               [width] (juce::XmlElement& document)
                               {
                                   // A document with another root tag is turned down before
                                   // anything in it is changed.
                                   if (! document.getTagName().equalsIgnoreCase (ids::stateType))
                                       return false;
                                   setExtraInt (document, ids::editorWidthKey, width);
                                   return true;
                               });
    }

    juce::XmlElement document (ids::stateType);
    document.setAttribute (ids::formatAttribute, "1");
    setExtraValue (document, ids::presetNoteKey, windowOnlyNote);
    setExtraInt (document, ids::editorWidthKey, width);

    // The root is computed once, so a bank folder deleted since then has to be created again here.
    // createFolder returns an empty text on success, so a text that is not empty means failure.
    if (! getBankRoot().isDirectory() && createFolder (getBankRoot()).isNotEmpty())
        return false;

    // A folder at the Default's path makes this fail through the writability check.
    return writePresetXml (defaultFile, document, 0, -1, false);
}

} // namespace k4748p
