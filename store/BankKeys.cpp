/*
 * Translates between files and bank keys by working on path text, without looking at whether
 * anything exists on disk. Both directions pass through isStorableBankKey, which checks the length
 * of the whole path and then every piece, so a key made from a file is one that fileForBankKey
 * checks by the same rules. The root is asked for on each call, and without one every key is
 * refused.
 */
#include "store/BankKeys.h"

#include "store/BankRoot.h"

namespace k4748p
{
namespace
{
constexpr int maxNameBytes = 255;  // the longest file name the file system takes
constexpr int maxPathBytes = 4095; // the longest path, without its terminating zero

int utf8Length (const juce::String& s)
{
    return (int) s.getNumBytesAsUTF8();
}

bool isStorablePiece (const juce::String& piece)
{
    if (piece.isEmpty() || piece == "." || piece == ".." || piece.startsWithChar ('~'))
        return false;

    // Counted in UTF-8 bytes, not characters: a name of 200 two-byte letters has 400 bytes and is
    // refused.
    if (utf8Length (piece) > maxNameBytes)
        return false;

    for (auto p = piece.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 32 || c == '\\' || c == ':')
            return false;
    }

    return true;
}

// The closing '/' keeps a sibling out: with the root "/x/Bank", the path "/x/Bank2/a" does not
// start with "/x/Bank/".
juce::String rootPrefix()
{
    const auto root = getBankRoot();
    if (root == juce::File())
        return {};

    return root.getFullPathName() + "/";
}
} // namespace

bool isStorableBankKey (const juce::String& key)
{
    if (key.isEmpty())
        return false;

    const auto prefix = rootPrefix();
    // The limit covers root and key together: a prefix of 40 bytes leaves 4055 for the key.
    if (prefix.isEmpty() || utf8Length (prefix) + utf8Length (key) > maxPathBytes)
        return false;

    // Splitting by hand keeps empty pieces, so "a//b" and a '/' at either end are refused.
    int start = 0;
    for (;;)
    {
        const auto slash = key.indexOfChar (start, '/');
        const auto piece = key.substring (start, slash < 0 ? key.length() : slash);

        if (! isStorablePiece (piece))
            return false;

        if (slash < 0)
            return true;

        start = slash + 1;
    }
}

juce::String bankKeyForFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto prefix = rootPrefix();

    if (path.isEmpty() || prefix.isEmpty() || ! path.startsWith (prefix))
        return {};

    const auto key = path.substring (prefix.length());
    return isStorableBankKey (key) ? key : juce::String();
}

juce::File fileForBankKey (const juce::String& key)
{
    if (! isStorableBankKey (key))
        return {};

    const auto path = rootPrefix() + key;
    const juce::File file (path);

    // The key is taken literally: a path that parsing would change is not this key.
    return file.getFullPathName() == path ? file : juce::File();
}

// The name is not checked here, since fileForBankKey checks the joined key: "Drums" and "Kicks/A"
// give "Drums/Kicks/A", while a ".." in the name is refused as a piece. The root needs its own
// branch because it has no key.
juce::File joinPath (const juce::File& folder, const juce::String& name)
{
    if (folder.getFullPathName().isEmpty() || name.isEmpty())
        return {};

    juce::String key;
    if (folder == getBankRoot())
        key = name;
    else if (const auto folderKey = bankKeyForFile (folder); folderKey.isNotEmpty())
        key = folderKey + "/" + name;
    else
        return {};

    return fileForBankKey (key);
}

bool isInBank (const juce::File& fileOrFolder)
{
    const auto root = getBankRoot();
    // The first test matters without a root: an empty file would otherwise equal the empty root
    // and count as inside.
    return root != juce::File() && (fileOrFolder == root || bankKeyForFile (fileOrFolder).isNotEmpty());
}

} // namespace k4748p
