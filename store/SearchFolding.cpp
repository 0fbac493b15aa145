/*
 * Folds text to a plain lower-case form and tests single search terms against text folded the same
 * way. A query goes through searchTokens, which folds before it splits, and each term then goes to
 * matchesSearchTerm. Matching is a plain substring test with no folding of its own, so the names
 * and tags passed in must have gone through foldForSearch first, or capitals and accents in them
 * will not match.
 */
#include "store/SearchFolding.h"

#include "store/TextHelpers.h"

#include <string>

namespace k4748p
{
namespace
{
constexpr juce::juce_wchar latinTableStart = 0x00c0;
constexpr juce::juce_wchar latinTableEnd = 0x017f;

// Base letters of U+00C0..U+017F, 16 to a row; '.' keeps the character as it is.
constexpr const char* latinBaseLetters = "aaaaaa.ceeeeiiii"  // U+00C0
                                         "dnooooo.ouuuuyt."  // U+00D0
                                         "aaaaaa.ceeeeiiii"  // U+00E0
                                         "dnooooo.ouuuuyty"  // U+00F0
                                         "aaaaaaccccccccdd"  // U+0100
                                         "ddeeeeeeeeeegggg"  // U+0110
                                         "gggghhhhiiiiiiii"  // U+0120
                                         "iijjjjkkklllllll"  // U+0130
                                         "lllnnnnnnnnnoooo"  // U+0140
                                         "oo..rrrrrrssssss"  // U+0150
                                         "ssttttttuuuuuuuu"  // U+0160
                                         "uuuuwwyyyzzzzzzs"; // U+0170

// Ties the string to the range: 0x17f - 0xc0 + 1 is 192, twelve rows of 16. A letter lost from a
// row would shift each later one and fail here.
static_assert (std::char_traits<char>::length (latinBaseLetters) == latinTableEnd - latinTableStart + 1);

bool isQueryBreak (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The order matters: characters that become two letters, such as U+00DF to "ss", are caught by the
// switch before the table, which holds one letter for each character and has '.' in their places.
void appendFolded (juce::String& out, juce::juce_wchar c)
{
    if (c < 128)
    {
        out += (c >= 'A' && c <= 'Z') ? (juce::juce_wchar) (c - 'A' + 'a') : c;
        return;
    }

    switch (c)
    {
        case 0x00df: out += "ss"; return;
        case 0x00c6: case 0x00e6: out += "ae"; return;
        case 0x0152: case 0x0153: out += "oe"; return;
        case 0x2018: case 0x2019: case 0x201b: out += (juce::juce_wchar) '\''; return;
        case 0x201c: case 0x201d: case 0x201e: out += (juce::juce_wchar) '"'; return;
        case 0x2212: out += (juce::juce_wchar) '-'; return;
        case 0x00a0: case 0x2007: case 0x202f: out += (juce::juce_wchar) ' '; return;
        default: break;
    }

    if (c >= latinTableStart && c <= latinTableEnd)
    {
        // U+00E9 gives index 41, the tenth letter of the third row, 'e'. U+00D7, the
        // multiplication sign, lands on '.' and stays as it is.
        const char base = latinBaseLetters[c - latinTableStart];
        out += base != '.' ? (juce::juce_wchar) base : c;
        return;
    }

    if (c >= 0x2010 && c <= 0x2015)
    {
        out += (juce::juce_wchar) '-';
        return;
    }

    // Everything else stays as it is: the C library's towlower would follow
    // whatever locale the host set, and a search must not change with it.
    out += c;
}
} // namespace

juce::String foldForSearch (const juce::String& text)
{
    juce::String folded;
    folded.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        appendFolded (folded, p.getAndAdvance());

    return folded;
}

juce::StringArray searchTokens (const juce::String& text)
{
    juce::StringArray terms;
    // Folding comes first so that a no-break space, folded to a plain blank, also separates terms.
    const auto folded = foldForSearch (text);
    auto start = folded.getCharPointer();

    for (auto p = start;;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();
        // The closing zero counts as a break, so the last term is added before the loop ends.
        // "Warm  #Pad" gives "warm" and "#pad"; the empty piece between the two blanks is dropped.
        if (c == 0 || isQueryBreak (c))
        {
            if (auto piece = text::trimmed (juce::String (start, here)); piece.isNotEmpty())
                terms.add (piece);
            if (c == 0)
                break;
            start = p;
        }
    }

    return terms;
}

bool matchesSearchTerm (const juce::String& term, const juce::String& foldedText, const juce::StringArray& foldedTags)
{
    if (term.startsWithChar ('#'))
    {
        const auto wanted = term.substring (1);
        if (foldedTags.isEmpty())
            return false;
        // A lone '#' matches whatever has at least one tag. With more behind it, part of a tag is
        // enough: "#ba" finds "bass".
        if (wanted.isEmpty())
            return true;

        for (const auto& tag : foldedTags)
            if (tag.contains (wanted))
                return true;
        return false;
    }

    return term.isEmpty() || foldedText.contains (term);
}

} // namespace k4748p
