// The second engine's top strip: child placement, the INTENSITY slider's double-click and
// look, hover help, the Menu button and the gear, before and after an owner takes the children.
#include "WidgetTestSupport.h"
#include "editor/HelpTexts.h"
#include "widgets/QuorTopStrip.h"

#include <gtest/gtest.h>

namespace
{
// A strip on a gold-themed parent, with every hover text collected in said in the order it was
// sent. Tests compare the whole list, so an extra or repeated call fails them too.
struct QuorStrip : ::testing::Test
{
    QuorStrip() : host (PhosphorThemeType::gold), strip (host.theme)
    {
        // Set before the strip is laid out, since the children's places include the offset: 390 is
        // 167 + 223 and 488 is 167 + 321.
        strip.xOffset = 167;
        host.hold (strip, {0, 0, 533, 80});
        strip.resized();
        strip.onHoverHelp = [this] (const juce::String& text) { said.push_back (text); };
    }

    widgettest::ThemedParent host;
    QuorTopStrip strip;
    std::vector<juce::String> said;
};
} // namespace

TEST_F (QuorStrip, ChildrenSitAtTheOffsetPlaces)
{
    EXPECT_EQ (strip.intensitySlider.getBounds(), juce::Rectangle<int> (390, 14, 91, 20));
    EXPECT_EQ (strip.menuButton.getBounds(), juce::Rectangle<int> (488, 12, 24, 24));
    EXPECT_EQ (strip.intensitySlider.getValue(), 55.0);
    EXPECT_EQ (strip.intensitySlider.getMinimum(), 0.0);
    EXPECT_EQ (strip.intensitySlider.getMaximum(), 100.0);
    EXPECT_EQ (strip.intensitySlider.getInterval(), 0.1);
    EXPECT_FALSE (strip.intensitySlider.getWantsKeyboardFocus());
}

TEST_F (QuorStrip, DoubleClickReturnsTo55AndTellsTheOwner)
{
    std::vector<float> reported;
    strip.onIntensityChanged = [&reported] (float v) { reported.push_back (v); };
    // Moves the value off 55 so that the double-click has a change to report. The silent set keeps
    // this step out of the list.
    strip.intensitySlider.setValue (20.0, juce::dontSendNotification);
    const juce::Point<float> at (40, 10);
    strip.intensitySlider.mouseDoubleClick (widgettest::mouseEvent (strip.intensitySlider, at, widgettest::leftButton, 2, at));
    EXPECT_EQ (strip.intensitySlider.getValue(), 55.0);
    ASSERT_FALSE (reported.empty());
    // Only the last report is checked, so the number of reports on the way is left open.
    EXPECT_EQ (reported.back(), 55.0f);
}

TEST_F (QuorStrip, FillRunsBetweenTheDefaultTickAndTheThumb)
{
    // Renders the slider at a value and returns its middle row, y 10 of 20, as brightness times
    // opacity. A pixel of brightness 0.8 at half alpha counts as about 0.4, and a transparent one
    // as 0.
    const auto trackRow = [this] (double value)
    {
        strip.intensitySlider.setValue (value, juce::dontSendNotification);
        const auto image = widgettest::render (strip.intensitySlider);
        std::vector<float> row;
        for (int x = 0; x < image.getWidth(); ++x)
            row.push_back (image.getPixelAt (x, 10).getBrightness() * image.getPixelAt (x, 10).getAlpha() / 255.0f);
        return row;
    };
    const auto atDefault = trackRow (55.0);
    const auto atZero = trackRow (0.0);
    const auto& slider = strip.intensitySlider;
    // Rounded to pixel columns. The loops below start and stop a few pixels away from these
    // places, to keep clear of the thumb and of the tick's soft edges.
    const auto tick = juce::roundToInt (slider.getPositionOfValue (55.0));
    const auto leftEnd = juce::roundToInt (slider.getPositionOfValue (0.0));

    // Between the thumb at the left end and the tick the 1.5 px fill at level 0.7 lies over the track.
    for (int x = leftEnd + 4; x < tick - 2; ++x)
        EXPECT_GT (atZero[(size_t)x], atDefault[(size_t)x] + 0.1f) << x;
    // Beyond the tick nothing changes but the thumb's old place; at 55 the track alone runs up to the thumb.
    for (int x = tick + 4; x < (int)atZero.size() - 2; ++x)
        EXPECT_NEAR (atZero[(size_t)x], atDefault[(size_t)x], 0.01f) << x;
    // One column of bare track, well clear of the thumb, is the reference for the whole stretch
    // left of the tick.
    const auto track = atDefault[(size_t)(leftEnd + 10)];
    for (int x = leftEnd + 4; x < tick - 4; ++x)
        EXPECT_NEAR (atDefault[(size_t)x], track, 0.01f) << "no fill at 55: " << x;
}

TEST_F (QuorStrip, HoverHelpByPlace)
{
    // The three moves land below the slider's row, inside the slider's bounds and left of the
    // offset, where there is no help. The empty text sent there and on exit clears what was shown
    // before.
    strip.mouseMove (widgettest::mouseEvent (strip, {200, 45}, {}));
    strip.mouseMove (widgettest::mouseEvent (strip, {400, 20}, {}));
    strip.mouseMove (widgettest::mouseEvent (strip, {20, 20}, {}));
    strip.mouseEnter (widgettest::mouseEvent (strip, {190, 40}, {}));
    strip.mouseExit (widgettest::mouseEvent (strip, {600, 40}, {}));
    EXPECT_EQ (said,
               (std::vector<juce::String>{"Channel format -- current bus configuration",
                                          "INTENSITY -- display brightness only  does not affect the sound",
                                          "",
                                          helptexts::quorChannelFormat,
                                          ""}));
}

TEST_F (QuorStrip, MenuSendsItsHelpAndCallsTheHook)
{
    int menus = 0;
    strip.onMenu = [&menus] { ++menus; };
    strip.menuButton.mouseEnter (widgettest::mouseEvent (strip.menuButton, {5, 5}, {}));
    strip.menuButton.mouseExit (widgettest::mouseEvent (strip.menuButton, {50, 5}, {}));
    EXPECT_EQ (said, (std::vector<juce::String>{"Help Menu", ""}));
    strip.menuButton.triggerClick();
    // juce::Button::triggerClick only posts the click, so the message loop has to run before the
    // hook can have been called.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (menus, 1);
}

TEST (QuorGear, CentreAndFrameForTheSliderBounds)
{
    // The gear is drawn by a static function from a theme and the slider's bounds, so no strip is
    // needed.
    PhosphorTheme theme;
    theme.setType (PhosphorThemeType::gold);
    const auto image = widgettest::renderWith (533, 80, [&theme] (juce::Graphics& g) {
        QuorTopStrip::drawGearIcon (g, theme, {390.0f, 14.0f, 91.0f, 20.0f});
    });
    // Gear centre (378.1, 24): the hub ring at radius 3.08 is lit, its centre is empty.
    EXPECT_EQ (image.getPixelAt (378, 24).getAlpha(), 0);
    // Column 381 covers 2.9 to 3.9 px right of the centre at 378.1, so the ring at 3.08 passes
    // through it.
    EXPECT_GT (image.getPixelAt (381, 24).getAlpha(), 100);
    EXPECT_GT (image.getPixelAt (378, 21).getAlpha(), 100);
    // Frame (362, 15, 121, 18): its edges are drawn, just outside and inside them nothing.
    for (const auto& p : {juce::Point<int> (362, 24), {482, 24}, {420, 15}, {420, 32}})
        EXPECT_GT (image.getPixelAt (p.x, p.y).getAlpha(), 60) << p.toString();
    // The frame spans x 362..483 and y 15..33. The first four points lie outside it; the last is
    // inside and shows that the frame is not filled.
    for (const auto& p : {juce::Point<int> (360, 24), {485, 24}, {420, 13}, {420, 35}, {420, 24}})
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
}

TEST_F (QuorStrip, AnOwnerTakesTheChildrenAndTheHooksStillWork)
{
    juce::Component owner;
    owner.setSize (533, 80);
    // A juce::Component has one parent at a time, so adding the slider here takes it away from the
    // strip.
    owner.addChildComponent (strip.intensitySlider);
    owner.addChildComponent (strip.menuButton);
    strip.intensitySlider.setBounds (10, 10, 91, 20);
    strip.menuButton.setBounds (110, 10, 24, 24);
    // A new layout of the strip must leave alone the bounds that the owner has given.
    strip.resized();
    EXPECT_EQ (strip.intensitySlider.getBounds(), juce::Rectangle<int> (10, 10, 91, 20));
    EXPECT_EQ (strip.menuButton.getBounds(), juce::Rectangle<int> (110, 10, 24, 24));
    EXPECT_EQ (widgettest::litPixels (widgettest::render (strip), strip.getLocalBounds(), 1), 0) << "no gear drawn";

    // The slider's own events still give its help; the button's help and hooks still forward.
    strip.mouseMove (widgettest::mouseEvent (strip.intensitySlider, {5, 5}, {}));
    strip.menuButton.mouseEnter (widgettest::mouseEvent (strip.menuButton, {5, 5}, {}));
    // The first text came from an event belonging to the slider, whose point (5, 5) is in the
    // slider's own coordinates. The strip must therefore go by the event's component, not by the
    // point alone.
    EXPECT_EQ (said, (std::vector<juce::String>{helptexts::quorIntensity, helptexts::quorHelpMenu}));
    int menus = 0;
    strip.onMenu = [&menus] { ++menus; };
    std::vector<float> reported;
    strip.onIntensityChanged = [&reported] (float v) { reported.push_back (v); };
    // juce::Slider::setValue notifies asynchronously by default, so this report and the click both
    // arrive in the loop below.
    strip.intensitySlider.setValue (70.0);
    strip.menuButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (reported, std::vector<float>{70.0f});
    // Only detaches them: the children are members of the strip and are not the owner's to delete.
    owner.removeAllChildren();
}
