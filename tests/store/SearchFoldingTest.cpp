#include "store/SearchFolding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

using namespace k4748p;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

struct FoldCase
{
    const char* input;
    const char* folded;
};

// Worked out by hand, not from the code's output: accents dropped, ligatures and special Latin
// letters spelled out, curly quotes, dashes and odd spaces made plain, case lowered; the low-9
// quote, other symbols, Greek and emoji stay as they are.
const FoldCase foldCases[] = {
    { "\xc3\x84rger", "arger" },                     // Ärger
    { "Stra\xc3\x9f" "e", "strasse" },               // Straße
    { "\xc5\x92uvre", "oeuvre" },                    // Œuvre
    { "\xc3\x86ON", "aeon" },                        // ÆON
    { "\xc3\x90\xc3\xb0", "dd" },                    // Ð ð
    { "\xc3\x9e\xc3\xbe", "tt" },                    // Þ þ
    { "\xc4\xb1\xc4\xb0", "ii" },                    // ı İ
    { "\xc4\xb2\xc4\xb3", "jj" },                    // Ĳ ĳ
    { "\xc4\xb8\xc5\x89", "kn" },                    // ĸ ŉ
    { "\xc5\x81\xc5\x82\xc5\xbf", "lls" },           // Ł ł ſ
    { "\xc3\x97\xc3\xb7", "\xc3\x97\xc3\xb7" },      // × ÷ stay
    { "\xc3\xbf\xc5\xb8", "yy" },                    // ÿ Ÿ
    { "\xc5\x92\xc5\x93", "oeoe" },                  // Œ œ
    { "\xc5\x92\xc5\x93" "\xc5\x94", "oeoer" },      // Œ œ Ŕ
    { "don\xe2\x80\x99t", "don't" },                 // U+2019
    { "\xe2\x80\x98q\xe2\x80\x9b", "'q'" },          // U+2018, U+201B
    { "\xe2\x80\x9a", "\xe2\x80\x9a" },              // U+201A stays
    { "\xe2\x80\x9cq\xe2\x80\x9d\xe2\x80\x9e", "\"q\"\"" },
    { "a\xe2\x80\x93" "b\xe2\x88\x92" "c\xe2\x80\x95", "a-b-c-" }, // en dash, minus, U+2015
    { "a\xc2\xa0" "b\xe2\x80\x87" "c\xe2\x80\xaf" "d", "a b c d" },
    { "\xce\xa3", "\xce\xa3" },                      // capital sigma stays
    { "\xf0\x9f\x8e\xb9", "\xf0\x9f\x8e\xb9" },      // an emoji stays
    { "MiXeD 123 #Tag", "mixed 123 #tag" },
    { "", "" },
};

void expectAllFoldCases()
{
    for (const auto& c : foldCases)
        EXPECT_EQ (foldForSearch (utf8 (c.input)), utf8 (c.folded)) << c.input;
}
} // namespace

TEST (SearchFolding, FoldsAccentsLigaturesPunctuationAndCase)
{
    expectAllFoldCases();
}

TEST (SearchFolding, SameResultsWhateverLocaleTheHostSets)
{
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    ASSERT_NE (std::setlocale (LC_ALL, "C.UTF-8"), nullptr);

    // The C library does lower-case sigma in this locale; the folding must not.
    EXPECT_EQ (std::towlower (0x03a3), (std::wint_t) 0x03c3);
    expectAllFoldCases();

    std::setlocale (LC_ALL, previous.c_str());
}

TEST (SearchFolding, QueryTerms)
{
    EXPECT_EQ (searchTokens (utf8 ("  Warm\tBASS\r\nStra\xc3\x9f" "e  ")), juce::StringArray ({ "warm", "bass", "strasse" }));
    EXPECT_TRUE (searchTokens (" \t \n ").isEmpty());
    // A no-break space becomes a blank and so splits the query too.
    EXPECT_EQ (searchTokens (utf8 ("a\xc2\xa0" "b")), juce::StringArray ({ "a", "b" }));
}

TEST (SearchFolding, TermMatching)
{
    const juce::StringArray warmTags { "warm", "bass" };
    const juce::StringArray noTags;

    struct Case
    {
        const char* term;
        const char* text;
        const juce::StringArray* tags;
        bool matches;
    };

    const Case cases[] = {
        { "#", "anything", &warmTags, true },
        { "#", "has a # inside", &noTags, false },
        { "#war", "", &warmTags, true },
        { "#cold", "cold text", &warmTags, false },
        { "#war", "war", &noTags, false },
        { "pad", "warm pad", &noTags, true },
        { "pads", "warm pad", &noTags, false },
        { "", "", &noTags, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (matchesSearchTerm (c.term, c.text, *c.tags), c.matches) << c.term << " / " << c.text;

    // Folded on both sides, an accent typed or not finds the same preset.
    EXPECT_TRUE (matchesSearchTerm (searchTokens ("arger")[0], foldForSearch (utf8 ("Gro\xc3\x9f\xc3\xa4rger")), noTags));
    EXPECT_TRUE (matchesSearchTerm (searchTokens (utf8 ("\xc3\xa4rger"))[0], foldForSearch ("Grossarger"), noTags));
}
