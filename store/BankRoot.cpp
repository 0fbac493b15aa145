#include "store/BankRoot.h"

#include "processor/Identifiers.h"

#include <cmath>

namespace k4748p
{
namespace
{
const juce::String missingRootMessage { "The preset bank has no place: no Documents folder was found for this user. "
                                        "Create one (or set XDG_DOCUMENTS_DIR), then restart the host." };
const juce::String defaultIsFolderMessage { "The Default is a folder. Remove it." };
const juce::String defaultLockedMessage { "The Default is locked. Unlock it." };
const juce::String defaultWriteFailedMessage { "Cannot write the Default to the bank." };

juce::File computeAndCreateRoot()
{
    auto root = bankRootFor (platform::specialFolder (platform::SpecialFolder::documents));

    // A failure here is reported by the first write, which creates the folder again.
    if (root != juce::File() && ! root.exists())
        root.createDirectory();

    return root;
}

const juce::File& processRoot()
{
    static const juce::File root = computeAndCreateRoot();
    return root;
}

// Rounds half to the even neighbour whatever the caller's rounding mode is.
double roundHalfToEven (double x)
{
    const auto lower = std::floor (x);
    const auto fraction = x - lower;

    if (fraction > 0.5)
        return lower + 1.0;
    if (fraction < 0.5)
        return lower;
    return std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0;
}
} // namespace

juce::File bankRootFor (const platform::FolderResult& documents)
{
    if (! documents.ok() || documents.folder.getFullPathName().isEmpty() || documents.folder == juce::File ("/"))
        return {};

    return documents.folder.getChildFile (ids::makerName).getChildFile (ids::productFolderName).getChildFile (ids::bankFolderName);
}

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

int windowWidthFromText (const juce::String& text)
{
    const auto value = text.getDoubleValue();
    if (! std::isfinite (value))
        return 0;

    const auto rounded = roundHalfToEven (value);
    if (rounded < (double) minDefaultWindowWidth || rounded > (double) maxDefaultWindowWidth)
        return 0;

    return (int) rounded;
}

int windowWidthFromDocument (const juce::XmlElement& document)
{
    if (! document.getTagName().equalsIgnoreCase (ids::stateType))
        return 0;

    for (auto* child : document.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (ids::extraElement) && child->getStringAttribute ("id") == ids::editorWidthKey)
            return windowWidthFromText (child->getStringAttribute ("value"));
    }

    return 0;
}

} // namespace k4748p
