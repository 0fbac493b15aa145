/*
 * Creates bank folders, counts the files below a folder and puts bank paths in order. Creating a
 * folder needs a bank root and stops with a message when there is none, while counting and
 * comparing work on whatever path they are given. Both comparison overloads end in the string
 * version, which cuts the two paths at '/' and lets the first pair of pieces that differs decide.
 */
#include "store/BankFolders.h"

#include "processor/Identifiers.h"
#include "store/BankRoot.h"

#include <vector>

namespace k4748p
{
namespace
{
// An empty path gives one empty piece and "a//b" gives "a", "" and "b", so the result always holds
// at least one piece.
juce::StringArray splitKeepingEmpty (const juce::String& path, juce::juce_wchar separator)
{
    juce::StringArray pieces;
    int start = 0;

    for (;;)
    {
        const auto next = path.indexOfChar (start, separator);
        pieces.add (path.substring (start, next < 0 ? path.length() : next));
        if (next < 0)
            return pieces;
        start = next + 1;
    }
}

int sign (int x) noexcept
{
    return (x > 0) - (x < 0);
}
} // namespace

juce::String createFolder (const juce::File& folder)
{
    if (! hasBankRoot())
        return describeMissingBankRoot();

    if (folder.getFullPathName().isEmpty())
        return "No folder was given to create.";

    const auto result = folder.createDirectory();
    // The disk decides, not the result: a folder that was already there counts as success.
    if (folder.isDirectory())
        return {};

    return result.failed() ? result.getErrorMessage() : juce::String ("Could not create the folder " + folder.getFullPathName() + ".");
}

void countFolderContents (const juce::File& folder, int& presets, int& others, bool countHidden)
{
    presets = 0;
    others = 0;

    if (! folder.isDirectory())
        return;

    int total = 0;
    std::vector<juce::File> pending { folder };

    while (! pending.empty())
    {
        // This has to be a copy, because pop_back destroys the element it came from.
        const auto current = pending.back();
        pending.pop_back();

        for (const auto& entry : juce::RangedDirectoryIterator (current, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto& file = entry.getFile();

            if (entry.isDirectory())
            {
                if (! file.isSymbolicLink())
                    pending.push_back (file);
                // Folders are not counted themselves. This comes before the hidden test, so a
                // hidden folder is still entered and its visible files count.
                continue;
            }

            if (entry.isHidden() && ! countHidden)
                continue;

            ++total;
            if (file.getFileName().endsWith (ids::presetExtension))
                ++presets;
        }
    }

    others = juce::jmax (0, total - presets);
}

int compareBankPaths (const juce::String& a, const juce::String& b)
{
    const auto piecesA = splitKeepingEmpty (a, '/');
    const auto piecesB = splitKeepingEmpty (b, '/');
    const auto na = piecesA.size();
    const auto nb = piecesB.size();

    for (int i = 0; i < juce::jmin (na, nb); ++i)
    {
        const auto& pa = piecesA[i];
        const auto& pb = piecesB[i];

        // Only the last piece of both paths can be a preset's name. Comparing the stems keeps the
        // extension's characters from deciding between "Pad" and "Pad 2"; equal stems fall through
        // to the whole pieces.
        if (i == na - 1 && i == nb - 1 && pa.endsWithIgnoreCase (ids::presetExtension) && pb.endsWithIgnoreCase (ids::presetExtension))
        {
            const auto stemA = pa.dropLastCharacters (ids::presetExtension.length());
            const auto stemB = pb.dropLastCharacters (ids::presetExtension.length());
            if (const auto c = stemA.compareNatural (stemB, false); c != 0)
                return sign (c);
        }

        if (const auto c = pa.compareNatural (pb, false); c != 0)
            return sign (c);
    }

    // All shared pieces were equal, so the shorter path goes first: "Drums" before "Drums/Kick".
    // Names that differ only in case give 0.
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

int compareBankPaths (const juce::File& a, const juce::File& b)
{
    return compareBankPaths (a.getFullPathName(), b.getFullPathName());
}

juce::String capitaliseFirstLetter (const juce::String& text)
{
    if (text.isEmpty())
        return text;

    return juce::String::charToString (juce::CharacterFunctions::toUpperCase (text[0])) + text.substring (1);
}

} // namespace k4748p
