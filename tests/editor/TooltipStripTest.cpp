/*
 * Steps the help strip's fade and font fitting by hand and checks the result after each step,
 * without a running message loop. The fade tests call setText, then advance the strip's timer
 * callback through tick and read the shown text, level and direction. The fitting tests set bounds
 * or a theme, then compare the font the strip chose with layouts measured separately. The rest
 * cover painted pixels, click transparency, and the free functions that shorten and draw help
 * text.
 */
#include "editor/TooltipStrip.h"
#include "editor/HelpTextLayout.h"
#include "editor/HelpTexts.h"

#include <gtest/gtest.h>

namespace
{
struct StripFixture : ::testing::Test
{
    // Declared before strip, which is constructed from it; reverse destruction also ends the strip
    // while the theme is still alive.
    PhosphorTheme theme;
    TooltipStrip strip{theme};

    // Calls the callback of timer 0 directly, so a fade advances by an exact number of steps
    // whatever the clock does. It also runs the callback when the timer is stopped, so open-ended
    // loops check isTimerRunning themselves.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            strip.timerCallback (0);
    }

    // The state of rest, for an empty strip as well as for one with text. The exact comparison
    // means a finished fade must land on 1.0f, not merely near it.
    bool steady() const { return ! strip.isTimerRunning (0) && strip.getLevel() == 1.0f && ! strip.isFadingOut(); }
};

juce::TextLayout topLeftLayout (const juce::String& text, const juce::Font& font, float width)
{
    return layoutHelpText (text, font, width, juce::Colours::white, juce::Justification::topLeft);
}

// Independent of the bisection: the largest height on a 0.05 grid, scanning down, at which all fit.
float scanFitHeight (const juce::StringArray& texts, const juce::Font& face, float width, float height)
{
    // The first height that passes is the largest on the grid because the scan goes downward. From
    // 21 to 1 that is about 400 heights, so this suits a cross-check, not painting.
    for (float h = height; h >= 1.0f; h -= 0.05f)
    {
        bool all = true;
        for (const auto& t : texts)
        {
            const auto layout = topLeftLayout (t, face.withHeight (h), width);
            // The 0.01 slack absorbs float rounding in the measured layout, so a text that exactly
            // fills the area still counts as fitting.
            if (layout.getNumLines() > 2 || layout.getHeight() > height + 0.01f || layout.getWidth() > width + 0.01f)
            {
                all = false;
                break;
            }
        }
        if (all)
            return h;
    }
    // The same floor that the strip reports when no height fits.
    return 1.0f;
}
} // namespace

TEST_F (StripFixture, FirstTextShowsAtOnceAndRepeatsOrEmptyAsksDoNothing)
{
    // An empty request on an empty strip is no change, so it must not start the timer.
    strip.setText ("");
    EXPECT_TRUE (strip.getShownText().isEmpty());
    EXPECT_TRUE (steady());

    strip.setText ("Alpha");
    EXPECT_EQ (strip.getShownText(), "Alpha");
    EXPECT_TRUE (steady());

    strip.setText ("Alpha");
    EXPECT_TRUE (steady());
    EXPECT_EQ (strip.getShownText(), "Alpha");
}

TEST_F (StripFixture, AChangeFadesOutInTenTicksAndInOverEighteen)
{
    strip.setText ("Alpha");
    strip.setText ("Beta");
    EXPECT_TRUE (strip.isFadingOut());
    EXPECT_TRUE (strip.isTimerRunning (0));
    EXPECT_EQ (strip.getTimerInterval (0), 10);

    // Each tick takes a tenth off the level: after tick 9 it is 0.1 and the old text is still up.
    // At a 10 ms interval the whole fade-out is nominally 100 ms.
    for (int i = 1; i <= 9; ++i)
    {
        tick();
        EXPECT_EQ (strip.getShownText(), "Alpha") << "tick " << i;
        EXPECT_NEAR (strip.getLevel(), 1.0f - 0.1f * (float)i, 1.0e-5f);
    }
    tick();
    // The texts swap on the tick that reaches zero, when neither is visible, and the direction
    // turns at that same tick.
    EXPECT_EQ (strip.getShownText(), "Beta");
    EXPECT_EQ (strip.getLevel(), 0.0f);
    EXPECT_FALSE (strip.isFadingOut());

    // The way back takes eighteen steps of 1/18. After 17 the level is about 0.944 and the timer
    // must still run; the next tick completes the fade and stops it.
    for (int i = 1; i <= 17; ++i)
    {
        tick();
        EXPECT_NEAR (strip.getLevel(), (float)i / 18.0f, 1.0e-5f);
        EXPECT_TRUE (strip.isTimerRunning (0)) << "tick " << i;
    }
    tick();
    EXPECT_TRUE (steady());
    EXPECT_EQ (strip.getShownText(), "Beta");
}

TEST_F (StripFixture, ReturningInsideTheFadeOutNeverShowsTheMiddleText)
{
    strip.setText ("Alpha");
    strip.setText ("Beta");
    // Level 0.6, with Beta waiting and Alpha still shown. Asking for Alpha now needs no swap, so
    // the fade turns round at once.
    tick (4);
    strip.setText ("Alpha");
    EXPECT_FALSE (strip.isFadingOut());

    // The bound of 40 ends the loop even if the timer never stops; a full change needs 10 + 18 =
    // 28 ticks.
    for (int i = 0; i < 40 && strip.isTimerRunning (0); ++i)
    {
        tick();
        EXPECT_EQ (strip.getShownText(), "Alpha");
    }
    EXPECT_TRUE (steady());

    // A second change inside one fade-out ends on the newest text.
    strip.setText ("Beta");
    // At level 0.7 Beta is still only pending, so Gamma takes its place before the swap.
    tick (3);
    strip.setText ("Gamma");
    for (int i = 0; i < 40 && strip.isTimerRunning (0); ++i)
    {
        tick();
        EXPECT_NE (strip.getShownText(), "Beta");
    }
    EXPECT_EQ (strip.getShownText(), "Gamma");
    EXPECT_TRUE (steady());
}

TEST_F (StripFixture, AnEmptyTextFadesTheLineOutAndItStaysEmpty)
{
    strip.setText ("Alpha");
    strip.setText ("");
    // Ten ticks reach the swap to the empty text. The fade-in of eighteen ticks then runs as
    // usual, although there is nothing to see.
    tick (10);
    EXPECT_TRUE (strip.getShownText().isEmpty());
    tick (18);
    EXPECT_TRUE (steady());
    EXPECT_TRUE (strip.getShownText().isEmpty());

    strip.setText ("Beta"); // from empty again: at once
    EXPECT_EQ (strip.getShownText(), "Beta");
    EXPECT_TRUE (steady());
}

TEST_F (StripFixture, ClearNowFromEveryState)
{
    // Clearing skips the fade: shown and pending text go, and the strip is at rest without another
    // tick. The state name tells which case failed.
    const auto expectCleared = [this] (const char* state)
    {
        strip.clearNow();
        EXPECT_TRUE (strip.getShownText().isEmpty()) << state;
        EXPECT_TRUE (strip.getPendingText().isEmpty()) << state;
        EXPECT_TRUE (steady()) << state;
    };

    strip.setText ("Alpha");
    expectCleared ("steady");

    strip.setText ("Alpha");
    strip.setText ("Beta");
    tick (3);
    expectCleared ("fading out");

    strip.setText ("Alpha");
    strip.setText ("Beta");
    // Ten ticks out and two in: Beta is already shown, at level 2/18.
    tick (12);
    expectCleared ("fading in");

    // A cleared strip behaves like a new one, so the next text appears without a fade.
    strip.setText ("Alpha");
    EXPECT_EQ (strip.getShownText(), "Alpha");
    EXPECT_TRUE (steady());
}

TEST (TooltipStripPaint, TextAlphaIsASmoothstepRoundedHalfToEven)
{
    EXPECT_EQ (TooltipStrip::fadedAlpha (1.0f, 255), 255);
    EXPECT_EQ (TooltipStrip::fadedAlpha (0.0f, 255), 0);
    // Smoothstep is level x level x (3 - 2 x level), which leaves 0.5 at 0.5. Both products end in
    // exactly one half and go to the even neighbour: 127.5 up to 128, 26.5 down to 26.
    EXPECT_EQ (TooltipStrip::fadedAlpha (0.5f, 255), 128); // 127.5
    EXPECT_EQ (TooltipStrip::fadedAlpha (0.5f, 53), 26);   // 26.5
    // 0.0625 x 2.5 = 0.15625, times 255 gives 39.84.
    EXPECT_EQ (TooltipStrip::fadedAlpha (0.25f, 255), 40); // 39.84
    EXPECT_EQ (TooltipStrip::fadedAlpha (0.9f, 200), 194); // 194.4
}

TEST_F (StripFixture, PaintsTheRuleAndTheBackgroundOnlyWhenTaller)
{
    strip.setBounds (0, 0, 760, 22);
    strip.setText ("Alpha");

    juce::Image oneLine (juce::Image::ARGB, 760, 22, true);
    {
        juce::Graphics g (oneLine);
        strip.paintEntireComponent (g, false);
    }
    // The image starts fully transparent, so zero alpha near the bottom proves that no background
    // was filled at the one-line height, while row 0 carries the rule.
    EXPECT_EQ (oneLine.getPixelAt (400, 0), theme.colour (0.18f));
    EXPECT_EQ (oneLine.getPixelAt (700, 20).getAlpha(), 0);

    strip.setSize (760, 40);
    juce::Image tall (juce::Image::ARGB, 760, 40, true);
    {
        juce::Graphics g (tall);
        strip.paintEntireComponent (g, false);
    }
    EXPECT_EQ (tall.getPixelAt (700, 38), theme.backgroundColour());
    EXPECT_EQ (tall.getPixelAt (400, 0), theme.colour (0.18f));
}

TEST_F (StripFixture, AtTheEditorWidthEveryTextFitsInTwoLinesAtTheFittedHeight)
{
    for (const auto type : {PhosphorThemeType::amber, PhosphorThemeType::green})
    {
        theme.setType (type);
        strip.setBounds (0, 0, 760, 22);
        const auto font = strip.getFont();
        const float h = strip.getFontHeight();
        ASSERT_GE (h, 1.0f);
        ASSERT_LE (h, 21.0f);

        for (const auto& t : collectHelpTexts())
        {
            // 752 is the strip's width of 760 less 8, and 21 its height of 22 less 1; the fit is
            // measured against that smaller area.
            const auto layout = topLeftLayout (t, font, 752.0f);
            EXPECT_LE (layout.getNumLines(), 2) << t;
            EXPECT_LE (layout.getHeight(), 21.01f) << t;
            EXPECT_LE (layout.getWidth(), 752.01f) << t;
            // The strip's own answer must agree with the separate measurement above.
            EXPECT_TRUE (strip.fits (t)) << t;
        }
        EXPECT_EQ (strip.requiredHeight(), 22);

        // Not needlessly small: within the bisection's precision of a plain downward scan.
        const float scanned = scanFitHeight (collectHelpTexts(), juce::Font (theme.typeface()), 752.0f, 21.0f);
        // The tolerance covers the scan's 0.05 grid as well as what the bisection leaves over.
        EXPECT_NEAR (h, scanned, 0.1f);
        EXPECT_GT (h, 8.0f); // readable
    }
}

TEST_F (StripFixture, NoFontAtWidthZeroAndTheSmallestWhereNothingFits)
{
    strip.setBounds (0, 0, 0, 22);
    // Without any width there is nothing to fit against, so the height is a plain fallback of 10,
    // not the floor of 1 used below.
    EXPECT_EQ (strip.getFontHeight(), 10.0f);

    for (const int w : {1, 8})
    {
        strip.setBounds (0, 0, w, 22);
        EXPECT_EQ (strip.getFontHeight(), 1.0f) << w;
    }
    // Every word on its own line: far taller than one strip.
    EXPECT_GT (strip.requiredHeight(), 22);
    EXPECT_FALSE (strip.fits (helptexts::keyLinkOff));

    // An empty list fits any area, even one of no size, as there is no text that could fail.
    EXPECT_TRUE (allHelpTextsFit ({}, juce::Font (theme.typeface()).withHeight (12.0f), {0, 0, 0, 0}));
}

TEST_F (StripFixture, AThemeChangeRefitsAndReportsOnlyAChangedHeight)
{
    int calls = 0;
    // Installed before the resize, so the count of 1 below covers both the resize and the switch
    // to green: together they may report once.
    strip.onFitChanged = [&calls] { ++calls; };
    strip.setBounds (0, 0, 760, 22);
    const float amber = strip.getFontHeight();

    theme.setType (PhosphorThemeType::green);
    const float green = strip.getFontHeight();
    ASSERT_NE (green, amber); // another face, other metrics
    EXPECT_EQ (calls, 1);

    theme.setIntensityOffset (0.5f); // a theme change that leaves the face alone
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (strip.getFontHeight(), green);

    // Refitting the same face in the same bounds must give exactly the same height, so the floats
    // are compared without a tolerance.
    theme.setType (PhosphorThemeType::gold); // the amber face again
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (strip.getFontHeight(), amber);
}

TEST_F (StripFixture, InterceptsNoClicks)
{
    // Both start as true so that the getter has to write false into each.
    bool self = true, children = true;
    strip.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    juce::Component parent;
    parent.setSize (800, 100);
    parent.setVisible (true);
    parent.addAndMakeVisible (strip);
    strip.setBounds (20, 50, 760, 22);
    // The point lies inside the strip, which spans x 20 to 780 and y 50 to 72, yet the search
    // falls through to the parent.
    EXPECT_EQ (parent.getComponentAt (100, 60), &parent);
}

TEST (HelpTextLayout, ShorteningCutsAfterTheLastWholeWordThatFits)
{
    PhosphorTheme theme;
    // At this font height a second line needs about 28 px, so the 21 px area holds one line and
    // forces a cut.
    const auto font = juce::Font (theme.typeface()).withHeight (14.0f);
    const juce::String text = helptexts::boreaMatch;
    const float width = 300.0f, height = 21.0f;

    const auto shown = shortenHelpText (text, font, width, height);
    ASSERT_TRUE (shown.endsWith ("..."));
    const auto kept = shown.dropLastCharacters (3);
    ASSERT_TRUE (text.startsWith (kept));
    EXPECT_EQ (text[kept.length()], ' '); // cut at a word's end
    EXPECT_LE (topLeftLayout (shown, font, width).getHeight(), height + 0.01f);

    // One more word would not have fitted.
    const auto nextWordEnd = text.indexOfChar (kept.length() + 1, ' ');
    // The search starts one past the space at the cut, so it finds the end of the next word; a
    // negative result means that word is the last.
    const auto longer = text.substring (0, nextWordEnd < 0 ? text.length() : nextWordEnd) + "...";
    EXPECT_GT (topLeftLayout (longer, font, width).getHeight(), height + 0.01f);

    EXPECT_EQ (shortenHelpText (text, font, 2000.0f, height), text); // fits: untouched
}

TEST (HelpTextLayout, OneWordIsDrawnWholeAndAFirstWordThatNeverFitsStill)
{
    PhosphorTheme theme;
    const auto font = juce::Font (theme.typeface()).withHeight (14.0f);

    const juce::String word ("Supercalifragilisticexpialidocious");
    // A single word has no place to cut, so it comes back whole and without dots, although it is
    // too wide.
    EXPECT_EQ (shortenHelpText (word, font, 40.0f, 16.0f), word);

    const juce::String two ("Supercalifragilisticexpialidocious indeed");
    // The first word is kept even when it does not fit; the dots still mark what was dropped.
    EXPECT_EQ (shortenHelpText (two, font, 40.0f, 16.0f), "Supercalifragilisticexpialidocious...");
}

TEST (HelpTextLayout, ACutAtADoubleSpaceLeavesNoSpaceBeforeTheDots)
{
    PhosphorTheme theme;
    const auto font = juce::Font (theme.typeface()).withHeight (14.0f);
    const juce::String text ("INTENSITY -- display brightness only  does not affect the sound");

    // Wide enough for the words up to "only" and the dots, not for "does".
    const float width = topLeftLayout ("INTENSITY -- display brightness only...", font, 1000.0f).getWidth() + 1.0f;
    // The width is measured from the expected result plus 1 px, so exactly that string fits on one
    // line. The cut falls at two spaces, and both must go before the dots are added.
    EXPECT_EQ (shortenHelpText (text, font, width, 16.0f), "INTENSITY -- display brightness only...");
}

TEST (HelpTextLayout, DrawnTextIsVerticallyCentred)
{
    PhosphorTheme theme;
    const auto font = juce::Font (theme.typeface()).withHeight (12.0f);

    // The first inked row when drawn into an area of the given height.
    const auto firstInkRow = [&font] (int areaHeight)
    {
        // At 120 rows the image is taller than both areas, so the text is not cut off by its edge.
        juce::Image image (juce::Image::ARGB, 200, 120, true);
        {
            juce::Graphics g (image);
            drawHelpText (
                g, "HHHH", font, {10.0f, 0.0f, 190.0f, (float)areaHeight}, juce::Colours::white, juce::Justification::topLeft);
        }
        // Rows are scanned from the top, and the threshold skips faint antialiased edges. If
        // nothing was drawn the result is -1, which the assertion below catches.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    return y;
        return -1;
    };

    const int in40 = firstInkRow (40), in100 = firstInkRow (100);
    ASSERT_GE (in40, 0);
    EXPECT_EQ (in100 - in40, 30); // half the extra height
}
