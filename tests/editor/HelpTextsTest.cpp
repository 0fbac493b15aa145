/*
 * Checks the editor's help texts as data: the full list from collectHelpTexts, the lines composed
 * around an instance count, the lines looked up by menu id, and the exact characters in the
 * constants. Expected texts beyond ASCII go through fromUtf8, while bytesOf exposes the stored
 * encoding, so characters and bytes are checked apart. The last test swaps a source shared by the
 * whole process and then puts the saved one back.
 */
#include "editor/HelpTexts.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Tells JUCE that the bytes are UTF-8. The plain const char* constructor of juce::String expects
// ASCII, so a two-byte middle dot passed to it would not arrive as one character.
juce::String fromUtf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The raw bytes, so a wrong encoding shows even where two strings would compare equal.
std::string bytesOf (const juce::String& s)
{
    return std::string (s.toRawUTF8());
}
} // namespace

TEST (HelpTexts, MeasuringListHoldsEveryLineOnceWithTheComposedKeyLinkLines)
{
    const auto texts = collectHelpTexts();

    // The count includes repeats, so adding or removing an entry means changing this number.
    // ASSERT ends the test on a wrong count, before single entries are checked.
    ASSERT_EQ (texts.size(), 104);
    for (const auto& t : texts)
        EXPECT_FALSE (t.isEmpty());

    EXPECT_EQ (texts[0], fromUtf8 ("K4748 Tidewell \xc2\xb7 Borea stabilization into QUOR A/D clipping"));

    // Shown in two places, so measured twice.
    int helpMenus = 0;
    for (const auto& t : texts)
        helpMenus += t == "Help Menu" ? 1 : 0;
    EXPECT_EQ (helpMenus, 2);

    for (const char* composed :
         {"Key Link: detectors linked with 1 other instance(s). One stabilization decision; each bus keeps its own ceiling. "
          "Click to turn off.",
          "Key Link: detectors linked with 99 other instance(s). One stabilization decision; each bus keeps its own "
          "ceiling. Click to turn off.",
          "Key Link ON but NOT pooling: 1 other instance(s) are linked, but this one is not sharing their decision (it "
          "is running on its own). Playback must be running to pool.",
          "Key Link ON but NOT pooling: 99 other instance(s) are linked, but this one is not sharing their decision (it "
          "is running on its own). Playback must be running to pool."})
        EXPECT_TRUE (texts.contains (composed)) << composed;

    // The pieces alone are never shown.
    EXPECT_FALSE (texts.contains ("Key Link: detectors linked with "));
    // contains compares whole entries, so the composed lines above, which begin with these words,
    // do not count as matches.
    EXPECT_FALSE (texts.contains ("Key Link ON but NOT pooling: "));

    for (const char* menuLine : {"Shows the version of K4748 Tidewell.",
                                 "Lets the mouse wheel turn the knobs and faders.",
                                 "Shows the first page again.",
                                 "Lists the one-page summary and the user guides."})
        EXPECT_TRUE (texts.contains (menuLine)) << menuLine;

    // The literal breaks after the last hex escape because such an escape takes every hex digit
    // that follows: in one piece, the 1 of 1.0 would be read as part of the minus sign's last
    // byte.
    EXPECT_TRUE (texts.contains (fromUtf8 ("Stereo correlation \xe2\x80\x94 +1.0 mono, 0 decorrelated, \xe2\x88\x92"
                                           "1.0 out of phase")));
    EXPECT_TRUE (texts.contains ("K48 IN -- QUOR engine in or out of the chain  lit when in"));
}

TEST (HelpTexts, ComposedKeyLinkLinesCarryTheCount)
{
    EXPECT_EQ (helptexts::keyLinkPooling (3),
               "Key Link: detectors linked with 3 other instance(s). One stabilization decision; each bus keeps its own "
               "ceiling. Click to turn off.");
    EXPECT_EQ (helptexts::keyLinkNotPooling (12),
               "Key Link ON but NOT pooling: 12 other instance(s) are linked, but this one is not sharing their decision "
               "(it is running on its own). Playback must be running to pool.");
}

TEST (HelpTexts, MenuItemLinesByIdAndEmptyForEveryOtherId)
{
    const std::map<int, const char*> expected{
        {1, "Shows the version of K4748 Tidewell."},
        {4, "Opens a one-page summary in your web browser."},
        {8, "Opens the English user guide, for the screen."},
        {9, "Opens the English user guide, for paper."},
        {10, "Opens the German user guide, for the screen."},
        {11, "Opens the German user guide, for paper."},
        {12, "Opens the Japanese user guide, for the screen."},
        {13, "Opens the Japanese user guide, for paper."},
        {14, "Shows your saved files in the file browser."},
        {15, "New instances open at this size."},
        {18, "Shows a help line for the part under the mouse."},
        {19, "Shows the key and click moves for the controls."},
        {20, "Lets the mouse wheel turn the knobs and faders."},
    };

    // Covers both ends of the int range, the ids around the listed ones and gaps such as 2, 3 and
    // 16. The lowest int is written as a subtraction because 2147483648 does not fit an int, and
    // the list needs one element type.
    for (const int id :
         {-2147483647 - 1, -100, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 99, 1000,
          2147483647})
    {
        const auto it = expected.find (id);
        EXPECT_EQ (helpTextForMenuItem (id), it == expected.end() ? juce::String() : juce::String (it->second)) << "id " << id;
    }
}

TEST (HelpTexts, SpecialCharactersAreTheirCodePointsAndDoubleSpacesStay)
{
    using namespace helptexts;

    // Indexing counts characters. The 15 characters before the dot are ASCII, one byte each, so
    // its byte offset in the next check is 15 too.
    EXPECT_EQ (title[15], (juce::juce_wchar)0x00B7);
    EXPECT_EQ (bytesOf (title).substr (15, 2), "\xc2\xb7");

    EXPECT_EQ (brightness[19], (juce::juce_wchar)0x2014);
    EXPECT_EQ (brightness.length(), 48);
    EXPECT_EQ (bytesOf (brightness).size(), 50u); // the dash takes three bytes

    const int minus = loudnessCorrelation.indexOfChar (0x2212);
    // The sign must sit directly before the second 1.0; the search includes "out" because the line
    // has an earlier 1.0 for mono.
    EXPECT_EQ (minus, loudnessCorrelation.indexOf ("1.0 out") - 1);
    EXPECT_NE (bytesOf (loudnessCorrelation)
                   .find ("\xe2\x88\x92"
                          "1.0"),
               std::string::npos);
    EXPECT_EQ (loudnessCorrelation.indexOfChar ('-'), -1); // "+1.0" and "-1.0" are not ASCII hyphens

    EXPECT_EQ (keyLinkOff[16], (juce::juce_wchar)0x2014);
    EXPECT_EQ (keyLinkOff.indexOf ("instance's"), 37);

    EXPECT_TRUE (quorIntensity.contains ("only  does"));
    EXPECT_EQ (readoutClipDepth, "CLIP DEPTH -- how far peaks go past the quor  2-3 dB strong, ease off past 3");
    EXPECT_EQ (drivePush.length(), 72);
}

TEST (HelpTexts, TooltipSourceIsOneProcessWideFunction)
{
    auto& source = tooltipEnabledSource();
    EXPECT_EQ (&source, &tooltipEnabledSource());

    // auto drops the reference, so this is a copy that survives the assignment below.
    const auto saved = source;
    source = [] { return true; };
    ASSERT_TRUE (tooltipEnabledSource());
    EXPECT_TRUE (tooltipEnabledSource()());
    source = saved;
}
