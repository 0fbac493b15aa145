// The utility rows' layouts, their hover help and the second row's own A/B paint.
#include "UtilityRowsTestSupport.h"
#include "support/DesktopRig.h"

#include <gtest/gtest.h>

using utilitytest::isLevel;
using utilitytest::Rows;

TEST (UtilityRowsLayout, FirstRowFull)
{
    struct Case
    {
        int w;
        juce::Rectangle<int> ab, copy, match, bypass;
    };
    // The left pair is fixed: 56, a gap of 4, then 48. The right pair hangs from the right edge:
    // at 300 BYPASS ends at 299 and MATCH ends 8 before it, and at 400 both have moved by 100. At
    // 150 the space from 117 to 149 leaves BYPASS 32 of its 78 and MATCH nothing.
    const Case cases[] = {
        {300, {7, 1, 56, 28}, {67, 1, 48, 28}, {125, 1, 88, 28}, {221, 1, 78, 28}},
        {400, {7, 1, 56, 28}, {67, 1, 48, 28}, {225, 1, 88, 28}, {321, 1, 78, 28}},
        // Narrow: BYPASS takes what the copy left, then MATCH; none below nothing.
        {150, {7, 1, 56, 28}, {67, 1, 48, 28}, {117, 1, 0, 28}, {117, 1, 32, 28}},
        {100, {7, 1, 56, 28}, {67, 1, 32, 28}, {101, 1, 0, 28}, {101, 1, 0, 28}},
        {40, {7, 1, 32, 28}, {41, 1, 0, 28}, {41, 1, 0, 28}, {41, 1, 0, 28}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        // A new set of rows for each width, so no bounds carry over from the case before.
        Rows rows;
        rows.borea.setSize (c.w, 30);
        EXPECT_EQ (rows.borea.abButton.getBounds(), c.ab);
        EXPECT_EQ (rows.borea.copyButton.getBounds(), c.copy);
        EXPECT_EQ (rows.borea.matchButton.getBounds(), c.match);
        EXPECT_EQ (rows.borea.bypassButton.getBounds(), c.bypass);
    }

    Rows low;
    // The buttons lose a pixel at top and bottom, so a row 1 high would give -1. The height has to
    // stop at 0.
    low.borea.setSize (300, 1);
    EXPECT_EQ (low.borea.abButton.getHeight(), 0);
}

TEST (UtilityRowsLayout, FirstRowCompactRecordsTheReferenceSizes)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> ab, copy;
    };
    // The first case is the base size. In the third, 60 / 24 makes the scale about 2.5: A/B grows
    // from 56 to 140, copy from 48 to 119 and the margin from 1 to 3.
    const Case cases[] = {{110, 24, {1, 1, 56, 22}, {61, 1, 48, 22}},
                          {115, 25, {1, 1, 59, 23}, {64, 1, 50, 23}},
                          {276, 60, {3, 3, 140, 54}, {154, 3, 119, 54}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        Rows rows;
        // In compact mode MATCH and BYPASS are placed by the owner, so the row's layout must leave
        // their bounds as they were.
        const auto matchBefore = rows.borea.matchButton.getBounds();
        const auto bypassBefore = rows.borea.bypassButton.getBounds();
        // Set before the size, because the size change is what triggers the layout and the layout
        // reads this flag.
        rows.borea.compact = true;
        rows.borea.setSize (c.w, c.h);

        EXPECT_EQ (rows.borea.abButton.getBounds(), c.ab);
        EXPECT_EQ (rows.borea.copyButton.getBounds(), c.copy);
        EXPECT_EQ (rows.borea.matchButton.getBounds(), matchBefore);
        EXPECT_EQ (rows.borea.bypassButton.getBounds(), bypassBefore);

        // Pairs each look with the bounds its button should have. The looks go in by pointer, so
        // the row's own objects are read.
        for (const auto& [look, bounds] :
             {std::pair<const LAFs::ButtonLAF*, juce::Rectangle<int>> (&rows.borea.abLook, c.ab),
              std::pair<const LAFs::ButtonLAF*, juce::Rectangle<int>> (&rows.borea.copyLook, c.copy)})
        {
            const auto& size = look->getReferenceSize();
            const auto w = (float)bounds.getWidth();
            const auto h = (float)bounds.getHeight();
            // Exact comparison is fine for these floats: they are small whole numbers or halves,
            // which a float holds without rounding.
            EXPECT_EQ (size.width, w);
            EXPECT_EQ (size.height, h);
            EXPECT_EQ (size.secondWidth, w);
            EXPECT_EQ (size.secondHeight, h);
            EXPECT_EQ (size.halfWidth, w / 2.0f);
            EXPECT_EQ (size.halfHeight, h / 2.0f);
        }
        // MATCH isn't laid out here, so its look must not have been given a size either.
        EXPECT_EQ (rows.borea.matchLook.getReferenceSize().width, 0.0f);
    }
}

// A JUCE component that wants keyboard focus takes it when clicked, which would pull key presses
// away from whatever had them before.
TEST (UtilityRowsLayout, FirstRowButtonsTakeNoKeyboardFocus)
{
    Rows rows;
    for (auto* b : {static_cast<juce::Button*> (&rows.borea.abButton),
                    static_cast<juce::Button*> (&rows.borea.copyButton),
                    static_cast<juce::Button*> (&rows.borea.matchButton)})
        EXPECT_FALSE (b->getWantsKeyboardFocus()) << b->getButtonText();
}

TEST (UtilityRowsLayout, SecondRow)
{
    // Two widths, one of them odd, show that the right-hand buttons follow the right edge while
    // the left pair stays put.
    for (const auto w : {400, 533})
    {
        SCOPED_TRACE (w);
        widgettest::ThemedParent host;
        // Declared before the row and so destroyed after it, because the row works on this
        // processor's parameters and slots.
        auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        QuorUtilityRow row (host.theme, processor->getParameterState(), processor->abSlots);
        juce::StringArray texts;
        row.onHoverHelp = [&texts] (const juce::String& t) { texts.add (t); };

        row.compact = true;
        // The row is 30 high, yet the buttons below are expected to be 24.
        row.setSize (w, 30);
        EXPECT_EQ (row.abButton.getBounds(), juce::Rectangle<int> (0, 0, 58, 24));
        EXPECT_EQ (row.copyButton.getBounds(), juce::Rectangle<int> (62, 0, 50, 24));
        EXPECT_EQ (row.bypassButton.getBounds(), juce::Rectangle<int> (w - 80, 0, 80, 24));
        // The row has only had a compact layout so far, so nobody has placed MATCH yet.
        EXPECT_TRUE (row.matchButton.getBounds().isEmpty());
        // No forwarding from a compact layout.
        EXPECT_FALSE (static_cast<bool> (row.abButton.onHoverHelp));
        EXPECT_FALSE (static_cast<bool> (row.copyButton.onHoverHelp));
        EXPECT_FALSE (static_cast<bool> (row.matchButton.onHoverHelp));
        EXPECT_FALSE (static_cast<bool> (row.bypassButton.onHoverHelp));

        row.compact = false;
        // The height changes from 30 to 24, which makes JUCE run the layout again. Setting the
        // same size would leave the compact layout and its unset hooks in place.
        row.setSize (w, 24);
        // 80 for BYPASS, a gap of 6 and 80 for MATCH make 166. At 400, MATCH covers 234 to 314 and
        // BYPASS 320 to 400.
        EXPECT_EQ (row.matchButton.getBounds(), juce::Rectangle<int> (w - 166, 0, 80, 24));
        for (auto* hook : {&row.abButton.onHoverHelp,
                           &row.copyButton.onHoverHelp,
                           &row.matchButton.onHoverHelp,
                           &row.bypassButton.onHoverHelp})
        {
            // Fatal, so that an unset hook stops the test before the next line calls it.
            ASSERT_TRUE (static_cast<bool> (*hook));
            (*hook) ("x");
        }
        // Four calls give four entries, so each button passes its text on to the row's hook
        // exactly once.
        EXPECT_EQ (texts, juce::StringArray ({"x", "x", "x", "x"}));

        // A later compact layout leaves MATCH where the owner put it.
        row.matchButton.setBounds (5, 5, 70, 20);
        row.compact = true;
        // 10 wider, because a layout only runs when the size really changes.
        row.setSize (w + 10, 24);
        EXPECT_EQ (row.matchButton.getBounds(), juce::Rectangle<int> (5, 5, 70, 20));
    }
}

//==============================================================================
namespace
{
int rgbDistance (juce::Colour a, juce::Colour b)
{
    // The sum of the three channel differences, from 0 to 765, with alpha left out. The 8-bit
    // channels are promoted to int before the subtraction, so a negative difference doesn't wrap
    // round.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// Opaque pixels closer to colour a than to colour b: a letter of colour a on a fill of colour b.
int nearerTo (const juce::Image& image, juce::Rectangle<int> area, juce::Colour a, juce::Colour b)
{
    // Antialiased edge pixels are blends of both colours and go to the one they are nearer to; a
    // tie counts as b. Pixels that aren't fully opaque are left out.
    return widgettest::countPixels (
        image, area, [a, b] (juce::Colour c) { return c.getAlpha() == 255 && rgbDistance (c, a) < rgbDistance (c, b); });
}

// Visible pixels of a colour drawn on transparency (the image keeps the colour, coverage goes to alpha).
int inkOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3)
{
    // Fainter edge pixels are skipped, as their colour is rounded too coarsely to compare at low
    // alpha. The tolerance is meant per channel, so it is tripled to match the summed distance:
    // the default 3 allows 9.
    return widgettest::countPixels (image,
                                    area,
                                    [colour, tolerance] (juce::Colour c)
                                    { return c.getAlpha() > 64 && rgbDistance (c, colour) <= 3 * tolerance; });
}
} // namespace

TEST (UtilityRowsLayout, SecondRowABPaint)
{
    for (const auto type : widgettest::allThemeTypes)
    {
        SCOPED_TRACE (widgettest::themeName (type));
        PhosphorTheme theme;
        theme.setType (type);
        QuorUtilityRow::ABToggleButton button (theme);
        button.setSize (58, 24);
        // w' 56, h' 22, m 29: A (1, 1, 28, 22), B (29, 1, 28, 22), divider at x 29.

        struct Case
        {
            bool showsA, hovered;
        };
        // Each slot with and without hover, because hover must change the unlit letter and the
        // outline but not the lit fill.
        for (const auto& c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}})
        {
            SCOPED_TRACE (juce::String (c.showsA ? "A" : "B") + (c.hovered ? " hovered" : ""));
            button.showsSlotA = c.showsA;
            // Calls the paint method directly, so hover is just an argument and no real pointer or
            // window is needed.
            const auto image =
                widgettest::renderWith (58, 24, [&] (juce::Graphics& g) { button.paintButton (g, c.hovered, false); });

            // Each half without its outline and divider. A keeps x 2 to 28, up to the divider at
            // 29; B keeps x 30 to 55, up to the outline at 56.
            const juce::Rectangle<int> lit =
                c.showsA ? juce::Rectangle<int> (2, 2, 27, 20) : juce::Rectangle<int> (30, 2, 26, 20);
            // The opposite half: with A lit, A's rectangle is moved to x 30 and cut to width 26,
            // which is B's area.
            const juce::Rectangle<int> unlit =
                c.showsA ? juce::Rectangle<int> (2, 2, 27, 20).withX (30).withWidth (26) : juce::Rectangle<int> (2, 2, 27, 20);
            const auto fill = theme.colour (0.85f);
            const auto letter = theme.colour (c.hovered ? 0.7f : 0.3f);
            const auto outline = theme.colour (c.hovered ? 0.7f : 0.18f);

            // The lit half: filled, with its letter in the background colour.
            EXPECT_TRUE (isLevel (image.getPixelAt (lit.getX() + 1, lit.getY() + 1), fill));
            // The letter is found by which of the two colours a pixel is nearer to, since an exact
            // match would miss its blended edges.
            EXPECT_GT (nearerTo (image, lit, theme.backgroundColour(), fill), 6);
            // The other half: empty but for its letter.
            EXPECT_EQ (image.getPixelAt (unlit.getX() + 1, unlit.getY() + 1).getAlpha(), 0);
            EXPECT_GT (inkOf (image, unlit, letter), 6);
            // The tolerance drops to 1 here, so the hovered letter at level 0.7 isn't mistaken for
            // the fill at 0.85.
            EXPECT_EQ (inkOf (image, unlit, fill, 1), 0);
            // Outline and divider.
            for (const auto& p : {juce::Point<int> (1, 12), {56, 12}, {14, 1}, {44, 22}, {29, 12}})
                EXPECT_TRUE (isLevel (image.getPixelAt (p.x, p.y), outline)) << p.toString();
            // The outline starts at x 1, so column 0 has to stay transparent.
            EXPECT_EQ (image.getPixelAt (0, 12).getAlpha(), 0);
        }
    }
}

//==============================================================================
namespace
{
// Both rows in one holder for the pointer tests. The first row sits at the origin, so its points
// are also holder points; the second starts at y 40. The holder is larger than both, which leaves
// (415, 75) as a place outside either row.
struct HoverRig
{
    HoverRig()
    {
        holder.setSize (420, 80);
        holder.addAndMakeVisible (rows.borea);
        holder.addAndMakeVisible (rows.quor);
        rows.borea.setBounds (0, 0, 300, 30);
        rows.quor.setBounds (0, 40, 400, 24);
    }

    Rows rows;
    juce::Component holder;
};
} // namespace

TEST (UtilityRowsLayout, FirstRowHoverSendsOnEnterOnly)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    HoverRig h;
    DesktopRig rig (h.holder, {100, 100, 420, 80});
    auto& texts = h.rows.boreaTexts;
    texts.clear();

    // A/B starts at x 7, so x 3 touches nothing but the row.
    rig.moveTo ({3, 15}); // the row's own margin
    // Lets pending events arrive first; without the wait, a text sent late would slip past the
    // check for an empty list.
    DesktopRig::pump (20);
    EXPECT_EQ (texts, juce::StringArray());

    rig.moveTo ({30, 15});
    rig.moveTo ({40, 10}); // moving inside the button
    // The empty text comes from leaving the row for its child, then the button sends its own. The
    // second move stays inside the button and adds nothing.
    EXPECT_EQ (texts, juce::StringArray ({"", "A/B slots. Click to switch. Not saved in presets."}));

    texts.clear();
    rig.moveTo ({90, 15});
    // Leaving A/B sends the empty text before the copy button sends its own. The text names B
    // because slot A is live.
    EXPECT_EQ (texts, juce::StringArray ({"", "Copies this setting into B."}));

    texts.clear();
    rig.moveTo ({160, 15});
    rig.moveTo ({170, 15});
    EXPECT_EQ (texts,
               juce::StringArray ({"",
                                   "Equal-loudness BYPASS reference. Press during playback to capture the level match and hold "
                                   "it. DRIFT shows how far the match has moved; re-press to re-capture."}));

    texts.clear();
    // Copy ends at 115 and MATCH starts at 125. The one empty text below comes from leaving MATCH;
    // the row adds none of its own, either here or at 260.
    rig.moveTo ({120, 15}); // between copy and MATCH: the row again
    rig.moveTo ({260, 15}); // where BYPASS would be: the row
    EXPECT_EQ (texts, juce::StringArray ({""}));

    // MATCH hosted elsewhere still reports its text to the first row.
    texts.clear();
    // Adding the button to the holder takes it out of the row, as a JUCE component has one parent
    // at a time. Its text can then reach the row only through the button's own hook.
    h.holder.addAndMakeVisible (h.rows.borea.matchButton);
    // Starts at 330, clear of the first row, which ends at 300.
    h.rows.borea.matchButton.setBounds (330, 2, 80, 26);
    rig.moveTo ({360, 15});
    rig.moveTo ({365, 15});
    ASSERT_FALSE (texts.isEmpty());
    ASSERT_EQ (h.rows.borea.matchButton.getParentComponent(), &h.holder);
    EXPECT_EQ (texts[texts.size() - 1],
               "Equal-loudness BYPASS reference. Press during playback to capture the level match and hold it. DRIFT "
               "shows how far the match has moved; re-press to re-capture.");
    // Outside both rows and the moved button, so the last text has to be the empty one.
    rig.moveTo ({415, 75});
    EXPECT_EQ (texts[texts.size() - 1], "");
}

TEST (UtilityRowsLayout, SecondRowHoverReachesTheRowThroughTheForwarding)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    HoverRig h;
    DesktopRig rig (h.holder, {100, 100, 420, 80});
    auto& texts = h.rows.quorTexts;

    struct Case
    {
        juce::Point<int> at;
        const char* text;
    };
    // Button centres in holder coordinates. The row covers y 40 to 64, so 52 is its middle; A/B
    // covers x 0 to 58, copy 62 to 112, and MATCH 234 to 314, since 400 - 166 = 234.
    const Case cases[] = {
        {{29, 52}, "A|B -- compare two settings without losing either  click to switch slots"},
        {{87, 52}, "Copy -- duplicate the current slot's settings onto the other"},
        {{274, 52}, "MATCH -- equal-loudness bypass reference  press in playback, re-press to re-capture"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        texts.clear();
        rig.moveTo (c.at);
        rig.moveTo (c.at + juce::Point<int> (3, 1));
        // JUCE's StringArray returns an empty string for an index out of range, so without this
        // check an empty list would look like a cleared text further down.
        ASSERT_FALSE (texts.isEmpty());
        EXPECT_EQ (texts[texts.size() - 1], juce::String (c.text));
        // Also leaves the pointer outside the row, so the next case starts with a fresh entry.
        rig.moveTo ({415, 75});
        EXPECT_EQ (texts[texts.size() - 1], "");
    }
}
