// Pure rules of the knobs and the ring: value text, typed numbers, layout, marker, ring steps.
#include "widgets/ForesightKnob.h"
#include "widgets/KnobLayout.h"
#include "widgets/KnobValueText.h"
#include "widgets/TabRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Compares functions of the knobs and the tab ring with tables of inputs and expected results,
// with neither a window nor a processor. The text tests cover both directions, from a value to its
// text and from typed text to an optional number. The layout tests turn a width and height into
// rectangles, and the marker tests turn a tempo into a percentage and a percentage into an angle.
// Only the last test is about lifetime: a TabRing puts hooks into labels and has to take them out
// again when it is destroyed.
TEST (KnobValueText, DecibelAndPlainFormats)
{
    struct Case
    {
        double value;
        const char* suffix;
        const char* text;
    };
    // The suffix picks the format. With " dB" the value gets one decimal and positive values a
    // plus sign; with anything else it becomes an integer. That is why 2.5 with "dB", which lacks
    // the space, gives "2": it is rounded as a plain number, half to even.
    const Case cases[] = {
        {0.0, " dB", "0.0 dB"},
        {0.1, " dB", "+0.1 dB"},
        {-3.0, " dB", "-3.0 dB"},
        {1.5, " dB", "+1.5 dB"},
        {12.0, " dB", "+12.0 dB"},
        // The sign follows the unrounded value: a value GAIN itself can never hold.
        {0.04, " dB", "+0.0 dB"},
        // Integers round halves to even.
        {49.5, "", "50"},
        {50.5, "", "50"},
        {50.6, "", "51"},
        {0.0, "", "0"},
        {99.9, "", "100"},
        // Only exactly " dB" is a decibel knob.
        {2.5, "dB", "2"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (knobtext::valueText (c.value, c.suffix), juce::String (c.text)) << c.value << " '" << c.suffix << "'";
}

// The text put into the editor keeps the sign and the rounding of the displayed value, so 50.6 on
// a plain knob opens as "51" and not as the stored number.
TEST (KnobValueText, EditTextDropsTheUnit)
{
    EXPECT_EQ (knobtext::editText (1.5, " dB"), "+1.5");
    EXPECT_EQ (knobtext::editText (-3.5, " dB"), "-3.5");
    EXPECT_EQ (knobtext::editText (50.6, ""), "51");
}

TEST (KnobValueText, TypedNumbers)
{
    struct Case
    {
        const char* text;
        bool isNumber;
        double value;
    };
    // A number at the start is enough: leading spaces are skipped and whatever follows the number
    // is ignored, so "7abc" gives 7. "1e999" looks like a number but overflows a double, and is
    // turned down like "inf".
    const Case cases[] = {
        {"2.25", true, 2.25},
        {"  -3 dB ", true, -3.0},
        {"+1.5", true, 1.5},
        {".5", true, 0.5},
        {"-.5", true, -0.5},
        {"0", true, 0.0},
        {"99", true, 99.0},
        {"7abc", true, 7.0},
        // No number: the value must stay where it is.
        {"abc", false, 0},
        {"dB", false, 0},
        {"-", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"+", false, 0},
        {".", false, 0},
        {"-.", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"-inf", false, 0},
        {"1e999", false, 0},
    };

    for (const auto& c : cases)
    {
        const auto parsed = knobtext::parseTypedNumber (c.text);
        // This has to be an ASSERT, because reading *parsed from an empty optional below would be
        // undefined behaviour.
        ASSERT_EQ (parsed.has_value(), c.isNumber) << "'" << c.text << "'";
        if (c.isNumber)
        {
            EXPECT_DOUBLE_EQ (*parsed, c.value) << "'" << c.text << "'";
        }
    }
}

TEST (KnobLayout, At130By160)
{
    // The dial is a 104-pixel square centred across the width: (130 - 104) / 2 = 13.
    EXPECT_EQ (knoblayout::sliderBounds (130, 160), juce::Rectangle<int> (13, 0, 104, 104));
    EXPECT_EQ (knoblayout::labelBounds (130, 160), juce::Rectangle<int> (0, 126, 130, 40));
    EXPECT_EQ (knoblayout::nameBand (130, 160), juce::Rectangle<int> (0, 112, 130, 24));
}

// At a height of 160 the upper part is 104 tall. A width of 80 limits the square to 80, so it
// starts at y = (104 - 80) / 2 = 12.
TEST (KnobLayout, NarrowKnobKeepsASquareDialAndTheIconBesideTheName)
{
    // Width limits the dial: a square centred in the upper part.
    EXPECT_EQ (knoblayout::sliderBounds (80, 160), juce::Rectangle<int> (0, 12, 80, 80));

    const auto band = knoblayout::nameBand (150, 160);
    // Both functions take the name's width, here 60, so that icon and name can be centred as one
    // group: 24 + 4 + 60 = 88 wide, starting at about (150 - 88) / 2 = 31 and ending at about 119.
    const auto icon = knoblayout::iconSquare (band, 60.0f);
    const auto name = knoblayout::nameBesideIcon (icon, 60.0f);
    EXPECT_FLOAT_EQ (icon.getWidth(), 24.0f);
    EXPECT_FLOAT_EQ (name.getX() - icon.getRight(), 4.0f);
    // Icon, gap and name together are centred in the band.
    EXPECT_NEAR ((icon.getX() + name.getRight()) / 2.0f, 75.0f, 0.5f);
}

TEST (ForesightMarker, PercentFromTempo)
{
    // Percent times tempo is constant at 5772: 88.8 * 65, 177.6 * 32.5 and 120 * 48.1 all give it.
    // At 50 the quotient would be 115.44, so the result is capped at 100.
    EXPECT_NEAR (ForesightKnob::markerPercent (88.8), 65.0, 1e-9);
    EXPECT_NEAR (ForesightKnob::markerPercent (177.6), 32.5, 1e-9);
    EXPECT_NEAR (ForesightKnob::markerPercent (120.0), 48.1, 1e-9);
    EXPECT_EQ (ForesightKnob::markerPercent (50.0), 100.0);
    EXPECT_EQ (ForesightKnob::markerPercent (20.0), 100.0);

    // -1 lies outside 0 to 100 and so cannot be mistaken for a position. Plain division would turn
    // an infinite tempo into 0, a valid percentage.
    for (const auto bpm : {0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ (ForesightKnob::markerPercent (bpm), -1.0) << bpm;
}

// The angle is 210 + 3 * percent, so 50 gives 360, which is straight up in JUCE's clockwise
// angles. It is not wrapped at 360, so it keeps growing with the percentage up to 510; 150 percent
// is held there instead of reaching 660.
TEST (ForesightMarker, AnglesRunThreeDegreesPerPercent)
{
    const auto degrees = [] (float radians) { return radians * 180.0f / juce::MathConstants<float>::pi; };
    EXPECT_NEAR (degrees (ForesightKnob::angleFor (0.0)), 210.0f, 1e-3f);
    EXPECT_NEAR (degrees (ForesightKnob::angleFor (50.0)), 360.0f, 1e-3f);
    EXPECT_NEAR (degrees (ForesightKnob::angleFor (100.0)), 510.0f, 1e-3f);
    EXPECT_NEAR (degrees (ForesightKnob::angleFor (150.0)), 510.0f, 1e-3f);
}

TEST (TabRing, NeighbourTable)
{
    struct Case
    {
        int index, step, count;
        bool wrap;
        int expected;
    };
    // -1 means there is no neighbour. With wrap, 6 + 1 of 7 becomes 0 and 0 - 1 becomes 6, and a
    // lone label is its own neighbour. A count of 0 gives -1 even with wrap, where a remainder by
    // the count would divide by zero.
    const Case cases[] = {
        {0, 1, 7, false, 1},
        {5, 1, 7, false, 6},
        {6, 1, 7, false, -1},
        {0, -1, 7, false, -1},
        {6, 1, 7, true, 0},
        {0, -1, 7, true, 6},
        {3, -1, 7, true, 2},
        {0, 1, 1, true, 0},
        {0, 1, 1, false, -1},
        {0, 1, 0, true, -1},
        {0, -1, 0, false, -1},
    };

    for (const auto& c : cases)
        EXPECT_EQ (TabRing::neighbourIndex (c.index, c.step, c.count, c.wrap), c.expected)
            << c.index << " " << c.step << " " << c.count << " " << c.wrap;
}

TEST (TabRing, AddedLabelsGetHooksThatOutliveNoRing)
{
    // The labels are declared outside the block so that they outlive the ring. A hook left in them
    // would call into a destroyed object.
    EditableValueLabel a, b;
    {
        TabRing ring;
        ring.add (a);
        ring.add (b);
        EXPECT_EQ (ring.size(), 2);
        EXPECT_TRUE (a.onTab && a.onShiftTab && b.onTab && b.onShiftTab);
        // An empty ring's move does nothing; a ring without wrap stops at its ends.
        a.onShiftTab();
        b.onTab();
    }
    // The ring is gone: its hooks must not be left pointing at it.
    EXPECT_FALSE (a.onTab || a.onShiftTab || b.onTab || b.onShiftTab);
}
