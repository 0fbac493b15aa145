/*
 * Exercises the text rules for preset names, tags, notes and mode marks, all on plain strings
 * without touching a file. The validating functions return an empty string for accepted text and
 * otherwise the message for the user, which the tables compare word for word, so changing a
 * message means changing it here too. The sanitising and normalising functions return the
 * corrected text instead. Most tests are tables that sit on both sides of a limit.
 */
#include "store/PresetTextRules.h"

#include <gtest/gtest.h>

using namespace k4748p;

namespace
{
// A juce::String built directly from a char pointer expects plain ASCII, so text with multi-byte
// characters has to go through fromUTF8.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The count is in pieces, not bytes: 115 copies of a two-byte character make 230 bytes.
juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (utf8 (piece), times);
}

// These constants are listed in the order in which the rules are tried, which matters when a name
// breaks more than one.
const juce::String emptyName = "the name is empty.";
const juce::String forbidden = utf8 ("names cannot contain  / \\ : * ? \" < > |");
const juce::String tooLong = "that name is too long (the limit is 230 bytes - accented or emoji characters cost 2-4 bytes each).";
const juce::String control = "names cannot contain control characters.";
const juce::String leadingDot = "a leading dot makes a hidden file the browser cannot show.";
const juce::String tilde = "names cannot start with ~ (it reads as a folder path).";
const juce::String tempForm = "names cannot end with _temp and a hex number (a save uses that form).";
const juce::String endDot = "names cannot end with a dot.";
const juce::String reserved = "that name is reserved on Windows.";
} // namespace

TEST (PresetNameRules, EachRuleGivesItsMessageInOrder)
{
    struct Case
    {
        juce::String name;
        juce::String expected;
    };

    // Blanks at both ends are trimmed before the rules apply, and the first broken rule supplies
    // the message. A reserved device name counts in any letter case and also when an extension
    // follows, so "Com1.txt" and "LPT9 .mix" are refused. The number must be a single digit other
    // than zero: COM10 and LPT0 pass. Console passes because the whole stem has to match.
    const Case cases[] = {
        { "Warm Pad", "" },
        { "  Warm Pad \t", "" },
        { "", emptyName },
        { "   \t ", emptyName },
        { "a/b", forbidden },
        { "a\\b", forbidden },
        { "a:b", forbidden },
        { "a*b", forbidden },
        { "a?b", forbidden },
        { "a\"b", forbidden },
        { "a<b", forbidden },
        { "a>b", forbidden },
        { "a|b", forbidden },
        { repeated ("x", 240) + "/", forbidden }, // the characters are checked before the length
        { repeated ("x", 231), tooLong },
        { repeated ("x", 230), "" },
        { repeated ("\xc3\xa9", 116), tooLong }, // 232 bytes
        { repeated ("\xc3\xa9", 115), "" },      // 230 bytes
        { "a" + juce::String::charToString (1) + "b", control },
        { ".hidden", leadingDot },
        { "~home", tilde },
        { "Pad_temp1a2b", tempForm },
        { "Pad_temp", "" },
        { "Pad_temp123456789", "" },
        { "Pad_tempAB", "" },
        { "_temp12", "" },
        { "Pad.", endDot },
        { "con", reserved },
        { "Com1.txt", reserved },
        { "LPT9 .mix", reserved },
        { "NUL", reserved },
        { "COM10", "" },
        { "Console", "" },
        { "LPT0", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (validatePresetName (c.name), c.expected) << c.name;
}

TEST (PresetNameRules, ByteLimitLeavesRoomForTheExtension)
{
    EXPECT_EQ (maxPresetNameBytes(), 230u);

    // A four-byte emoji just past the limit.
    EXPECT_EQ (validatePresetName (repeated ("x", 227) + utf8 ("\xf0\x9f\x8e\xb9")), tooLong);
    EXPECT_EQ (validatePresetName (repeated ("x", 226) + utf8 ("\xf0\x9f\x8e\xb9")), "");
}

TEST (PresetNameRules, TemporaryNameForm)
{
    struct Case
    {
        const char* name;
        bool isTemp;
    };

    // The form needs at least one character before the mark and one to eight lower-case hex digits
    // after it, up to the very end. Nine digits, capitals, a g or a trailing blank all fail. In
    // "Pad_temp12_temp" nothing follows the last mark, so the earlier one does not count.
    const Case cases[] = {
        { "Pad_temp0", true },
        { "Pad_tempdeadbeef", true },
        { "Pad_temp123456789", false },
        { "Pad_tempABC", false },
        { "Pad_temp", false },
        { "_temp12", false },
        { "x_temp12", true },
        { "Pad_temp12_temp", false }, // the last mark decides
        { "Pad_temp1g", false },
        { "Pad_temp12 ", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isTempFileName (c.name), c.isTemp) << c.name;
}

TEST (PresetTagRules, SingleTagMessages)
{
    struct Case
    {
        juce::String tag;
        juce::String expected;
    };

    // Outer blanks are trimmed first, so a tag of blanks counts as empty. The limit is 24
    // characters: 24 accented letters take 48 bytes and still pass. The message counts the excess
    // and switches from "character" to "characters" at two.
    const Case cases[] = {
        { "warm", "" },
        { "  warm  ", "" },
        { "", "a tag cannot be empty." },
        { "  ", "a tag cannot be empty." },
        { "a,b", "a tag cannot contain a comma - the comma is what separates one tag from the next." },
        { "a" + juce::String::charToString (9) + "b", "a tag cannot contain control characters." },
        { "#warm", "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", so a tag that started with one could never be searched for." },
        { repeated ("t", 24), "" },
        { repeated ("t", 25), "that tag is 1 character too long (the limit is 24)." },
        { repeated ("t", 26), "that tag is 2 characters too long (the limit is 24)." },
        { repeated ("\xc3\xa9", 24), "" }, // characters, not bytes
    };

    for (const auto& c : cases)
        EXPECT_EQ (validateTag (c.tag), c.expected) << c.tag;
}

TEST (PresetTagRules, TagListMessages)
{
    struct Case
    {
        juce::String text;
        juce::String expected;
    };

    // Thirteen different tags, one more than allowed; equal ones would run into the duplicate rule
    // instead.
    juce::StringArray thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.add ("t" + juce::String (i));

    // Duplicates are found without regard to case, and the message names the later spelling first.
    // Blank pieces between commas are skipped, so a text of commas alone is valid although a
    // single empty tag is not.
    const Case cases[] = {
        { "warm, bright", "" },
        { "warm, Warm", "\"Warm\" and \"warm\" are the same tag (case does not make two). Remove one." },
        { thirteen.joinIntoString (","), "that is 13 tags; the limit is 12." },
        { "#x", "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", so a tag that started with one could never be searched for." },
        { "ok, " + repeated ("t", 25), "that tag is 1 character too long (the limit is 24)." },
        { ", ,  ,", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (validateTags (c.text), c.expected) << c.text;
}

TEST (PresetTagRules, SplitAndJoinNormalise)
{
    EXPECT_EQ (splitTags ("a, ,b, "), juce::StringArray ({ "a", "b" }));
    // Only commas separate tags. A blank inside a piece belongs to the tag, so "warm bass" stays
    // one.
    EXPECT_EQ (splitTags (" warm bass ,dark"), juce::StringArray ({ "warm bass", "dark" }));
    EXPECT_TRUE (splitTags (" , ").isEmpty());

    // Each tag is trimmed and empty ones are dropped before joining, so the result never holds two
    // separators in a row.
    EXPECT_EQ (joinTags ({ " a ", "", "b", "  " }), "a, b");
    EXPECT_EQ (joinTags ({ "a,b", "c" }), "a, b, c"); // a comma inside one tag splits it
    EXPECT_EQ (joinTags ({}), "");
}

TEST (PresetNoteRules, SanitiseRemovesInvisiblesAndCutsWholeCharacters)
{
    // A line break is removed and not replaced by a blank, so the words on either side run
    // together.
    EXPECT_EQ (sanitiseNote ("first\nsecond"), "firstsecond");
    EXPECT_EQ (sanitiseNote ("\t tab and blanks \r\n"), "tab and blanks");
    // The literal is split before the b because b is a hex digit: without the gap the compiler
    // would read it as part of the escape. The control character test below splits its literals
    // for the same reason.
    EXPECT_EQ (sanitiseNote (utf8 ("a\xe2\x80\xae" "b")), "ab");                 // U+202E
    EXPECT_EQ (sanitiseNote (utf8 ("\xef\xbb\xbfx\xe2\x81\xa6y\xd8\x9c")), "xy"); // U+FEFF, U+2066, U+061C
    EXPECT_EQ (sanitiseNote (utf8 ("a\xc2\x85" "b\x7f" "c")), "abc");              // U+0085, U+007F

    const auto cut = sanitiseNote (repeated ("x", 1025));
    EXPECT_EQ (cut, repeated ("x", 1024));

    // The emoji would end at byte 1025: it goes whole.
    const auto emojiNote = repeated ("x", 1021) + utf8 ("\xf0\x9f\x8e\xb9");
    EXPECT_EQ (sanitiseNote (emojiNote), repeated ("x", 1021));
    // Here 1020 letters and the four-byte emoji end exactly at byte 1024, so nothing is cut.
    EXPECT_EQ (sanitiseNote (repeated ("x", 1020) + utf8 ("\xf0\x9f\x8e\xb9")).getNumBytesAsUTF8(), 1024u);
}

TEST (PresetNoteRules, OverflowMessage)
{
    EXPECT_EQ (describeNoteOverflow (repeated ("n", 200)), "");
    // The count is taken after trimming, so blanks around a text of 200 characters do not make it
    // too long.
    EXPECT_EQ (describeNoteOverflow ("   " + repeated ("n", 200) + "  "), "");
    EXPECT_EQ (describeNoteOverflow (repeated ("n", 201)), "description is 1 character over; the strip shows 200.");
    EXPECT_EQ (describeNoteOverflow (repeated ("n", 202)), "description is 2 characters over; the strip shows 200.");
}

TEST (PresetModeMarks, DescriptionLine)
{
    struct Case
    {
        juce::String note;
        bool add;
        int mode;
        juce::String expected;
    };

    // All recognised marks at the start are removed first, then at most one is added: two old
    // marks and mode 2 leave a single SIDE sentence. Modes 1, 2 and 3 give MID, SIDE and L, and 0
    // adds nothing. A number outside the known modes, such as 7, writes NONE, a mark that is not
    // recognised again and so stays in the text.
    const Case cases[] = {
        { "Saved in MID mode. Saved in L mode. Warm", true, 2, "Saved in SIDE mode. Warm" },
        { "Saved in MID mode. Saved in L mode. Warm", false, 2, "Warm" },
        { "Saved in MID mode. Saved in L mode. Warm", true, 0, "Warm" },
        { "", true, 3, "Saved in L mode." },
        { "  Saved in R mode.  ", true, 1, "Saved in MID mode." },
        { "saved in MID mode. Warm", false, 0, "saved in MID mode. Warm" }, // letter case must match
        { "Saved in NONE mode. Warm", false, 0, "Saved in NONE mode. Warm" }, // never recognised
        { "Warm", true, 7, "Saved in NONE mode. Warm" },
        { "Warm Saved in MID mode.", false, 0, "Warm Saved in MID mode." },   // only at the start
    };

    for (const auto& c : cases)
        EXPECT_EQ (normaliseModeLine (c.note, c.add, c.mode), c.expected) << c.note;
}

TEST (PresetModeMarks, NameSuffix)
{
    // An em dash with a blank on each side. The suffix is recognised with exactly these bytes.
    const auto dash = utf8 (" \xe2\x80\x94 ");

    struct Case
    {
        juce::String name;
        bool add;
        int mode;
        juce::String expected;
    };

    // Works like the description line but from the end of the name, after trimming: both L and R
    // are stripped before MID is added. When nothing but a mark was there, the result is empty
    // even though a mark was asked for, so no name consists of a suffix alone.
    const Case cases[] = {
        { "Pad" + dash + "L" + dash + "R", true, 1, "Pad" + dash + "MID" },
        { "Pad" + dash + "L" + dash + "R", false, 1, "Pad" },
        { "Pad" + dash + "SIDE  ", true, 0, "Pad" },
        { "Pad" + dash + "l", false, 0, "Pad" + dash + "l" }, // lower-case role is not a mark
        { "  Pad  ", true, 4, "Pad" + dash + "R" },
        { dash + "MID", true, 2, "" },                        // nothing left to mark
        { "Pad", true, 9, "Pad" + dash + "NONE" },
        { "Pad" + dash + "NONE", false, 0, "Pad" + dash + "NONE" },
        { "Pad - MID", false, 0, "Pad - MID" },               // a hyphen is not the em dash
    };

    for (const auto& c : cases)
        EXPECT_EQ (normaliseModeSuffix (c.name, c.add, c.mode), c.expected) << c.name;

    // The list follows the mode numbers 1 to 4, and each entry includes the dash. NONE is absent,
    // which fits its never being stripped above.
    EXPECT_EQ (modeSuffixes(), juce::StringArray (dash + "MID", dash + "SIDE", dash + "L", dash + "R"));
}
