/*
 * Checks the about window's text, layout, link, colours and closing. The fixture replaces the
 * platform launcher with a recorder, so clicking the link adds an entry to a list and starts no
 * program. Most clicks go through a parent component, where hit testing decides whether the window
 * or its link receives the press. The tests set openFlag to 1 beforehand and read it afterwards to
 * see whether a press closed the window.
 */
#include "editor/VersionWindowGui.h"
#include "SyntheticMouse.h"
#include "editor/MakerLink.h"
#include "editor/UiPalette.h"
#include "platform/Opener.h"
#include "support/ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// The largest difference in any one channel, with alpha ignored. The bytes are promoted to int, so
// the subtraction cannot wrap.
int distance (juce::Colour a, juce::Colour b)
{
    return std::max (
        {std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue())});
}

struct AboutFixture : ::testing::Test
{
    void SetUp() override
    {
        platform::setLauncherOverride (
            [this] (const juce::StringArray& argv)
            {
                launches.push_back (argv);
                // An empty string reports success; any other text is the error message, as the
                // failed-open test uses it.
                return juce::String();
            });
    }
    // The override captures this fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { platform::setLauncherOverride ({}); }

    juce::Image snapshot()
    {
        juce::Image image (juce::Image::ARGB, about.getWidth(), about.getHeight(), true);
        juce::Graphics g (image);
        // The panel is translucent, so it needs a known colour beneath it; the theme test computes
        // its expected pixel over the same black.
        g.fillAll (juce::Colours::black);
        about.paintEntireComponent (g, false);
        return image;
    }

    // The window is built from the processor and the theme, so both must be declared before it.
    // The wrapper type chosen here is what makes the text say VST3.
    std::unique_ptr<PluginProcessor> processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    PhosphorTheme theme;
    VersionWindowGui about{*processor, theme};
    std::vector<juce::StringArray> launches;
};
} // namespace

TEST_F (AboutFixture, TextLinesNameProductVersionDateFormatAndSystem)
{
    EXPECT_EQ (about.infoText(),
               juce::String ("K4748 Tidewell v1.0.2\n\nBuild date: ") + __DATE__ + "\n\nVST3 plug-in for Linux");

    // The compiler's form: month abbreviation, day padded with a space, four-digit year.
    const auto date = about.buildDate;
    // Asserted first because the checks below index into the string. The month, a space, two
    // places for the day, a space and the year make 3 + 1 + 2 + 1 + 4 = 11.
    ASSERT_EQ (date.length(), 11);
    EXPECT_TRUE (juce::String ("JanFebMarAprMayJunJulAugSepOctNovDec").contains (date.substring (0, 3)));
    EXPECT_TRUE (date[4] == ' ' || juce::CharacterFunctions::isDigit (date[4]));
    EXPECT_TRUE (juce::CharacterFunctions::isDigit (date[5]));
    EXPECT_GE (date.getTrailingIntValue(), 2024);
    EXPECT_EQ (about.openFlag, 0);
}

TEST_F (AboutFixture, LinkSitsAlongTheBottomAtTheDesignSize)
{
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 480, 250));
    EXPECT_EQ (about.link.getBounds(), juce::Rectangle<int> (24, 230, 432, 15));
    EXPECT_TRUE (about.link.isVisible());
    EXPECT_EQ (about.link.getParentComponent(), &about);
    EXPECT_TRUE (about.link.getWebAddress().startsWith ("https://"));
    // The label is the address without its scheme and closing slash, so the two cannot drift
    // apart.
    EXPECT_EQ (about.link.getButtonText(),
               about.link.getWebAddress().fromFirstOccurrenceOf ("https://", false, false).trimCharactersAtEnd ("/"));

    about.setSize (960, 500);
    // Twice the design size doubles every number of the link's bounds: 24, 230, 432, 15 become 48,
    // 460, 864, 30.
    EXPECT_EQ (about.link.getBounds(), juce::Rectangle<int> (48, 460, 864, 30));
}

TEST_F (AboutFixture, WideParentPutsTheEmblemLeftAndTallParentOnTop)
{
    juce::Component wide, tall;
    wide.setSize (1442, 643);
    tall.setSize (400, 800);

    // The parent's proportions choose the arrangement, not the window's own size. The child is
    // added without being shown, so visibility is not needed for that.
    wide.addChildComponent (about);
    EXPECT_TRUE (about.isWideArrangement());
    // The emblem is centred in the left half, 0 to 240, and the text takes the right half.
    EXPECT_EQ (about.emblemBox().getCentre(), juce::Point<float> (120.0f, 125.0f));
    EXPECT_EQ (about.emblemBox().getWidth(), 144.0f);
    EXPECT_EQ (about.textBox(), juce::Rectangle<int> (240, 0, 240, 250));

    // The outer hexagon's top corner is drawn in the emblem colour.
    const auto wideImage = snapshot();
    // 125 - 64.8 = 60.2, rounded to 60, so rows 59 to 62 are searched. The best match counts, as
    // antialiasing blurs a sharp corner.
    const int topY = juce::roundToInt (125.0f - 0.45f * 144.0f);
    int best = 255;
    for (int y = topY - 1; y <= topY + 2; ++y)
        best = std::min (best, distance (wideImage.getPixelAt (120, y), theme.colour (0.7f)));
    EXPECT_LT (best, 60);

    // A component has one parent at a time, so this also takes the window out of the wide one.
    tall.addChildComponent (about);
    EXPECT_FALSE (about.isWideArrangement());
    EXPECT_EQ (about.emblemBox().getCentre(), juce::Point<float> (240.0f, 37.5f));
    EXPECT_EQ (about.textBox(), juce::Rectangle<int> (0, 50, 480, 200));
    tall.removeChildComponent (&about);
}

TEST_F (AboutFixture, AClickAwayHidesItAndClearsTheOpenFlag)
{
    juce::Component editor;
    editor.setSize (1442, 643);
    editor.setVisible (true);
    editor.addAndMakeVisible (about);
    // Centred in the editor: (1442 - 480) / 2 = 481 and (643 - 250) / 2 = 196.5, cut to 196.
    about.setTopLeftPosition (481, 196);
    about.openFlag = 1;

    // In the window's own coordinates this is (60, 40), well above the link, which starts at y =
    // 230.
    EXPECT_EQ (syntheticmouse::clickAt (editor, {481 + 60, 196 + 40}), &about);
    EXPECT_FALSE (about.isVisible());
    EXPECT_EQ (about.openFlag, 0);
    EXPECT_TRUE (launches.empty());
    editor.removeChildComponent (&about);
}

TEST_F (AboutFixture, AClickOnTheLinkGoesToTheOpenerAndKeepsTheWindowOpen)
{
    juce::Component editor;
    editor.setSize (1442, 643);
    editor.setVisible (true);
    editor.addAndMakeVisible (about);
    about.openFlag = 1;

    // The window sits at the origin, so the point needs no offset; it lies inside the link's 24 to
    // 456 by 230 to 245.
    EXPECT_EQ (syntheticmouse::clickAt (editor, {240, 237}), &about.link);
    ASSERT_EQ (launches.size(), 1u);
    // The address travels as one argument of its own after the program name. It is built from data
    // and size, so no terminating zero is assumed.
    EXPECT_EQ (launches[0],
               juce::StringArray ("xdg-open", juce::String (makerlink::webAddress.data(), makerlink::webAddress.size())));
    EXPECT_TRUE (about.isVisible());
    EXPECT_EQ (about.openFlag, 1);

    // Should a press inside the link's bounds reach the window itself, it stays open too.
    about.mouseDown (syntheticmouse::eventAt (about, {240, 237}));
    EXPECT_TRUE (about.isVisible());
    EXPECT_EQ (about.openFlag, 1);
    editor.removeChildComponent (&about);
}

TEST_F (AboutFixture, AFailedOpenIsReportedToTheOwner)
{
    // Replaces the recorder from SetUp with a launcher that fails; its message must reach the
    // link's callback unchanged.
    platform::setLauncherOverride ([] (const juce::StringArray&) { return juce::String ("xdg-open was not found"); });
    juce::String reported;
    about.link.onOpenFailed = [&reported] (const juce::String& message) { reported = message; };

    juce::Component editor;
    editor.setSize (1442, 643);
    editor.setVisible (true);
    editor.addAndMakeVisible (about);
    syntheticmouse::clickAt (editor, {240, 237});
    EXPECT_EQ (reported, "xdg-open was not found");
    editor.removeChildComponent (&about);
}

TEST_F (AboutFixture, AThemeChangeRecoloursLinkBorderAndText)
{
    std::vector<juce::Colour> linkColours;
    for (const auto type : {PhosphorThemeType::amber, PhosphorThemeType::green, PhosphorThemeType::gold})
    {
        theme.setType (type);
        const auto expected = VersionWindowGui::textColour (theme);
        // Read straight after setType, so the link must be recoloured within that call and not at
        // the next paint.
        EXPECT_EQ (about.link.findColour (juce::HyperlinkButton::textColourId), expected);
        linkColours.push_back (expected);

        // 235 of 255 is about 0.92, the panel opacity used for the expected pixel below.
        const auto background = theme.backgroundColour().withAlpha ((juce::uint8)235);
        const double l1 = relativeLuminance (background), l2 = relativeLuminance (background.overlaidWith (expected));
        EXPECT_GE ((std::max (l1, l2) + 0.05) / (std::min (l1, l2) + 0.05), 4.65);

        const auto image = snapshot();
        // The 1 px border centred on y = 1 covers half of that row, over the 92 % panel.
        const auto panel = juce::Colours::black.overlaidWith (theme.backgroundColour().withMultipliedAlpha (0.92f));
        // Sampled at the middle of the top edge, away from corners and text; the tolerance absorbs
        // blending and rounding differences.
        EXPECT_LT (distance (image.getPixelAt (240, 1), panel.interpolatedWith (theme.colour (0.18f), 0.5f)), 12);
    }
    // The equality check in the loop would also pass if textColour ignored the theme, so
    // neighbouring types must give different colours.
    EXPECT_NE (linkColours[0], linkColours[1]);
    EXPECT_NE (linkColours[1], linkColours[2]);
}
