// The metering band's layout and its hover hook hand-out.
#include "widgets/MeteringRegion.h"
#include "MeterTestSupport.h"
#include "editor/HelpTexts.h"

#include <gtest/gtest.h>

// Checks how a metering band divides its width among three children, how one hover hook reaches
// them, and what shows between them. Each test builds its own region on a themed parent and sizes
// it first, because bounds, hover points and pixel reads depend on that size. Hover is driven by
// calling the children's handlers directly, and painting is judged from a rendered image.
TEST (MeteringRegion, WidthIsSharedMeterStripPanel)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> meter, strip, panel;
    };
    // At 760 the strip gets 760 - 80 - 200 - 2 * 8 = 464. At 250 it has shrunk to nothing, its
    // second gap is gone too, and the panel takes the remaining 250 - 88 = 162. At 60 even the
    // meter is cut, and the other two are empty at its right edge.
    const Case cases[] = {
        {760, {0, 0, 80, 442}, {88, 0, 464, 442}, {560, 0, 200, 442}},
        {500, {0, 0, 80, 442}, {88, 0, 204, 442}, {300, 0, 200, 442}},
        {250, {0, 0, 80, 442}, {88, 0, 0, 442}, {88, 0, 162, 442}},
        {60, {0, 0, 60, 442}, {60, 0, 0, 442}, {60, 0, 0, 442}},
    };

    widgettest::ThemedParent host;
    MeteringRegion region (host.theme);
    for (const auto& c : cases)
    {
        region.setSize (c.width, 442);
        EXPECT_EQ (region.inputMeter.getBounds(), c.meter) << c.width;
        EXPECT_EQ (region.grStrip.getBounds(), c.strip) << c.width;
        EXPECT_EQ (region.loudnessPanel.getBounds(), c.panel) << c.width;
    }
}

TEST (MeteringRegion, HoverHelpReachesAllThreeChildren)
{
    widgettest::ThemedParent host;
    MeteringRegion region (host.theme);
    region.setSize (760, 442);
    juce::StringArray sent;
    region.setHoverHelp ([&sent] (const juce::String& text) { sent.add (text); });

    const auto enter = [] (juce::Component& c, juce::Point<float> p) { c.mouseEnter (widgettest::mouseEvent (c, p, {})); };
    enter (region.inputMeter, {20.0f, 100.0f});
    enter (region.grStrip, {100.0f, 100.0f});
    enter (region.loudnessPanel, {100.0f, 10.0f});

    ASSERT_EQ (sent.size(), 3);
    EXPECT_EQ (sent[0], helptexts::inputMeterPeak);
    EXPECT_EQ (sent[1], helptexts::grStripHistory);
    EXPECT_EQ (sent[2], helptexts::loudnessPeakOut);

    // A later change of the hook does not reach copies handed out before.
    region.setHoverHelp (nullptr);
    enter (region.grStrip, {100.0f, 100.0f});
    EXPECT_EQ (sent.size(), 3);
}

TEST (MeteringRegion, BacksItsChildrenWithTheThemeBackground)
{
    for (auto type : widgettest::allThemeTypes)
    {
        widgettest::ThemedParent host (type);
        MeteringRegion region (host.theme);
        // This width leaves the gaps 80..88 and 552..560, into which the sampled x values 84 and
        // 556 fall.
        region.setSize (760, 442);
        const auto image = widgettest::render (region);
        // The gaps between the children show the region itself.
        EXPECT_EQ (image.getPixelAt (84, 200), host.theme.backgroundColour()) << widgettest::themeName (type);
        EXPECT_EQ (image.getPixelAt (556, 200), host.theme.backgroundColour()) << widgettest::themeName (type);
    }
}
