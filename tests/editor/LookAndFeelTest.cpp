/*
 * Checks that the theme's colour levels reach the screen through the look-and-feel classes, by
 * drawing sliders, a dial and buttons into off-screen images and probing their pixels. The theme
 * is built first and handed to the look-and-feel, and pixels are then compared with theme.colour
 * at the expected level. Coordinate tests call a draw method directly, while others paint a whole
 * component so that JUCE's own layout takes part. Where a style should match stock JUCE, two
 * images are compared whole. The sampling points are worked out by hand from the image sizes, so
 * changing a size means working them out again.
 */
#include "ImageProbe.h"
#include "editor/ButtonLAF.h"
#include "editor/PhosphorDrawing.h"
#include "editor/PhosphorLookAndFeel.h"
#include "editor/SliderLAF.h"

#include <gtest/gtest.h>

#include <cmath>

using imageprobe::countExactly;
using imageprobe::render;

TEST (PhosphorLookAndFeel, ColourIdsFollowTheTheme)
{
    // A c07 of zero is a marker, not a colour: it means the expected value is read from the theme.
    // Zero can serve because the real figures here are all opaque and start with FF.
    struct Case
    {
        PhosphorThemeType type;
        std::uint32_t background, c07, c03;
    };
    // Green's levels are independent figures; amber's 0.7 is checked against the theme's own.
    const std::vector<Case> cases{
        {PhosphorThemeType::green, 0xFF020802, 0xFF2DE22D, 0xFF25BC25},
        {PhosphorThemeType::amber, 0xFF0A0500, 0, 0xFFFFA807},
    };

    for (const auto& c : cases)
    {
        PhosphorTheme theme;
        // The type has to be set before the look-and-feel is built: construction takes the colours
        // over, and a later theme change shows only after applyThemeColours.
        theme.setType (c.type);
        PhosphorLookAndFeel lnf (theme);

        const juce::Colour background (c.background);
        const juce::Colour c07 = c.c07 != 0 ? juce::Colour (c.c07) : theme.colour (0.7f);
        const juce::Colour c03 (c.c03);

        EXPECT_EQ (lnf.findColour (juce::ResizableWindow::backgroundColourId), background);
        EXPECT_EQ (lnf.findColour (juce::DocumentWindow::textColourId), c07);
        EXPECT_EQ (lnf.findColour (juce::Label::textColourId), c07);
        EXPECT_EQ (lnf.findColour (juce::Label::backgroundColourId).getARGB(), 0x00000000u);
        EXPECT_EQ (lnf.findColour (juce::TextButton::buttonColourId), background);
        EXPECT_EQ (lnf.findColour (juce::TextButton::textColourOffId), c07);
        EXPECT_EQ (lnf.findColour (juce::TextButton::textColourOnId), theme.colour (0.85f));
        EXPECT_EQ (lnf.findColour (juce::Slider::textBoxTextColourId), c07);
        EXPECT_EQ (lnf.findColour (juce::Slider::textBoxBackgroundColourId), background);
        EXPECT_EQ (lnf.findColour (juce::Slider::textBoxOutlineColourId), c03);

        // The look-and-feel's own sans-serif face is the theme's.
        EXPECT_EQ (lnf.getTypefaceForFont (juce::Font (12.0f))->getName(), theme.typeface()->getName());
    }
}

TEST (PhosphorLookAndFeel, FollowsAThemeChangeWhenAskedAgain)
{
    PhosphorTheme theme;
    PhosphorLookAndFeel lnf (theme);
    // The look-and-feel was built under the default type, so the first check below has meaning
    // only while that type's 0.7 level differs from green's.
    theme.setType (PhosphorThemeType::green);
    EXPECT_NE (lnf.findColour (juce::Label::textColourId).getARGB(), 0xFF2DE22Du); // nothing is re-read on its own
    lnf.applyThemeColours();
    EXPECT_EQ (lnf.findColour (juce::Label::textColourId).getARGB(), 0xFF2DE22Du);
    EXPECT_EQ (lnf.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xFF020802u);
}

TEST (PhosphorLookAndFeel, ButtonFontIsTwelveWhateverTheHeight)
{
    PhosphorTheme theme;
    PhosphorLookAndFeel lnf (theme);
    juce::TextButton button;
    // The expected product is 17.7 for all three heights, which shows that the height argument has
    // no influence.
    for (int h : {10, 30, 200})
        EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, h).getHeight(), 12.0f * 1.25f * 1.18f);
}

namespace
{
// Calls the draw method directly, with pos as a pixel x rather than a slider value. The slider is
// a bare default one passed to satisfy the signature, and the two zeros after pos are the minimum
// and maximum positions, which have no role in a one-thumb style.
juce::Image renderLinear (juce::LookAndFeel_V4& lnf, int width, int height, float pos)
{
    juce::Slider slider;
    return render (width,
                   height,
                   [&] (juce::Graphics& g)
                   { lnf.drawLinearSlider (g, 0, 0, width, height, pos, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider); });
}

// Counts exact colour matches in one pixel row, with toX excluded. It does not test that the
// matches touch, so only a count equal to toX - fromX proves an unbroken line; that is why the
// callers compare with the full width.
int runOf (const juce::Image& image, int row, int fromX, int toX, juce::Colour colour)
{
    return countExactly (image, {fromX, row, toX - fromX, 1}, colour);
}

// Both horizontal-slider looks draw the same centre-zero slider.
void checkCentreZeroSlider (juce::LookAndFeel_V4& lnf, const PhosphorTheme& theme)
{
    const auto track = theme.colour (0.3f);
    const auto span = theme.colour (0.7f);

    // 200 x 21: the centre line is row 10, the centre x 100.
    const auto atCentre = renderLinear (lnf, 200, 21, 100.0f);
    // The strips stop 5 px short of the centre on both sides, because the tick and the 5 px wide
    // thumb cover the track there.
    EXPECT_EQ (runOf (atCentre, 10, 5, 95, track), 90) << "a span was drawn at the centre";
    EXPECT_EQ (runOf (atCentre, 10, 105, 195, track), 90);

    const auto right = renderLinear (lnf, 200, 21, 140.0f);
    // The thumb at 140 covers about 137.5 to 142.5, so columns 104 to 135 lie wholly between the
    // centre tick and the thumb: 32 pixels of pure span colour.
    EXPECT_EQ (runOf (right, 10, 104, 136, span), 32) << "the span grows from the centre";
    EXPECT_EQ (runOf (right, 10, 5, 95, track), 90);
    // Beyond the thumb the plain track must resume, so the strip starts at 145, clear of the
    // block's right edge.
    EXPECT_EQ (runOf (right, 10, 145, 195, track), 50);

    // The mirror image: a thumb at 60 reaches to about 62.5, so the 32 span pixels are counted
    // from 64 up to 96.
    const auto left = renderLinear (lnf, 200, 21, 60.0f);
    EXPECT_EQ (runOf (left, 10, 64, 96, span), 32);
    EXPECT_EQ (runOf (left, 10, 105, 195, track), 90);

    // The centre tick: 5 px tall at level 0.4, straddling columns 99 and 100 (rows 8 to 12).
    const auto tick = theme.colour (0.4f);
    // Rows 8 and 12 are the tick's ends, away from the track on row 10. The 1 px line centred on x
    // = 100 gives half its width to column 100, so alpha is about 0.5 x 255 = 128. The colour
    // channels get a small tolerance because they are recovered from a half-transparent pixel. The
    // image with the thumb at 140 is used so that the thumb does not hide the tick.
    for (int row : {8, 12})
    {
        const auto c = right.getPixelAt (100, row);
        EXPECT_NEAR (c.getAlpha(), 128, 12) << row;
        EXPECT_NEAR (c.getGreen(), tick.getGreen(), 3) << row;
        EXPECT_NEAR (c.getRed(), tick.getRed(), 3) << row;
    }
    EXPECT_EQ (right.getPixelAt (100, 7).getAlpha(), 0);
    EXPECT_EQ (right.getPixelAt (100, 13).getAlpha(), 0);

    // The thumb: a stem of height - 2 and a 5 px block at most 8 high, both centred on the line.
    struct ThumbCase
    {
        int height, block, stem;
    };
    // The stem is height - 2 and the block the smaller of that and 8: height 6 gives 4 and 4,
    // height 9 gives 7 and 7, height 20 gives 18 and 8.
    for (const auto& c : {ThumbCase{6, 4, 4}, ThumbCase{9, 7, 7}, ThumbCase{20, 8, 18}})
    {
        // With the centre on a half pixel, 100.5 - 2.5 = 98 and 100.5 + 2.5 = 103 are whole
        // numbers, so the block's side columns are fully covered and exact matching works. Columns
        // 98 and 102 are its first and last, 97 is just outside, and 100 also holds the stem.
        const auto image = renderLinear (lnf, 200, c.height, 100.5f); // block spans x 98..103
        const auto thumb = theme.colour (0.85f);
        EXPECT_EQ (countExactly (image, {98, 0, 1, c.height}, thumb), c.block) << "height " << c.height;
        EXPECT_EQ (countExactly (image, {102, 0, 1, c.height}, thumb), c.block) << "height " << c.height;
        EXPECT_EQ (countExactly (image, {97, 0, 1, c.height}, thumb), 0);
        EXPECT_EQ (countExactly (image, {100, 0, 1, c.height}, thumb), c.stem) << "height " << c.height;
    }
}

// Paints a real slider component, so JUCE chooses the draw method and the layout from the style.
// Everything but the look-and-feel and style is fixed, which makes two results comparable pixel by
// pixel.
juce::Image renderSliderComponent (juce::LookAndFeel& lnf, juce::Slider::SliderStyle style)
{
    juce::Slider slider (style, juce::Slider::NoTextBox);
    slider.setRange (0.0, 10.0);
    slider.setValue (6.5, juce::dontSendNotification);
    // Only the two- and three-value styles have separate minimum and maximum thumbs, so the other
    // styles must not be given them.
    if (slider.isTwoValue() || slider.isThreeValue())
    {
        slider.setMinValue (2.0, juce::dontSendNotification);
        slider.setMaxValue (8.0, juce::dontSendNotification);
    }
    // The slider does not own the look-and-feel, so it is detached again once the image is drawn.
    slider.setLookAndFeel (&lnf);
    slider.setSize (180, 90);
    auto image = render (180, 90, [&] (juce::Graphics& g) { slider.paintEntireComponent (g, false); });
    slider.setLookAndFeel (nullptr);
    return image;
}
} // namespace

TEST (PhosphorLookAndFeel, HorizontalSliderIsCentreZero)
{
    PhosphorTheme theme;
    theme.setType (PhosphorThemeType::green);
    PhosphorLookAndFeel lnf (theme);
    checkCentreZeroSlider (lnf, theme);
}

// Runs on the theme's default type, unlike the test above. The shared check takes its expected
// colours from the same theme object, so it holds for either type.
TEST (SliderLAF, HorizontalSliderIsCentreZero)
{
    PhosphorTheme theme;
    LAFs::SliderLAF lnf (&theme);
    checkCentreZeroSlider (lnf, theme);
}

TEST (PhosphorLookAndFeel, OtherLinearStylesLookExactlyLikeJuces)
{
    PhosphorTheme theme;
    PhosphorLookAndFeel phosphor (theme);
    LAFs::SliderLAF header (&theme);

    // JUCE's drawing with the same colour ids (the bar styles outline in the text-box colour).
    juce::LookAndFeel_V4 v4;
    for (int id :
         {juce::Slider::textBoxTextColourId, juce::Slider::textBoxBackgroundColourId, juce::Slider::textBoxOutlineColourId})
        v4.setColour (id, phosphor.findColour (id));
    // SliderLAF is compared with an untouched V4, while PhosphorLookAndFeel needs the V4 that was
    // given its three text-box colours. Swapping the references would compare different colour
    // sets.
    juce::LookAndFeel_V4 plainV4;

    for (auto style : {juce::Slider::LinearVertical,
                       juce::Slider::LinearBar,
                       juce::Slider::LinearBarVertical,
                       juce::Slider::TwoValueHorizontal,
                       juce::Slider::TwoValueVertical,
                       juce::Slider::ThreeValueHorizontal,
                       juce::Slider::ThreeValueVertical})
    {
        const auto reference = renderSliderComponent (v4, style);
        // Two empty images would also count as the same, so the reference must first be shown to
        // contain something.
        EXPECT_FALSE (imageprobe::isBlank (reference));
        EXPECT_TRUE (imageprobe::sameImage (renderSliderComponent (phosphor, style), reference)) << "style " << style;
        EXPECT_TRUE (imageprobe::sameImage (renderSliderComponent (header, style), renderSliderComponent (plainV4, style)))
            << "style " << style;
    }

    // The comparison does see a difference where there is one.
    EXPECT_FALSE (imageprobe::sameImage (renderSliderComponent (phosphor, juce::Slider::LinearHorizontal),
                                         renderSliderComponent (v4, juce::Slider::LinearHorizontal)));
}

TEST (PhosphorLookAndFeel, DialRingAndDotRadii)
{
    // The smaller side decides: half of 20 is 10, and 0.12 x 10 gives the dot's 1.2. For 200 x 100
    // the same sum gives 6, which the cap brings down to 4.
    const auto radii = phosphordrawing::dialRadii (20, 40);
    EXPECT_FLOAT_EQ (radii.ring, 6.0f);
    EXPECT_FLOAT_EQ (radii.dot, 1.2f);
    EXPECT_FLOAT_EQ (phosphordrawing::dialRadii (200, 100).dot, 4.0f); // 0.12 x 50 is capped

    PhosphorTheme theme;
    PhosphorLookAndFeel lnf (theme);
    // Position 0.5 lies halfway between the angles -2.35 and 2.35, which is angle 0, so the
    // pointer stays out of the pixels probed below the centre.
    juce::Slider slider;
    // Pointing straight up: below the centre only the dot, and further down the ring.
    const auto image =
        render (20, 40, [&] (juce::Graphics& g) { lnf.drawRotarySlider (g, 0, 0, 20, 40, 0.5f, -2.35f, 2.35f, slider); });

    auto alphaAt = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };
    // The ring, 2 px at radius 6 around (10, 20): rows 25 and 26 below the centre.
    EXPECT_GT (alphaAt (10, 25), 200);
    // Column 10 lies just beside the vertical axis, where the ring already curves upwards a
    // little. Its edge rows are therefore not exactly full or empty, and limits of 200 and 40 are
    // used instead of 255 and 0.
    EXPECT_GT (alphaAt (10, 26), 200);
    EXPECT_LT (alphaAt (10, 24), 40);
    EXPECT_LT (alphaAt (10, 27), 40);
    const auto ring = image.getPixelAt (10, 25);
    EXPECT_NEAR (ring.getGreen(), theme.colour (0.18f).getGreen(), 4);

    // The dot's lower half: area pi x 1.2^2 / 2 (the ring's inner edge starts at radius 4.5).
    double coverage = 0.0;
    // Adding up alpha / 255 turns partly covered edge pixels into an area. The window's farthest
    // corner, (13, 23), is about 4.24 from the centre, so it holds the whole lower half-dot but
    // stays inside the ring.
    for (int y = 20; y < 23; ++y)
        for (int x = 7; x < 13; ++x)
            coverage += alphaAt (x, y) / 255.0;
    // The expected area is about 2.26 pixels; the tolerance of 0.4 allows for how the curve is
    // smoothed.
    EXPECT_NEAR (coverage, juce::MathConstants<double>::pi * 1.44 / 2.0, 0.4);

    // The pointer runs up from the centre to the ring.
    EXPECT_GT (alphaAt (10, 16), 200);
    // Row 16 lies 3 to 4 px above the centre, past the 1.2 px dot and short of the ring, so the
    // colour there is the pointer's alone.
    EXPECT_EQ (image.getPixelAt (10, 16), theme.colour (0.85f));
}

namespace
{
// Sets both the toggle and the mouse state on each call, so no state carries over from the
// previous image. No mouse or window is involved, and the toggle change sends no notification.
juce::Image renderButton (juce::TextButton& button, bool toggle, juce::Button::ButtonState state)
{
    button.setToggleState (toggle, juce::dontSendNotification);
    button.setState (state);
    return render (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
}
} // namespace

TEST (ButtonLAF, BoxLightsWhileToggleDiffersFromPress)
{
    PhosphorTheme theme;
    LAFs::ButtonLAF lnf (LAFs::ButtonLAF::box, &theme);
    juce::TextButton button ("MATCH");
    button.setLookAndFeel (&lnf);
    button.setSize (100, 30);

    const auto fill = theme.colour (0.85f);
    // The box is lit when the toggle and "is down" differ, so pressing previews the state a click
    // would give: off and down is lit, on and down is unlit. Lit rows leave both levels at 0
    // because the lit branch does not read them.
    struct Case
    {
        bool toggle;
        juce::Button::ButtonState state;
        bool lit;
        float outline, text; // levels when unlit
    };
    const std::vector<Case> cases{
        {false, juce::Button::buttonNormal, false, 0.18f, 0.3f},
        {false, juce::Button::buttonOver, false, 0.7f, 0.7f},
        {false, juce::Button::buttonDown, true, 0, 0},
        {true, juce::Button::buttonNormal, true, 0, 0},
        {true, juce::Button::buttonOver, true, 0, 0},
        {true, juce::Button::buttonDown, false, 0.7f, 0.7f}, // down is also over
    };

    // Leaves out the one-pixel outline. When the mouse is over, outline and text share level 0.7,
    // and counting the outline would let the text check pass without any text.
    const juce::Rectangle<int> interior (2, 2, 96, 26);
    for (const auto& c : cases)
    {
        const auto image = renderButton (button, c.toggle, c.state);
        const auto where = ::testing::Message() << "toggle " << c.toggle << " state " << c.state;
        if (c.lit)
        {
            EXPECT_EQ (image.getPixelAt (4, 4), fill) << where;
            EXPECT_EQ (image.getPixelAt (1, 15), fill) << where;
            // Only fully covered glyph pixels match exactly, since smoothed edges blend with the
            // fill. The low threshold proves that text is there without depending on the shape of
            // the font.
            EXPECT_GT (countExactly (image, interior, theme.backgroundColour()), 15)
                << where << ": text not in the background colour";
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (1, 15), theme.colour (c.outline)) << where;
            EXPECT_EQ (image.getPixelAt (50, 1), theme.colour (c.outline)) << where;
            EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0) << where << ": an unlit box is not filled";
            EXPECT_EQ (countExactly (image, image.getBounds(), fill), 0) << where;
            EXPECT_GT (countExactly (image, interior, theme.colour (c.text)), 15) << where;
        }
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << where << ": the box is inset by one pixel";
    }
    button.setLookAndFeel (nullptr);
}

TEST (ButtonLAF, ABToggleSplitsIntoTwoCells)
{
    PhosphorTheme theme;
    theme.setType (PhosphorThemeType::green);
    LAFs::ButtonLAF lnf (LAFs::ButtonLAF::abToggle, &theme);
    juce::TextButton button;
    button.setLookAndFeel (&lnf);
    button.setSize (122, 48); // w 120, h 46, split at x 61

    const auto fill = theme.colour (0.85f);
    // The frame covers columns 1 to 120 and the divider is column 61. These rectangles leave out
    // both, so the counts see only fill and letters.
    const juce::Rectangle<int> cellA (2, 2, 58, 44), cellB (62, 2, 58, 44);

    // Unlike the box style, a press does not swap the lit half: toggle on lights A and toggle off
    // lights B in both states. Being down only raises the frame and the unlit letter to 0.7.
    for (const auto state : {juce::Button::buttonNormal, juce::Button::buttonDown})
    {
        const auto where = ::testing::Message() << "state " << state;
        const auto frameLevel = state == juce::Button::buttonDown ? 0.7f : 0.18f; // down is also over
        const auto letterLevel = state == juce::Button::buttonDown ? 0.7f : 0.3f;

        const auto aLit = renderButton (button, true, state);
        EXPECT_EQ (aLit.getPixelAt (3, 3), fill) << where;
        // Column 60 is the last one of the lit cell, right before the divider; together with the
        // empty pixel at 62 it pins the split to the exact column.
        EXPECT_EQ (aLit.getPixelAt (60, 3), fill) << where;
        EXPECT_EQ (aLit.getPixelAt (61, 24), theme.colour (frameLevel)) << where << ": divider";
        EXPECT_EQ (aLit.getPixelAt (62, 3).getAlpha(), 0) << where;
        EXPECT_EQ (aLit.getPixelAt (120, 24), theme.colour (frameLevel)) << where << ": right edge of the frame";
        EXPECT_EQ (aLit.getPixelAt (121, 24).getAlpha(), 0) << where;
        EXPECT_GT (countExactly (aLit, cellA, theme.backgroundColour()), 10) << where << ": letter A in the background colour";
        EXPECT_GT (countExactly (aLit, cellB, theme.colour (letterLevel)), 10) << where;

        const auto bLit = renderButton (button, false, state);
        EXPECT_EQ (bLit.getPixelAt (3, 3).getAlpha(), 0) << where;
        EXPECT_EQ (bLit.getPixelAt (60, 3).getAlpha(), 0) << where;
        EXPECT_EQ (bLit.getPixelAt (61, 24), theme.colour (frameLevel)) << where;
        EXPECT_EQ (bLit.getPixelAt (62, 3), fill) << where;
        EXPECT_EQ (bLit.getPixelAt (119, 3), fill) << where;
        EXPECT_GT (countExactly (bLit, cellB, theme.backgroundColour()), 10) << where;
        EXPECT_GT (countExactly (bLit, cellA, theme.colour (letterLevel)), 10) << where;
    }
    button.setLookAndFeel (nullptr);
}

TEST (ButtonLAF, PlainStyleIsJucesButtonAndReferenceSizeStartsEmpty)
{
    PhosphorTheme theme;
    LAFs::ButtonLAF plain (LAFs::ButtonLAF::plain, &theme);
    juce::LookAndFeel_V4 v4;

    juce::TextButton button ("COPY");
    button.setSize (80, 26);
    for (bool toggle : {false, true})
    {
        // The same button is drawn under both look-and-feels, so its text, size and state cannot
        // cause a difference.
        button.setLookAndFeel (&v4);
        const auto reference = renderButton (button, toggle, juce::Button::buttonOver);
        button.setLookAndFeel (&plain);
        EXPECT_TRUE (imageprobe::sameImage (renderButton (button, toggle, juce::Button::buttonOver), reference));
    }
    button.setLookAndFeel (nullptr);

    const auto& empty = plain.getReferenceSize();
    EXPECT_EQ (empty.width + empty.height + empty.secondWidth + empty.secondHeight + empty.halfWidth + empty.halfHeight, 0.0f);
    // Giving only two sizes makes the second pair repeat the first, and the halves follow from it:
    // 58 / 2 = 29 and 21 / 2 = 10.5. These values are exact as floats, so the vectors can be
    // compared with plain equality.
    plain.setReferenceSize (58.0f, 21.0f);
    const auto& size = plain.getReferenceSize();
    EXPECT_EQ (
        (std::vector<float>{size.width, size.height, size.secondWidth, size.secondHeight, size.halfWidth, size.halfHeight}),
        (std::vector<float>{58.0f, 21.0f, 58.0f, 21.0f, 29.0f, 10.5f}));
}
