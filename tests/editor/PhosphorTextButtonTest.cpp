/*
 * Renders a text button offscreen and compares exact pixel colours with the levels its theme
 * gives, across toggle, mouse and enablement states. The painting tests go through one helper that
 * forces the state and returns the image; one test then counts pixels in the interior, another
 * compares the whole image with a reference drawn by hand. The last test needs no painting: it
 * feeds mouse events to the button and records what its hover hook receives.
 */
#include "editor/PhosphorTextButton.h"
#include "ImageProbe.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using imageprobe::countExactly;

namespace
{
// Forces the toggle and the mouse state, then paints the button alone into an image of its own
// size. The toggle changes without a notification, so no listener runs, and both values stay on
// the button after the call.
juce::Image paintButton (juce::Button& button, bool toggle, juce::Button::ButtonState state)
{
    button.setToggleState (toggle, juce::dontSendNotification);
    button.setState (state);
    return imageprobe::render (
        button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
}
} // namespace

TEST (PhosphorTextButton, RenderTable)
{
    PhosphorTheme theme;
    theme.setType (PhosphorThemeType::green);
    juce::Component parent;
    PhosphorTextButton button (theme, "BYPASS");
    parent.addAndMakeVisible (button);
    button.setSize (160, 60);
    button.textHeight = 24.0f; // strokes wide enough to hold fully covered pixels

    const auto fill = theme.colour (0.85f);
    // Leaves out two pixels on each side of the 160 x 60 button (2 + 156 = 158, 2 + 56 = 58). The
    // outline sits at pixel 1, so colours counted in here come from the text or the fill.
    const juce::Rectangle<int> interior (2, 2, 156, 56);

    enum Disabled
    {
        no,
        itself,
        byParent
    };
    struct Case
    {
        bool toggle;
        juce::Button::ButtonState state;
        Disabled disabled;
        bool lit;
        float outline, text; // levels, unlit only
    };
    using S = juce::Button::ButtonState;
    const std::vector<Case> cases{
        {false, S::buttonNormal, no, false, 0.18f, 0.3f},
        {false, S::buttonOver, no, false, 0.7f, 0.7f},
        {false, S::buttonDown, no, true, 0, 0}, // a pressed off button shows the state the click gives
        {true, S::buttonNormal, no, true, 0, 0},
        {true, S::buttonOver, no, true, 0, 0},
        {true, S::buttonDown, no, false, 0.7f, 0.7f},
        {false, S::buttonNormal, itself, false, 0.18f, 0.18f},
        {false, S::buttonOver, itself, false, 0.7f, 0.18f}, // the outline still follows the highlight
        {false, S::buttonOver, byParent, false, 0.7f, 0.18f},
        {true, S::buttonNormal, itself, true, 0, 0},
    };

    for (const auto& c : cases)
    {
        // Button and parent are shared by the cases, so both flags are set again on each pass.
        // This must come before the painting helper: JUCE works out a button's state anew when its
        // enablement changes, which would replace the forced one.
        button.setEnabled (c.disabled != itself);
        parent.setEnabled (c.disabled != byParent);
        const auto image = paintButton (button, c.toggle, c.state);
        const auto where = ::testing::Message() << "toggle " << c.toggle << " state " << c.state << " disabled " << c.disabled;

        if (c.lit)
        {
            EXPECT_EQ (image.getPixelAt (4, 4), fill) << where;
            EXPECT_EQ (image.getPixelAt (1, 30), fill) << where;
            // Only fully covered pixels match a colour exactly, since antialiased glyph edges
            // blend with the fill. That is why the count has a low floor of 20 and no fixed
            // number.
            EXPECT_GT (countExactly (image, interior, theme.backgroundColour()), 20) << where << ": dark text";
        }
        else
        {
            // With the one pixel inset the frame covers x 1 to 158 and y 1 to 58, so these two
            // points lie on its left and bottom edges.
            EXPECT_EQ (image.getPixelAt (1, 30), theme.colour (c.outline)) << where;
            EXPECT_EQ (image.getPixelAt (80, 58), theme.colour (c.outline)) << where;
            // An unlit button paints no background: inside the outline the image stays
            // transparent.
            EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0) << where;
            EXPECT_GT (countExactly (image, interior, theme.colour (c.text)), 20) << where;
            // The text must use its own level alone. For a disabled, highlighted button the
            // outline is 0.7 and the text 0.18; the 0.7 lies outside the interior, so its count
            // there is still 0.
            for (float other : {0.18f, 0.3f, 0.7f, 0.85f})
                if (other != c.text)
                {
                    EXPECT_EQ (countExactly (image, interior, theme.colour (other)), 0) << where << ": text at " << other;
                }
        }
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << where << ": the frame is inset by one pixel";
    }
}

TEST (PhosphorTextButton, NarrowButtonHasNoFrame)
{
    PhosphorTheme theme;
    PhosphorTextButton button (theme, "K47 IN");
    // An inset of one pixel on each side leaves a frame of width - 2, which is zero or less for
    // these widths.
    for (int width : {0, 1, 2})
    {
        button.setSize (width, 30);
        if (width == 0)
            continue; // nothing to paint into
        for (bool toggle : {false, true})
        {
            const auto image = paintButton (button, toggle, juce::Button::buttonOver);
            // Highlighted, the untoggled button would use 0.7 and the toggled one 0.85, so neither
            // outline, text nor fill may appear.
            for (float level : {0.18f, 0.7f, 0.85f})
                EXPECT_EQ (countExactly (image, image.getBounds(), theme.colour (level)), 0) << width << " " << toggle;
        }
    }
}

TEST (PhosphorTextButton, TextSizeRules)
{
    PhosphorTheme theme;
    PhosphorTextButton button (theme, "MATCH");

    struct Case
    {
        float scale, textHeight;
        int height;
        float expected;
    };
    // A positive scale multiplies the button's height, with a floor of 6: 0.5 x 25 = 12.5, while
    // 0.5 x 10 = 5 becomes 6. A scale of zero or below falls back to the fixed text height.
    for (const auto& c : {Case{0.5f, 11.0f, 25, 12.5f},
                          Case{0.5f, 11.0f, 10, 6.0f},
                          Case{0.0f, 11.0f, 25, 11.0f},
                          Case{0.0f, 14.0f, 40, 14.0f},
                          Case{-1.0f, 11.0f, 40, 11.0f}})
    {
        button.textScale = c.scale;
        button.textHeight = c.textHeight;
        button.setSize (90, c.height);
        EXPECT_FLOAT_EQ (button.textSize(), c.expected) << c.scale << " x " << c.height;
    }

    // What is painted is the theme's font at that size, centred in the frame.
    button.textScale = 0.5f;
    button.setSize (90, 25);
    const auto painted = paintButton (button, false, juce::Button::buttonNormal);
    const auto expected = imageprobe::render (90,
                                              25,
                                              [&] (juce::Graphics& g)
                                              {
                                                  // The 90 x 25 button less one pixel on each side.
                                                  // The outline and text levels below are those of an
                                                  // enabled, untoggled button without the mouse.
                                                  const juce::Rectangle<float> frame (1.0f, 1.0f, 88.0f, 23.0f);
                                                  g.setColour (theme.colour (0.18f));
                                                  g.drawRect (frame, 1.0f);
                                                  g.setColour (theme.colour (0.3f));
                                                  g.setFont (theme.font (12.5f));
                                                  g.drawText ("MATCH", frame, juce::Justification::centred, false);
                                              });
    EXPECT_TRUE (imageprobe::sameImage (painted, expected));
}

TEST (PhosphorTextButton, HoverHelp)
{
    PhosphorTheme theme;
    PhosphorTextButton button (theme, "BYPASS");
    button.setSize (80, 24);

    // Without a hook nothing is called and nothing breaks.
    button.mouseEnter (testsupport::mouseEventFor (button, {5.0f, 5.0f}));
    button.mouseExit (testsupport::mouseEventFor (button, {90.0f, 5.0f}));

    std::vector<juce::String> sent;
    button.onHoverHelp = [&] (const juce::String& text) { sent.push_back (text); };
    button.helpText = "Bypass: passes the input through unchanged.";

    button.mouseEnter (testsupport::mouseEventFor (button, {5.0f, 5.0f}));
    button.mouseExit (testsupport::mouseEventFor (button, {90.0f, 5.0f}));
    // Stops here on a wrong count, before the indexing below. Entering sends the help text and
    // leaving sends an empty string, which clears it.
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0], button.helpText);
    EXPECT_TRUE (sent[1].isEmpty());
}
