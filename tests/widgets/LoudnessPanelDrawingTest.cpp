// How the loudness panel draws: texts, the correlation scale, the gain bars, the TP MAX dot, the
// TRIM PEAK levels, the reset button, the fallback symbols, and non-finite values.
#include "MeterTestSupport.h"
#include "widgets/FallbackText.h"
#include "widgets/LoudnessPanel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using P = LoudnessPanel;
const auto nanValue = std::numeric_limits<float>::quiet_NaN();
const auto infValue = std::numeric_limits<float>::infinity();

// Renders a LoudnessPanel into an image and counts pixels by theme colour, so a test can set a
// value and ask at which brightness level it was drawn, and where. Each helper call renders the
// panel again and so sees its current state without waiting for a repaint.
struct DrawRig
{
    explicit DrawRig (PhosphorThemeType type = PhosphorThemeType::amber) : host (type), panel (host.theme)
    {
        // With the timer stopped, nothing but the test changes the panel between two renders, and
        // time moves only through clock.
        panel.stopTimer();
        host.hold (panel, {0, 0, 200, 442});
    }

    juce::Image image() { return widgettest::render (panel); }

    // Compares with the full colour of a level. Tests that must tell neighbouring levels apart,
    // such as 0.85 and 0.95, pass a tolerance of 1.
    int near (juce::Rectangle<int> area, float level, int tolerance = 3)
    {
        return widgettest::pixelsNear (image(), area, host.theme.colour (level), tolerance);
    }

    /** Pixels of a level's colour at any coverage (edges drawn at fractional positions). */
    int covered (juce::Rectangle<int> area, float level)
    {
        const auto colour = host.theme.colour (level);
        return widgettest::countPixels (image(),
                                        area,
                                        [colour] (juce::Colour c)
                                        {
                                            // An edge pixel that is partly covered differs in
                                            // alpha and not in colour, so alpha only has to reach
                                            // 40. The fainter a pixel is, the less exactly its
                                            // colour can be read back, hence the lower limit.
                                            return c.getAlpha() >= 40 && std::abs (c.getRed() - colour.getRed()) <= 2 &&
                                                   std::abs (c.getGreen() - colour.getGreen()) <= 2 &&
                                                   std::abs (c.getBlue() - colour.getBlue()) <= 2;
                                        });
    }

    /** The right-aligned value part of a row. */
    juce::Rectangle<int> valueArea (int row) const { return {140, (int)panel.rowTop (row), 56, 22}; }

    // Declared before panel, so the manual time is there before the panel is constructed and until
    // after it is destroyed.
    metertest::ManualClock clock; // t = 1000 s: every sine starts at 0, the blink in its lit half
    widgettest::ThemedParent host;
    LoudnessPanel panel;
};
} // namespace

TEST (LoudnessPanelDrawing, MatchTexts)
{
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // \x92 and the 2 would be read as \x922.
    EXPECT_EQ (P::matchValueText (-2.3f),
               metertest::utf8 ("\xe2\x88\x92"
                                "2.3"));
    // The sign is the true minus U+2212, while correlationText uses the ASCII hyphen.
    EXPECT_EQ ((int)P::matchValueText (-2.3f)[0], 0x2212);
    EXPECT_EQ (P::matchValueText (0.0f), "+0.0");
    // 1.25 lies exactly between 1.2 and 1.3, so only the first three characters are compared and
    // the direction of rounding stays open.
    EXPECT_EQ (P::matchValueText (1.25f).substring (0, 3), "+1.");
    EXPECT_EQ (P::matchValueText (nanValue), juce::String());
    EXPECT_EQ (P::matchValueText (-infValue), juce::String());

    // NaN shows only the label.
    DrawRig rig;
    rig.panel.setMatch (nanValue, false);
    EXPECT_EQ (widgettest::litPixels (rig.image(), rig.valueArea (P::matchRow)), 0);
    EXPECT_GT (widgettest::litPixels (rig.image(), {4, (int)rig.panel.rowTop (P::matchRow), 40, 22}), 0);
    rig.panel.setMatch (-2.3f, false);
    EXPECT_GT (rig.near (rig.valueArea (P::matchRow), 0.7f), 0);
}

TEST (LoudnessPanelDrawing, CorrelationScale)
{
    EXPECT_EQ (P::correlationText (0.5f), "+0.50");
    EXPECT_EQ (P::correlationText (0.0f), "+0.00");
    EXPECT_EQ (P::correlationText (-1.3f), "-1.30");

    // W 200: the centre K is at x 100, the row's middle C at y 33; the bar is 8 high.
    DrawRig rig;
    // Full scale is 35 pixels to either side of the centre, so 0.5 fills 17.5 of them, from x 100
    // to 117.5. Pixel 116 is covered and 120 is not.
    rig.panel.setCorrelation (0.5f);
    auto image = rig.image();
    EXPECT_EQ (image.getPixelAt (110, 30), rig.host.theme.colour (0.7f)); // bar, state 0 at full strength
    EXPECT_EQ (image.getPixelAt (116, 30), rig.host.theme.colour (0.7f)); // 17.5 right of the centre ...
    EXPECT_EQ (image.getPixelAt (120, 30).getAlpha(), 0);                 // ... and no further
    EXPECT_EQ (image.getPixelAt (95, 30).getAlpha(), 0);

    // The bar is clamped to -1 and ends at x 65, although the text above still reads -1.30.
    // Unclamped it would reach 100 - 45.5 = 54.5 and light x 62, which has to stay empty.
    rig.panel.setCorrelation (-1.3f); // out of phase: drawn at the -1 end
    ASSERT_EQ (rig.panel.getCorrelationState(), 2);
    image = rig.image();
    EXPECT_GT (image.getPixelAt (70, 30).getAlpha(), 100);
    EXPECT_GT (image.getPixelAt (66, 30).getAlpha(), 100);
    EXPECT_EQ (image.getPixelAt (62, 30).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (130, 30).getAlpha(), 0);

    // A NaN never becomes a coordinate: the needle sits at the centre and no bar is drawn.
    for (auto value : {nanValue, infValue, -infValue})
    {
        // A new panel for each value, so that no earlier bar or state can affect the result.
        DrawRig other;
        other.panel.setCorrelation (value);
        image = other.image();
        EXPECT_EQ (image.getPixelAt (110, 30).getAlpha(), 0) << value;
        EXPECT_EQ (image.getPixelAt (70, 30).getAlpha(), 0) << value;
        EXPECT_GT (image.getPixelAt (100, 30).getAlpha(), 100) << value;
    }
}

TEST (LoudnessPanelDrawing, GainBarsFillSixDb)
{
    // GR SLOW's bar: x 78 to 138 (W - 122, 60 wide), y 53 to 61.
    struct Case
    {
        float value;
        int width; // filled pixels of a row inside the outline
    };
    // The outline takes one pixel on each side of the 60, which leaves 58 for 6 dB: -3 fills 3 / 6
    // * 58 = 29, and -9 stops at the full 58. Positive and non-finite values fill nothing, and
    // that includes -infinity, which does not count as full reduction.
    const Case cases[] = {
        {-9.0f, 58}, {-6.0f, 58}, {-3.0f, 29}, {0.0f, 0}, {2.0f, 0}, {nanValue, 0}, {-infValue, 0}, {infValue, 0}};
    for (const auto& c : cases)
    {
        DrawRig rig;
        rig.panel.setGrSlow (c.value);
        rig.panel.setGrFast (c.value);
        // The area is a single pixel row between the outline's sides, so the number of matching
        // pixels is the width of the fill.
        const auto slow = rig.near ({79, 56, 58, 1}, 0.7f, 2);
        EXPECT_NEAR (slow, c.width, 1) << c.value;
        const auto fastTop = (int)rig.panel.rowTop (P::grFastRow);
        EXPECT_NEAR (rig.near ({79, fastTop + 10, 58, 1}, 0.7f, 2), c.width, 1) << c.value;
        // The outline shows where the fill does not cover it.
        if (c.width == 0)
        {
            EXPECT_GT (rig.near ({78, 53, 60, 1}, 0.3f, 2), 50) << c.value;
        }
    }
}

TEST (LoudnessPanelDrawing, TpMaxDotBlinksWhileAnOverIsPending)
{
    DrawRig rig;
    const auto top = rig.panel.rowTop (P::tpMaxRow);
    // The dot starts 18 pixels after the label, which itself starts at x 4. Sampling its centre, 4
    // pixels in and halfway down the 22-pixel row, keeps clear of blended edges and allows an
    // exact comparison.
    const auto dotX = 4.0f + rig.host.theme.font (11.0f).getStringWidthFloat ("TP MAX") + 18.0f;
    const auto centre = juce::Point<int> ((int)(dotX + 4.0f), (int)(top + 11.0f));
    const auto dotLevel = [&] { return rig.image().getPixelAt (centre.x, centre.y); };

    EXPECT_EQ (dotLevel(), rig.host.theme.colour (0.3f)); // clear
    rig.panel.setTpMaxClear (false);
    // A 1.5 Hz period is 666.7 ms: lit in its first half, dim in its second.
    for (auto [offset, lit] :
         {std::pair{0.0, true}, {300.0, true}, {340.0, false}, {600.0, false}, {670.0, true}, {1300.0, false}})
    {
        // 1.0e6 ms is 1000 s, or exactly 1500 periods of 1.5 Hz, so offset counts from the start
        // of a lit half. The half ends at 333.3: 300 is lit and 340 dim. 670 is 3.3 ms into the
        // next period and lit again, and 1300 is 633.3 ms into it and dim.
        rig.clock.set (1.0e6 + offset);
        EXPECT_EQ (dotLevel(), rig.host.theme.colour (lit ? 0.85f : 0.3f)) << offset;
    }
}

TEST (LoudnessPanelDrawing, TrimPeakLevels)
{
    DrawRig rig;
    const auto area = rig.valueArea (P::trimPeakRow);
    // A peak above 0 is drawn at level 0.95 and one below at 0.7. Both levels are counted each
    // time, to show that the new one replaces the other.
    rig.panel.setTrimPeak (0.4f);
    EXPECT_GT (rig.near (area, 0.95f, 1), 0);
    EXPECT_EQ (rig.near (area, 0.7f, 1), 0);
    rig.panel.setTrimPeak (-0.4f);
    EXPECT_GT (rig.near (area, 0.7f, 1), 0);
    EXPECT_EQ (rig.near (area, 0.95f, 1), 0);
    rig.panel.setTrimPeak (nanValue);
    EXPECT_EQ (rig.near (area, 0.95f, 1), 0);

    rig.panel.setTrimPeak (0.4f);
    rig.panel.onReset = [] (P::ResetTarget) {};
    rig.panel.mouseDown (
        widgettest::mouseEvent (rig.panel, {150.0f, rig.panel.rowTop (P::trimPeakRow) + 11.0f}, widgettest::leftButton));
    EXPECT_GT (rig.near (area, 0.85f, 1), 0);
    EXPECT_EQ (rig.near (area, 0.95f, 1), 0);
    // The flash shows while less than 100 ms have passed, so it is there at 99 and gone at 99 + 1.
    // The text then returns to 0.95 because the empty handler leaves the value at 0.4.
    rig.clock.advance (99.0);
    EXPECT_GT (rig.near (area, 0.85f, 1), 0);
    rig.clock.advance (1.0);
    EXPECT_GT (rig.near (area, 0.95f, 1), 0);
    EXPECT_EQ (rig.near (area, 0.85f, 1), 0);
}

TEST (LoudnessPanelDrawing, ClickedRowsHighlightTheirValueFor100Ms)
{
    for (auto row : {P::grMaxRow, P::tpMaxRow, P::lraRow})
    {
        DrawRig rig;
        // All three values are set in each round so that whichever row is clicked has text whose
        // pixels can be counted.
        rig.panel.setGrMax (-6.2f);
        rig.panel.setTpMax (-0.6f);
        rig.panel.setLra (5.4f);
        // The handler does nothing but has to be there: without onReset the TP MAX row ignores a
        // click.
        rig.panel.onReset = [] (P::ResetTarget) {};
        const auto area = rig.valueArea (row);
        EXPECT_EQ (rig.near (area, 0.85f, 1), 0) << row;
        rig.panel.mouseDown (
            widgettest::mouseEvent (rig.panel, {120.0f, rig.panel.rowTop (row) + 11.0f}, widgettest::leftButton));
        EXPECT_GT (rig.near (area, 0.85f, 1), 0) << row;
        rig.clock.advance (99.0);
        EXPECT_GT (rig.near (area, 0.85f, 1), 0) << row;
        rig.clock.advance (1.0);
        EXPECT_EQ (rig.near (area, 0.85f, 1), 0) << row;
        EXPECT_GT (rig.near (area, 0.7f, 1), 0) << row;
    }
}

TEST (LoudnessPanelDrawing, ResetHoverBrightensOnlyTheOutline)
{
    DrawRig rig;
    const auto top = rig.panel.rowTop (P::resetRow);
    // box takes in the outline. inside is 11 pixels narrower on both sides and 4 shorter above and
    // below, so it catches the fill and the text but not the outline.
    const juce::Rectangle<int> box (139, (int)top + 2, 58, 18);
    const juce::Rectangle<int> inside (150, (int)top + 6, 36, 10);
    EXPECT_EQ (rig.covered (box, 0.7f), 0);

    rig.panel.mouseMove (widgettest::mouseEvent (rig.panel, {170.0f, top + 11.0f}, {}));
    EXPECT_GT (rig.covered (box, 0.7f), 20);   // the outline
    EXPECT_GT (rig.covered (inside, 0.3f), 5); // the text stays dim
    EXPECT_EQ (rig.covered (inside, 0.7f), 0);
    EXPECT_EQ (rig.covered (box, 0.85f), 0);

    // A press fills the box and writes the text in the background colour; the flash brightens both after release.
    rig.panel.mouseDown (widgettest::mouseEvent (rig.panel, {170.0f, top + 11.0f}, widgettest::leftButton));
    EXPECT_GT (rig.covered (inside, 0.7f), 100);
    EXPECT_GT (widgettest::pixelsNear (rig.image(), inside, rig.host.theme.backgroundColour(), 1), 5);
    rig.panel.mouseUp (widgettest::mouseEvent (rig.panel, {170.0f, top + 11.0f}, {}));
    EXPECT_GT (rig.covered (inside, 0.85f), 5);
    // The clock has stood still since the press, so the checks above saw the flash at its very
    // start. After 150 ms nothing at its level is left.
    rig.clock.advance (150.0);
    EXPECT_EQ (rig.covered (box, 0.85f), 0);
}

TEST (LoudnessPanelDrawing, FallbackSymbolsAreVisibleInEveryTheme)
{
    for (auto type : widgettest::allThemeTypes)
    {
        DrawRig rig (type);
        rig.panel.setMatchButtonVisible (true);
        const auto image = rig.image();
        const auto top = (int)rig.panel.rowTop (P::matchRow);

        const auto labelFont = rig.host.theme.font (11.0f);
        // The difference between the two widths is the room the symbol takes, and adding before to
        // the label's left edge at x 4 gives its position.
        const auto before = fallbacktext::textWidth (labelFont, "MATCH ");
        const auto after = fallbacktext::textWidth (labelFont, metertest::utf8 ("MATCH \xe2\x96\xb3"));
        // A symbol without width would leave nothing to search below, so the test stops here in
        // that case.
        ASSERT_GT (after - before, 2.0f) << widgettest::themeName (type);
        EXPECT_GT (widgettest::litPixels (image, {4 + (int)before, top + 2, (int)(after - before), 18}), 4)
            << widgettest::themeName (type);

        const auto box = rig.panel.matchButtonBox();
        const auto buttonFont = rig.host.theme.font (10.0f);
        const auto textWidth = fallbacktext::textWidth (buttonFont, metertest::utf8 ("\xe2\x86\x92 TRIM"));
        const auto arrowWidth = fallbacktext::textWidth (buttonFont, metertest::utf8 ("\xe2\x86\x92"));
        // The text is centred in the button, so it starts half its width left of the centre, and
        // the arrow is its first character.
        const auto arrowLeft = (int)(box.getCentreX() - textWidth / 2.0f);
        EXPECT_GT (widgettest::litPixels (image, {arrowLeft, (int)box.getY() + 3, (int)arrowWidth, 11}), 4)
            << widgettest::themeName (type);
    }
}

TEST (LoudnessPanelDrawing, NonFiniteValuesPaintEveryLayout)
{
    // Every row drawn with NaN and infinite inputs: nothing may turn into a coordinate.
    for (auto value : {nanValue, infValue, -infValue})
    {
        DrawRig rig;
        auto& p = rig.panel;
        p.setChannelFormat ("5.1", false, true);
        p.setReferenceRows (true, true);
        p.groupShown = true;
        p.setMatchButtonVisible (true);
        p.startDriftSwell();
        // These setters share one signature, which lets a single loop of member pointers feed the
        // same value to all of them.
        for (auto setter : {&P::setLufsI,
                            &P::setLufsS,
                            &P::setLufsM,
                            &P::setLra,
                            &P::setPeakOut,
                            &P::setTpMax,
                            &P::setPlr,
                            &P::setLfePeak,
                            &P::setTrimPeak,
                            &P::setGrSlow,
                            &P::setGrFast,
                            &P::setGrMax})
            (p.*setter) (value);
        p.setMatch (value, true);
        p.setCorrelation (value);
        // These are plain fields written directly, so no setter can filter the value before it is
        // drawn.
        p.tpOut = p.groupLufsI = p.groupTpMax = p.groupLra = value;
        const auto image = rig.image();
        // Labels and outlines do not depend on the values, so many pixels must still be lit. This
        // catches a panel that stops painting at a bad value.
        EXPECT_GT (widgettest::litPixels (image, image.getBounds()), 500);
        // The stereo layout draws the CORR row, which 5.1 leaves out, so the non-finite
        // correlation set above is painted too.
        p.setChannelFormat ("STEREO", true, false);
        EXPECT_GT (widgettest::litPixels (rig.image(), image.getBounds()), 500);
    }
}
