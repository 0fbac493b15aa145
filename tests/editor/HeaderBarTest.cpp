/*
 * Checks a header bar's layout, painting, help texts and clicks against numbers and strings
 * written out by hand. Most tests build a fixture that owns a theme and a bar and records what the
 * bar's hooks report, then read back rectangles, pixels, font heights or those records. Painting
 * is examined off screen, while tests that need real mouse events or window repaints go through a
 * desktop rig and are skipped without a display. The literal coordinates hold for a bar of 760 by
 * 37, so a change of that size or of the scaling moves nearly all of them.
 */
#include "editor/HeaderBar.h"
#include "RecordingContext.h"
#include "support/DesktopRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Decodes the bytes as UTF-8. The plain const char* constructor of juce::String expects ASCII, so
// the dashes and the middle dot would not survive it.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The help lines, written out here rather than taken from the program's constants.
const juce::String titleLine = utf8 ("K4748 Tidewell \xc2\xb7 Borea stabilization into QUOR A/D clipping");
// The space after each hex escape is needed: an escape runs on through any hex digit that follows,
// so without it the c of "click" would be read as part of \x94.
const juce::String keyOffLine =
    utf8 ("Key Link is OFF \xe2\x80\x94 click to link this instance's detector with the other linked Borea instances: one shared "
          "stabilization decision, each bus still limiting to its own Ceiling.");
const juce::String mismatchLine = utf8 ("Key Link inactive: linked instances run at different sample rates");
const juce::String aloneLine = utf8 (
    "Key Link ON. No other linked instances found yet \xe2\x80\x94 turn it on in the other Borea instances too. Playback must "
    "be running to pool.");
const juce::String menuLine = utf8 ("Help Menu");
const juce::String themeLine = utf8 ("Switch between P1 green and P3 amber phosphor themes");
const juce::String brightnessLine = utf8 ("Display brightness \xe2\x80\x94 adjust phosphor temperature");
const juce::String channelLine = utf8 ("Channel layout Borea is currently processing");

// n counts the other instances, not this one, so a linked count of 3 is expected as 2.
juce::String poolingLine (int n)
{
    return "Key Link: detectors linked with " + juce::String (n) +
           " other instance(s). One stabilization decision; each bus keeps its own ceiling. Click to turn off.";
}

// Takes the same n as poolingLine, for a link that is on, finds others at a matching rate, but
// does not pool.
juce::String notPoolingLine (int n)
{
    return "Key Link ON but NOT pooling: " + juce::String (n) +
           " other instance(s) are linked, but this one is not sharing their decision (it is running on its own). Playback "
           "must be running to pool.";
}

// The hooks capture this and write into the members, so an instance must stay at its address for
// as long as its bar can call them.
struct Bar
{
    explicit Bar (int w = 760, int h = 37)
        : bar (
              theme, [this] (PhosphorThemeType t) { picked.push_back (t); }, [this] (float v) { intensities.push_back (v); })
    {
        bar.setSize (w, h);
        bar.onHoverHelp = [this] (const juce::String& s) { help.push_back (s); };
        bar.onMenuClicked = [this] { ++menuClicks; };
        bar.onKeyLinkClicked = [this] { ++keyLinkClicks; };
    }

    // The marker separates "the hook was never called" from a call with an empty string, which is
    // the expected report over areas without help.
    juce::String lastHelp() const { return help.empty() ? juce::String ("<none>") : help.back(); }

    PhosphorTheme theme;
    std::vector<PhosphorThemeType> picked;
    std::vector<float> intensities;
    std::vector<juce::String> help;
    int menuClicks = 0, keyLinkClicks = 0;
    // Declared last so that it is built after the theme and the records it refers to, and
    // destroyed before them.
    HeaderBar bar;
};

// Paints the bar with its child components into a cleared image of the bar's size. No window is
// needed, so pixel tests run without a display.
juce::Image render (HeaderBar& bar)
{
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    juce::Graphics g (image);
    bar.paintEntireComponent (g, false);
    return image;
}

// Sits between juce::Graphics and the recording context: each font set is noted by height, then
// passed on unchanged.
struct FontHeights : RecordingContext
{
    using RecordingContext::RecordingContext;
    void setFont (const juce::Font& f) override
    {
        heights.push_back (f.getHeight());
        RecordingContext::setFont (f);
    }
    std::vector<float> heights;
};

// Nominal sizes of the fonts a paint sets, on the green theme (height = 1.25 x size).
std::vector<float> fontHeightsOf (HeaderBar& bar)
{
    // Calls paint directly, so only fonts set by the bar's own paint are collected, not those of
    // child components. The caller must have selected the green theme, or dividing by 1.25 does
    // not give nominal sizes.
    FontHeights context (bar.getLocalBounds());
    juce::Graphics g (context);
    bar.paint (g);
    for (auto& h : context.heights)
        h /= 1.25f;
    return context.heights;
}
} // namespace

TEST (HeaderBar, AreasOfTheEditorsBar)
{
    Bar b;
    auto& bar = b.bar;

    // The expected values fit the second argument times 25/22, rounded: 64 gives 72.7 and so 73,
    // 150 gives 170.45 and so 170. The 25 is also the height of the areas below.
    EXPECT_EQ (HeaderBar::scaled (37, 6), 7);
    EXPECT_EQ (HeaderBar::scaled (37, 8), 9);
    EXPECT_EQ (HeaderBar::scaled (37, 26), 30);
    EXPECT_EQ (HeaderBar::scaled (37, 64), 73);
    EXPECT_EQ (HeaderBar::scaled (37, 74), 84);
    EXPECT_EQ (HeaderBar::scaled (37, 86), 98);
    EXPECT_EQ (HeaderBar::scaled (37, 150), 170);

    // The widths 84, 98 and 30 are the scaled 74, 86 and 26, and the gap from 427 to 436 is the
    // scaled 8. KEY LINK is the exception: it is 64 wide, not the scaled 73.
    EXPECT_EQ (bar.getBrightnessSlider().getBounds(), juce::Rectangle<int> (343, 6, 84, 25));
    EXPECT_EQ (bar.getSlotArea(), juce::Rectangle<int> (436, 6, 98, 25));
    EXPECT_EQ (bar.keyLinkArea(), juce::Rectangle<int> (553, 6, 64, 25));
    EXPECT_EQ (bar.menuArea(), juce::Rectangle<int> (721, 6, 30, 25));

    // The slider frame's left edge at x 309 (it encloses the sun icon), the channel text from x 187.
    b.theme.setType (PhosphorThemeType::green);
    const auto image = render (bar);
    const auto background = b.theme.backgroundColour();
    const auto frame = b.theme.colour (0.18f);
    // The 1 px outline on x 309 covers half of columns 308 and 309.
    EXPECT_EQ (image.getPixelAt (307, 18), background);
    EXPECT_EQ (image.getPixelAt (310, 18), background);
    const int halfway = (background.getGreen() + frame.getGreen()) / 2;
    EXPECT_NEAR (image.getPixelAt (308, 18).getGreen(), halfway, 12);
    EXPECT_NEAR (image.getPixelAt (309, 18).getGreen(), halfway, 12);

    int firstInk = -1;
    // Walks columns from left to right and stops at the first pixel that is not background.
    // Starting at 179 lets text that begins too early show up as a value below 187, and a blank
    // area leaves -1, which fails too. The upper limit of 190 leaves room for the blank edge of
    // the first glyph.
    for (int x = 179; x < 268 && firstInk < 0; ++x)
        for (int y = 0; y < 36 && firstInk < 0; ++y)
            if (image.getPixelAt (x, y) != background)
                firstInk = x;
    EXPECT_GE (firstInk, 187);
    EXPECT_LE (firstInk, 190);

    // Title and small font sizes on the green theme, whose font height is 1.25 x the nominal size.
    const auto heights = fontHeightsOf (bar);
    // Looks for a size anywhere in the list, so the order of drawing does not matter. The
    // tolerance absorbs the rounding from multiplying and dividing by 1.25.
    const auto has = [&heights] (float h)
    { return std::any_of (heights.begin(), heights.end(), [h] (float x) { return std::abs (x - h) < 0.01f; }); };
    EXPECT_TRUE (has (25.0f * 13.0f / 22.0f)) << "title 14.77";
    EXPECT_TRUE (has (25.0f * 10.0f / 22.0f)) << "small 11.36";
}

TEST (HeaderBar, SmallHeightsKeepMinimumButtonsAndFonts)
{
    struct Case
    {
        int height, keyLinkY, keyLinkHeight, menuY, menuHeight;
    };
    // KEY LINK shrinks no lower than 14 and the menu no lower than 12, and both stay vertically
    // centred. At height 20 that gives (20 - 14) / 2 = 3 and (20 - 12) / 2 = 4. Once the bar is
    // shorter than the button, y turns negative: (6 - 14) / 2 = -4.
    const Case cases[] = {
        {37, 6, 25, 6, 25},
        {24, 5, 14, 6, 12},
        {20, 3, 14, 4, 12},
        {12, -1, 14, 0, 12},
        {6, -4, 14, -3, 12},
    };

    for (const auto& c : cases)
    {
        Bar b (760, c.height);
        b.theme.setType (PhosphorThemeType::green);
        SCOPED_TRACE (c.height);
        // The x is taken from the bar itself, so this checks only y, width and height. The width
        // stays 64 at every height.
        EXPECT_EQ (b.bar.keyLinkArea(), juce::Rectangle<int> (b.bar.keyLinkArea().getX(), c.keyLinkY, 64, c.keyLinkHeight));
        EXPECT_EQ (b.bar.menuArea().getY(), c.menuY);
        EXPECT_EQ (b.bar.menuArea().getHeight(), c.menuHeight);
        EXPECT_GE (b.bar.getBrightnessSlider().getHeight(), 0);

        const auto heights = fontHeightsOf (b.bar);
        // Must stop the test here, since min_element on an empty list returns end, which may not
        // be dereferenced.
        ASSERT_FALSE (heights.empty());
        EXPECT_GE (*std::min_element (heights.begin(), heights.end()), 6.0f - 1.0e-4f);
    }
}

TEST (HeaderBar, KeyLinkFillFollowsItsState)
{
    Bar b;
    b.theme.setType (PhosphorThemeType::green);
    const auto k = b.bar.keyLinkArea();
    const juce::Point<int> inside (k.getX() + 4, k.getCentreY()); // left of the label

    struct Case
    {
        bool on, mismatch, pooling;
        juce::Colour expected;
    };
    // The colours are read from the theme now, so the theme type must be set before this table is
    // built. The last row has mismatch and pooling both true and expects the dim fill: mismatch
    // wins.
    const Case cases[] = {
        {false, false, false, b.theme.backgroundColour()},
        {true, false, false, b.theme.colour (0.7f)},
        {true, true, true, b.theme.colour (0.3f)},
    };
    for (const auto& c : cases)
    {
        b.bar.setKeyLinkState (c.on, 2, c.mismatch, c.pooling);
        EXPECT_EQ (render (b.bar).getPixelAt (inside.x, inside.y), c.expected) << c.on << c.mismatch << c.pooling;
    }

    // Breathing: the pooling fill between 40 % and 100 % of its alpha over the background.
    b.bar.setKeyLinkState (true, 2, false, true);
    const auto full = b.theme.colour (0.85f);
    const auto seen = render (b.bar).getPixelAt (inside.x, inside.y);
    const auto lowest = b.theme.backgroundColour().interpolatedWith (full, 0.4f);
    // The phase of the breathing at the moment of painting is not known, so any brightness between
    // the two limits passes. The 2 allows for rounding in the blend.
    EXPECT_GE (seen.getGreen() + 2, lowest.getGreen());
    EXPECT_LE (seen.getGreen(), full.getGreen());

    // The selected theme cell is filled, the other only lettered.
    const auto slot = b.bar.getSlotArea();
    const auto image = render (b.bar);
    // The slot runs from 436 to 534, so the probes are at x 439 and 531, near the outer edges and
    // away from the lettering. Green is the left cell and is the selected one here.
    EXPECT_EQ (image.getPixelAt (slot.getX() + 3, slot.getCentreY()), b.theme.colour (0.85f));
    EXPECT_EQ (image.getPixelAt (slot.getRight() - 3, slot.getCentreY()), b.theme.backgroundColour());
}

TEST (HeaderBar, IntensityHookOnlyForUserMoves)
{
    // The skip macro returns from the function it stands in, so it has to be in the test body and
    // not in a helper.
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    Bar b;
    auto& slider = b.bar.getBrightnessSlider();
    // Setting the value from code must move the slider without calling the hook; otherwise a
    // program update would look like a user's choice.
    b.bar.setIntensity (0.37f);
    EXPECT_NEAR (slider.getValue(), 0.37, 1.0e-6);
    EXPECT_TRUE (b.intensities.empty());

    // Uses the fixture's own size, so the layout coordinates still hold. Being declared after the
    // bar, the rig is destroyed before it.
    DesktopRig rig (b.bar, {100, 100, 760, 37});
    const auto s = slider.getBounds();
    // Ends 200 pixels beyond the slider's right edge, so the value is pinned to its maximum and
    // the last report must be exactly 1.
    rig.drag ({s.getX() + 10, s.getCentreY()}, {s.getRight() + 200, s.getCentreY()});

    ASSERT_FALSE (b.intensities.empty());
    for (const float v : b.intensities)
    {
        EXPECT_GE (v, -1.0f);
        EXPECT_LE (v, 1.0f);
        // Reported values must be whole hundredths: 0.37 passes, while 0.375 would give 37.5
        // against 38.
        EXPECT_NEAR (v * 100.0f, std::round (v * 100.0f), 1.0e-3f) << v;
    }
    EXPECT_FLOAT_EQ (b.intensities.back(), 1.0f);

    // A double click returns it to 0, through the hook.
    rig.doubleClick (s.getCentre());
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    EXPECT_FLOAT_EQ (b.intensities.back(), 0.0f);
}

TEST (HeaderBar, ClicksReachTheirHooks)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    Bar b;
    auto& bar = b.bar;
    DesktopRig rig (bar, {100, 100, 760, 37});
    const auto slot = bar.getSlotArea(); // (436, 6, 98, 25): the halves meet at x 485
    const int y = slot.getCentreY();

    // Only a pick of the other theme reaches the hook, and the bar never switches the theme.
    b.theme.setType (PhosphorThemeType::amber);
    // With amber active, the right half is the current theme and stays silent. Then 484, the last
    // pixel of the left half, picks green, and 485, the first of the right half, is amber again.
    // If the bar had switched the theme itself, that third click would have counted as a second
    // pick.
    rig.click ({slot.getRight() - 5, y});
    EXPECT_TRUE (b.picked.empty());
    rig.click ({484, y});
    rig.click ({485, y});
    ASSERT_EQ (b.picked.size(), 1u);
    EXPECT_EQ (b.picked[0], PhosphorThemeType::green);
    EXPECT_EQ (b.theme.getType(), PhosphorThemeType::amber);

    b.theme.setType (PhosphorThemeType::green);
    b.picked.clear();
    rig.click ({slot.getX() + 2, y});
    EXPECT_TRUE (b.picked.empty());
    // The same pixel that was silent under amber now picks amber, which fixes the border between
    // the halves from both sides.
    rig.click ({485, y});
    ASSERT_EQ (b.picked.size(), 1u);
    EXPECT_EQ (b.picked[0], PhosphorThemeType::amber);
    EXPECT_EQ (b.theme.getType(), PhosphorThemeType::green);

    rig.click (bar.keyLinkArea().getCentre());
    EXPECT_EQ (b.keyLinkClicks, 1);
    rig.click (bar.menuArea().getCentre());
    EXPECT_EQ (b.menuClicks, 1);

    // A hidden menu must not react even though its area still has the same place, and the click
    // must not fall through to KEY LINK.
    bar.menuShown = false;
    rig.click (bar.menuArea().getCentre());
    EXPECT_EQ (b.menuClicks, 1);
    EXPECT_EQ (b.keyLinkClicks, 1);

    // A press on the slider is the slider's own.
    rig.click (bar.getBrightnessSlider().getBounds().getCentre());
    // The sum of 2 is the one menu click and one KEY LINK click made earlier, so neither hook has
    // fired again.
    EXPECT_EQ (b.menuClicks + b.keyLinkClicks, 2);
    EXPECT_EQ (b.picked.size(), 1u);
}

TEST (HeaderBar, HoverHelpForEveryAreaAndKeyLinkState)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    Bar b;
    auto& bar = b.bar;
    DesktopRig rig (bar, {100, 100, 760, 37});

    // Going outside first makes the bar report an empty text, so help left over from the previous
    // point cannot pass for the new one. It also matters when the same point is hovered twice, as
    // the KEY LINK cases do.
    const auto hoverAt = [&] (juce::Point<int> p)
    {
        rig.moveTo ({-20, -20}); // leave first, so every point is a fresh arrival
        rig.moveTo (p);
        return b.lastHelp();
    };

    struct KeyCase
    {
        bool on;
        int count;
        bool mismatch, pooling;
        juce::String expected;
    };
    // The order of precedence is off, then mismatch, then pooling, then the count. The count
    // includes this instance, so 3 is shown as 2 others. While pooling, the number shown is at
    // least 1, so a count of 1 still reads as 1 other; without pooling, a count of 0 or 1 gives
    // the "none found yet" line.
    const std::vector<KeyCase> keyCases{
        {false, 0, false, false, keyOffLine},
        {false, 3, false, true, keyOffLine},
        {true, 0, false, false, aloneLine},
        {true, 1, false, false, aloneLine},
        {true, 1, false, true, poolingLine (1)},
        {true, 3, false, true, poolingLine (2)},
        {true, 99, false, true, poolingLine (98)},
        {true, 3, false, false, notPoolingLine (2)},
        {true, 99, false, false, notPoolingLine (98)},
        {true, 3, true, true, mismatchLine},
        {true, 1, true, false, mismatchLine},
    };
    for (const auto& c : keyCases)
    {
        bar.setKeyLinkState (c.on, c.count, c.mismatch, c.pooling);
        EXPECT_EQ (hoverAt (bar.keyLinkArea().getCentre()), c.expected)
            << c.on << " " << c.count << " " << c.mismatch << c.pooling;
    }

    const auto slider = bar.getBrightnessSlider().getBounds();
    struct AreaCase
    {
        juce::Point<int> at;
        bool menuShown;
        juce::String expected;
        const char* where;
    };
    // The points sit close to the borders of the areas: 437 is just inside the switch that starts
    // at 436, 721 is the menu's first column, 540 lies between the switch's end at 534 and KEY
    // LINK at 553, and 330 lies between the frame at 309 and the slider at 343.
    const std::vector<AreaCase> areaCases{
        {{3, 18}, true, titleLine, "title, left edge"},
        {{222, 30}, true, titleLine, "title, right edge"},
        {{230, 18}, true, channelLine, "channel"},
        {{330, 18}, true, "", "sun icon, inside the frame"},
        {slider.getCentre(), true, brightnessLine, "slider"},
        {{437, 18}, true, themeLine, "theme switch"},
        {{721, 18}, true, menuLine, "menu"},
        {{721, 18}, false, "", "menu hidden"},
        {{700, 18}, true, "", "gap before the menu"},
        {{540, 18}, true, "", "gap before KEY LINK"},
    };
    for (const auto& c : areaCases)
    {
        bar.menuShown = c.menuShown;
        EXPECT_EQ (hoverAt (c.at), c.expected) << c.where;
    }

    // Moves inside the bar, from the slider into the sun icon and on to the theme switch.
    bar.menuShown = true;
    hoverAt (slider.getCentre());
    // These moves skip hoverAt on purpose, because it always leaves the bar first and would hide a
    // text that stays behind when the pointer passes directly from one area to another.
    rig.moveTo ({330, 18});
    EXPECT_EQ (b.lastHelp(), "");
    rig.moveTo ({440, 18});
    EXPECT_EQ (b.lastHelp(), themeLine);

    bar.setChannelText ({});
    EXPECT_EQ (hoverAt ({230, 18}), "") << "channel area without text";

    hoverAt (bar.keyLinkArea().getCentre());
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // Leaving the bar has to undo both effects of the hover, the help text and the hand cursor.
    rig.moveTo ({-20, -20});
    EXPECT_EQ (b.lastHelp(), "");
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (HeaderBar, KeyLinkStateRepaintsOnlyOnChangeOrWhileBreathing)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    // Counts paints and otherwise draws as usual. Both hooks passed to the base are null, as this
    // test makes no clicks.
    struct CountingBar : HeaderBar
    {
        CountingBar (PhosphorTheme& t) : HeaderBar (t, nullptr, nullptr) {}
        void paint (juce::Graphics& g) override
        {
            ++paints;
            HeaderBar::paint (g);
        }
        int paints = 0;
    };

    PhosphorTheme theme;
    CountingBar bar (theme);
    DesktopRig rig (bar, {100, 100, 760, 37});
    // Returns the number of paints since the last call and resets it. A JUCE repaint only marks
    // the area, and the painting comes later from the message loop, so the loop has to run before
    // the count is read. Several requests may be merged into one paint, which is why the checks
    // ask for at least 1.
    const auto settle = [&]
    {
        DesktopRig::pump (120);
        const int seen = bar.paints;
        bar.paints = 0;
        return seen;
    };
    // Discards the paints caused by showing the window, which would otherwise be credited to the
    // first state change.
    settle();

    bar.setKeyLinkState (true, 2, false, false);
    EXPECT_GE (settle(), 1);
    // Repeats the same state without pooling, so nothing on screen can differ and no paint is
    // expected.
    bar.setKeyLinkState (true, 2, false, false);
    EXPECT_EQ (settle(), 0);

    bar.setKeyLinkState (true, 2, false, true);
    EXPECT_GE (settle(), 1);
    // The arguments are again unchanged, but while pooling the fill depends on time, so skipping
    // equal states here would freeze the breathing.
    bar.setKeyLinkState (true, 2, false, true);
    EXPECT_GE (settle(), 1) << "breathing repaints on every call";
}
