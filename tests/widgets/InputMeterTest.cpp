// The input meter: bar fill and hold line on the dB scale, hold texts, clicks and repaint gating.
#include "widgets/InputMeter.h"
#include "MeterTestSupport.h"
#include "editor/HelpTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int meterHeight = 130; // bar box 100 high, from y 16 to 116

// The host is declared first because the meter is built on its theme. No message loop runs the
// meter here: the tests set values and call its handlers directly.
struct MeterRig
{
    MeterRig() : meter (host.theme) { host.hold (meter, {0, 0, 80, meterHeight}); }

    /** Pixels of a bar column (x 16 or 55) in the level's fill colour. */
    int fillPixels (int barX)
    {
        const auto image = widgettest::render (meter);
        // The box is one pixel wide, so the count is the height of the fill in rows. Taking it 5
        // px into the bar keeps clear of the bar's side edges.
        return widgettest::pixelsNear (image, {barX + 5, 0, 1, meterHeight}, host.theme.colour (0.55f), 3);
    }

    int holdPixels (int barX)
    {
        const auto image = widgettest::render (meter);
        return widgettest::pixelsNear (image, {barX + 5, 0, 1, meterHeight}, host.theme.colour (0.85f), 3);
    }

    widgettest::ThemedParent host;
    InputMeter meter;
};
} // namespace

TEST (InputMeter, BarFillFollowsTheLinearDbScale)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float level;
        int pixels; // (level + 60) / 60 of the 100-pixel bar, clamped
    };
    // -45 gives 15 / 60 of 100, so 25 rows. Finite values are clamped, so 3 fills the bar, but
    // positive infinity is treated like NaN and leaves it empty.
    const Case cases[] = {{-30.0f, 50}, {-70.0f, 0}, {3.0f, 100}, {0.0f, 100}, {-45.0f, 25}, {nan, 0}, {-inf, 0}, {inf, 0}};

    MeterRig rig;
    for (const auto& c : cases)
    {
        rig.meter.setLevels (c.level, -140.0f);
        EXPECT_NEAR (rig.fillPixels (InputMeter::leftBarX), c.pixels, 1) << c.level;
        // The right bar was given -140, so any fill here would mean that the left level had leaked
        // into it.
        EXPECT_EQ (rig.fillPixels (InputMeter::rightBarX), 0) << c.level;
    }
    rig.meter.setLevels (-140.0f, -30.0f);
    EXPECT_NEAR (rig.fillPixels (InputMeter::rightBarX), 50, 1);
}

TEST (InputMeter, HoldLineOnlyAboveMinusSixty)
{
    MeterRig rig;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float hold;
        bool line;
    };
    // The limit is exclusive: -60 itself draws nothing, while -59 draws a line less than 2 px
    // above the bar's bottom.
    for (const auto& c : {Case{-60.0f, false}, Case{-59.0f, true}, Case{-140.0f, false}, Case{-30.0f, true}, Case{nan, false}})
    {
        rig.meter.setHolds (c.hold, -140.0f);
        // Below the 16-pixel text band only the hold line uses the 0.85 level.
        const auto image = widgettest::render (rig.meter);
        // Rows 17 to 115 start just under the text band, whose hold text would otherwise add to
        // the count, and end at the bar's bottom.
        const auto linePixels =
            widgettest::pixelsNear (image, {InputMeter::leftBarX + 5, 17, 1, 99}, rig.host.theme.colour (0.85f), 3);
        EXPECT_EQ (linePixels > 0, c.line) << c.hold;
    }

    // The line sits 2 pixels high at (hold + 60) / 60 of the bar from its bottom: -30 is at y 65..66.
    rig.meter.setHolds (-30.0f, -140.0f);
    const auto image = widgettest::render (rig.meter);
    EXPECT_EQ (widgettest::pixelsNear (image, {InputMeter::leftBarX + 5, 65, 1, 2}, rig.host.theme.colour (0.85f), 3), 2);
}

TEST (InputMeter, HoldTextsUseTheTypographicMinus)
{
    struct Case
    {
        float hold;
        const char* text;
    };
    // The literals are split after the minus sign because a hex escape takes in every hex digit
    // that follows, so the digits of the number would become part of it. -139.96 rounds to 140.0,
    // and -3.25, exactly halfway between two tenths, shows 3.2.
    const Case cases[] = {{-60.0f,
                           "\xe2\x88\x92"
                           "60.0"},
                          {-140.0f,
                           "\xe2\x88\x92"
                           "140.0"},
                          {-139.96f,
                           "\xe2\x88\x92"
                           "140.0"},
                          {0.5f, "0.5"},
                          {0.0f, "0.0"},
                          {-3.25f,
                           "\xe2\x88\x92"
                           "3.2"}};
    for (const auto& c : cases)
        EXPECT_EQ (InputMeter::holdText (c.hold), metertest::utf8 (c.text)) << c.hold;

    const auto minus = InputMeter::holdText (-60.0f);
    EXPECT_EQ ((int)minus[0], 0x2212);
    // Counts characters, not bytes: the minus sign takes three bytes in UTF-8 but is one of the
    // five characters.
    EXPECT_EQ (minus.length(), 5);
    EXPECT_FALSE (InputMeter::holdText (-1.0f).containsChar ('-'));
}

TEST (InputMeter, ClicksResetTheBarUnderThem)
{
    metertest::ManualClock clock;
    MeterRig rig;
    juce::Array<int> resets;
    rig.meter.onPeakReset = [&resets] (bool right) { resets.add (right ? 1 : 0); };

    const auto click = [&] (float x, float y) {
        rig.meter.mouseDown (widgettest::mouseEvent (rig.meter, {x, y}, widgettest::leftButton));
    };
    // Only x decides which bar is hit: y 2 is above the bar and y 125 below it, and both reset the
    // left one.
    click (16.0f, 2.0f);
    click (16.0f, 125.0f);
    click (60.0f, 60.0f);
    // Each bar is 12 px wide, from 16 and from 55, with its right edge excluded. Everything
    // between them is ignored, and so are 28 and 67, the first positions past each bar.
    for (auto x = 30.0f; x <= 54.0f; x += 1.0f)
        click (x, 60.0f);
    click (28.0f, 60.0f);
    click (67.0f, 60.0f);
    EXPECT_EQ (resets, juce::Array<int> ({0, 0, 1}));

    // Without the hook a click only flashes.
    rig.meter.onPeakReset = nullptr;
    // The hook is empty now, so the press has to get by without calling it, and the list keeps its
    // three entries.
    click (16.0f, 60.0f);
    EXPECT_EQ (resets.size(), 3);
}

TEST (InputMeter, UpdateHookRunsFirstOnEveryTick)
{
    MeterRig rig;
    // Stops the meter's own timer, so that the two calls below are the only ticks counted.
    rig.meter.stopTimer();
    auto ticks = 0;
    rig.meter.onUpdate = [&ticks] (InputMeter& m)
    {
        ++ticks;
        // Levels set from inside the hook have to count for the same tick, which is why the hook
        // must run before the meter decides what to paint.
        m.setLevels (-30.0f, -30.0f);
    };
    rig.meter.timerCallback();
    rig.meter.timerCallback();
    EXPECT_EQ (ticks, 2);
    // What the hook set is what the tick painted.
    EXPECT_NEAR (rig.fillPixels (InputMeter::leftBarX), 50, 1);
}

TEST (InputMeter, HoverHelpAndCursor)
{
    MeterRig rig;
    juce::StringArray sent;
    rig.meter.onHoverHelp = [&sent] (const juce::String& text) { sent.add (text); };
    rig.meter.mouseEnter (widgettest::mouseEvent (rig.meter, {40.0f, 40.0f}, {}));
    rig.meter.mouseMove (widgettest::mouseEvent (rig.meter, {20.0f, 40.0f}, {}));
    EXPECT_EQ (rig.meter.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    rig.meter.mouseMove (widgettest::mouseEvent (rig.meter, {40.0f, 40.0f}, {}));
    EXPECT_EQ (rig.meter.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // Brings the hand cursor back over the right bar, so that the normal cursor checked after the
    // exit is the work of the exit.
    rig.meter.mouseMove (widgettest::mouseEvent (rig.meter, {60.0f, 40.0f}, {}));
    rig.meter.mouseExit (widgettest::mouseEvent (rig.meter, {90.0f, 40.0f}, {}));
    EXPECT_EQ (rig.meter.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // Two entries for five events: entering sends the text and leaving clears it, while the moves
    // send nothing.
    EXPECT_EQ (sent, juce::StringArray (helptexts::inputMeterPeak, juce::String()));
}

TEST (InputMeter, PaintsOnlyOnChangesAndWhileAFlashRuns)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    // The test moves time itself, so the length of the flash does not depend on how fast the
    // machine runs.
    metertest::ManualClock clock;
    widgettest::ThemedParent host;
    InputMeter meter (host.theme);
    auto level = -20.0f;
    // Reads level by reference, so a new value takes effect at the next tick. The holds stay
    // constant, which leaves the level as the only input that changes.
    meter.onUpdate = [&level] (InputMeter& m)
    {
        m.setLevels (level, level);
        m.setHolds (-10.0f, -12.0f);
    };
    metertest::ShownWidget shown (meter, meter, {0, 0, 80, 300}, &host.lookAndFeel);
    auto& counter = shown.counterOver (meter.getLocalBounds());
    const auto tick = [&] { return shown.paintsFrom (counter, [&] { meter.timerCallback(); }); };

    EXPECT_GT (tick(), 0); // the first tick always paints
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (tick(), 0);
    level = -19.0f;
    EXPECT_GT (tick(), 0);
    EXPECT_EQ (tick(), 0);

    // A NaN is never steady.
    level = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal even to itself, so each tick looks like a change. The first tick back
    // at -19 paints as well, because the value before it was NaN.
    EXPECT_GT (tick(), 0);
    EXPECT_GT (tick(), 0);
    level = -19.0f;
    EXPECT_GT (tick(), 0);
    EXPECT_EQ (tick(), 0);

    // A click paints, the flash keeps painting for 100 ms, then one frame more and silence.
    EXPECT_GT (shown.paintsFrom (counter,
                                 [&] {
                                     meter.mouseDown (widgettest::mouseEvent (meter, {20.0f, 50.0f}, widgettest::leftButton));
                                 }),
               0);
    // The three ticks fall 33, 66 and 99 ms after the click, all within the 100 ms of the flash.
    for (auto i = 0; i < 3; ++i)
    {
        clock.advance (33.0);
        EXPECT_GT (tick(), 0) << i;
    }
    clock.advance (33.0); // 132 ms: the flash has ended
    // This extra frame removes the flash from the screen; if painting stopped with the flash, its
    // last frame would stay visible.
    EXPECT_GT (tick(), 0);
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (tick(), 0);
}
