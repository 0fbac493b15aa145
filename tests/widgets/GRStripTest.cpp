// The gain-reduction strip: value mapping, grid, range buttons, markers and repaint gating.
#include "widgets/GRStrip.h"
#include "MeterTestSupport.h"
#include "editor/HelpTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int stripWidth = 220;  // plot from x 30 to 210
constexpr int stripHeight = 150; // plot from y 25 to 145

struct StripRig
{
    explicit StripRig (int width = stripWidth) : strip (host.theme)
    {
        strip.stopTimer();
        host.hold (strip, {0, 0, width, stripHeight});
    }

    void click (float x, float y) { strip.mouseDown (widgettest::mouseEvent (strip, {x, y}, widgettest::leftButton)); }

    /** 180 ticks of samples whose fast value tells their tick: -0.05 dB x (tick + 1). */
    void fillNumberedHistory()
    {
        auto n = 0;
        strip.getSample = [&n]
        {
            ++n;
            return GRStrip::GRSample{-0.01f * (float)n, -0.05f * (float)n};
        };
        for (auto i = 0; i < GRStrip::historySize; ++i)
            strip.timerCallback();
        strip.getSample = nullptr;
    }

    widgettest::ThemedParent host;
    GRStrip strip;
};

/** Rows between y0 and y1 that hold anything but the background, in clusters of adjacent rows. */
std::vector<int> lineRows (const juce::Image& image, juce::Colour background, int x0, int x1, int y0, int y1)
{
    std::vector<int> starts;
    auto previous = false;
    for (auto y = y0; y < y1; ++y)
    {
        auto any = false;
        for (auto x = x0; x < x1 && ! any; ++x)
            any = image.getPixelAt (x, y) != background;
        if (any && ! previous)
            starts.push_back (y);
        previous = any;
    }
    return starts;
}
} // namespace

TEST (GRStrip, GainMapsLinearlyOverTheDepth)
{
    // Depth -6 dB, a plot 100 high: top at 25, bottom at 125.
    struct Case
    {
        float value, y;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    for (const auto& c : {Case{-3.0f, 75.0f},
                          Case{-9.0f, 125.0f},
                          Case{1.0f, 25.0f},
                          Case{0.0f, 25.0f},
                          Case{-6.0f, 125.0f},
                          Case{nan, 25.0f},
                          Case{-inf, 25.0f},
                          Case{inf, 25.0f}})
        EXPECT_FLOAT_EQ (GRStrip::yFor (c.value, -6, 130), c.y) << c.value;

    EXPECT_FLOAT_EQ (GRStrip::yFor (-1.0f, -4, 130), 50.0f);
    EXPECT_FLOAT_EQ (GRStrip::yFor (-6.0f, -12, 130), 75.0f);
}

TEST (GRStrip, GridStepsFollowTheDepth)
{
    // Lines every step below the 0 dB line down to the depth; the plot is 120 high.
    struct Case
    {
        int depth, lines, spacing;
    };
    const Case cases[] = {{-4, 4, 30}, {-6, 3, 40}, {-8, 4, 30}, {-12, 4, 30}};

    StripRig rig;
    for (const auto& c : cases)
    {
        rig.strip.setMaxRange (c.depth);
        ASSERT_EQ (rig.strip.getMaxRange(), c.depth);
        const auto image = widgettest::render (rig.strip);
        // Between the labels and the "now" line only the grid is drawn over an empty history.
        const auto rows = lineRows (image, rig.host.theme.backgroundColour(), 40, stripWidth - 20, 27, stripHeight);
        ASSERT_EQ ((int)rows.size(), c.lines) << c.depth;
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_NEAR (rows[i] - rows[i - 1], c.spacing, 1) << c.depth;
    }
}

TEST (GRStrip, SetMaxRangePicksTheNearestStepWithoutTheHook)
{
    struct Case
    {
        int dB, shown;
    };
    const Case cases[] = {
        {-20, -12}, {-1, -4}, {-5, -4}, {-7, -6}, {-10, -8}, {-12, -12}, {-4, -4}, {0, -4}, {-9, -8}, {-11, -12}};

    StripRig rig;
    auto calls = 0;
    rig.strip.onMaxRangeChanged = [&calls] (int) { ++calls; };
    for (const auto& c : cases)
    {
        rig.strip.setMaxRange (c.dB);
        EXPECT_EQ (rig.strip.getMaxRange(), c.shown) << c.dB;
        EXPECT_EQ (GRStrip::maxRangeSteps[(size_t)rig.strip.getRangeIndex()], c.shown) << c.dB;
    }
    EXPECT_EQ (calls, 0);
}

TEST (GRStrip, RangeButtonsStepAndStopAtTheEnds)
{
    StripRig rig;
    juce::Array<int> sent;
    rig.strip.onMaxRangeChanged = [&sent] (int dB) { sent.add (dB); };
    const auto minus = rig.strip.minusBox().getCentre();
    const auto plus = rig.strip.plusBox().getCentre();

    rig.click (plus.x, plus.y); // already at -4
    EXPECT_TRUE (sent.isEmpty());
    for (auto i = 0; i < 4; ++i)
        rig.click (minus.x, minus.y);
    EXPECT_EQ (sent, juce::Array<int> ({-6, -8, -12}));
    EXPECT_EQ (rig.strip.getMaxRange(), -12);
    rig.click (plus.x, plus.y);
    EXPECT_EQ (sent.getLast(), -8);
    EXPECT_TRUE (rig.strip.getMarkers().empty()); // a button click places no marker
}

TEST (GRStrip, DisabledButtonIsDrawnFaint)
{
    StripRig rig (464); // wide enough that the header texts stay clear of the buttons
    const auto& theme = rig.host.theme;
    const auto count = [&] (juce::Rectangle<float> box, float level)
    {
        const auto image = widgettest::render (rig.strip);
        return widgettest::pixelsNear (image, box.expanded (1.0f).toNearestInt(), theme.colour (level), 4);
    };

    // At -4 the "+" is disabled: outline and sign at 0.18 only, even when hovered.
    rig.strip.mouseMove (widgettest::mouseEvent (rig.strip, rig.strip.plusBox().getCentre(), {}));
    EXPECT_GT (count (rig.strip.plusBox(), 0.18f), 20);
    EXPECT_EQ (count (rig.strip.plusBox(), 0.3f), 0);
    EXPECT_EQ (count (rig.strip.plusBox(), 0.7f), 0);
    // The enabled "−" shows its sign at 0.3.
    EXPECT_GT (count (rig.strip.minusBox(), 0.3f), 0);

    rig.strip.setMaxRange (-12);
    rig.strip.mouseMove (widgettest::mouseEvent (rig.strip, rig.strip.minusBox().getCentre(), {}));
    EXPECT_EQ (count (rig.strip.minusBox(), 0.3f), 0);
    EXPECT_EQ (count (rig.strip.minusBox(), 0.7f), 0);
    // The enabled "+" lights when hovered.
    rig.strip.mouseMove (widgettest::mouseEvent (rig.strip, rig.strip.plusBox().getCentre(), {}));
    EXPECT_GT (count (rig.strip.plusBox(), 0.7f), 20);
}

TEST (GRStrip, MarkersTakeTheirColumnsFastValueAndScrollOut)
{
    StripRig rig;
    rig.fillNumberedHistory();

    // x = 30 + column x 180 / 179: column 10 at x 40.06, column 179 at 210 (W - 10).
    rig.click (40.0f, 60.0f);
    rig.click ((float)stripWidth - 10.0f, 60.0f);
    rig.click ((float)stripWidth - 9.0f, 60.0f); // right of the plot: nothing
    rig.click (29.0f, 60.0f);                    // left of it: nothing
    rig.click (120.0f, 2.0f);                    // above the plot still counts
    const auto& markers = rig.strip.getMarkers();
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_EQ (markers[0].column, 10);
    EXPECT_EQ (markers[1].column, 179);
    EXPECT_EQ (markers[2].column, 90); // (120 - 30) / 180 x 179 = 89.5, rounded
    // Column c (0 = oldest) holds tick c + 1 of the numbered history.
    EXPECT_FLOAT_EQ (markers[0].value, -0.05f * 11.0f);
    EXPECT_FLOAT_EQ (markers[1].value, -0.05f * 180.0f);
    EXPECT_EQ (markers[0].y, 60);

    for (auto tick = 0; tick < 10; ++tick)
        rig.strip.timerCallback();
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_EQ (markers[0].column - markers[0].age, 0);
    rig.strip.timerCallback(); // the 11th tick takes column 10 past the left edge
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_EQ (markers[0].column, 179);
}

TEST (GRStrip, SeventeenthMarkerDropsTheOldest)
{
    StripRig rig;
    for (auto i = 0; i < 17; ++i)
        rig.click (40.0f + 10.0f * (float)i, 60.0f);
    const auto& markers = rig.strip.getMarkers();
    ASSERT_EQ (markers.size(), 16u);
    EXPECT_EQ (markers.front().column, juce::roundToInt (20.0f / 180.0f * 179.0f));
}

TEST (GRStrip, MarkerLabelsStackAndStayInsideThePlot)
{
    StripRig rig;
    rig.click (100.0f, 60.0f);
    rig.click (100.0f, 60.0f);
    auto labels = rig.strip.markerLabels();
    ASSERT_EQ (labels.size(), 2u);
    EXPECT_FLOAT_EQ (labels[0].box.getY(), 66.0f); // the click's y + 6
    EXPECT_FLOAT_EQ (labels[1].box.getY(), labels[0].box.getBottom() + 2.0f);
    EXPECT_FLOAT_EQ (labels[0].box.getX(), labels[1].box.getX());
    EXPECT_EQ (labels[0].text, "0.0 dB");

    // Near the bottom both stay inside the plot (bottom edge H - 5).
    StripRig low;
    low.click (100.0f, (float)stripHeight - 8.0f);
    low.click (100.0f, (float)stripHeight - 8.0f);
    labels = low.strip.markerLabels();
    ASSERT_EQ (labels.size(), 2u);
    for (const auto& label : labels)
        EXPECT_LE (label.box.getBottom(), (float)stripHeight - 5.0f);
    EXPECT_FLOAT_EQ (labels[1].box.getBottom(), (float)stripHeight - 5.0f);

    // A label never leaves the plot sideways.
    StripRig edge;
    edge.click (30.0f, 60.0f);
    edge.click ((float)stripWidth - 10.0f, 60.0f);
    labels = edge.strip.markerLabels();
    ASSERT_EQ (labels.size(), 2u);
    EXPECT_FLOAT_EQ (labels[0].box.getX(), 30.0f);
    EXPECT_FLOAT_EQ (labels[1].box.getRight(), (float)stripWidth - 10.0f);
}

TEST (GRStrip, HistoryDrawsAreaAndSpikes)
{
    StripRig rig;
    rig.strip.setMaxRange (-6);
    rig.strip.getSample = [] { return GRStrip::GRSample{-3.0f, -6.0f}; };
    for (auto i = 0; i < GRStrip::historySize; ++i)
        rig.strip.timerCallback();
    const auto image = widgettest::render (rig.strip);
    const auto& theme = rig.host.theme;
    // The spikes run from the sustained -3 (y 85) to the fast -6 (the bottom, 145), the area above.
    // Columns are about a pixel apart, so below the area the spikes cover nearly every pixel.
    const auto background = theme.backgroundColour();
    const auto spike =
        widgettest::countPixels (image, {31, 90, stripWidth - 42, 50}, [background] (juce::Colour c) { return c != background; });
    EXPECT_GT (spike, (stripWidth - 42) * 50 * 9 / 10);
    const auto areaColour = theme.colour (0.55f).withAlpha ((juce::uint8)0x66);
    const auto expected = theme.backgroundColour().overlaidWith (areaColour);
    EXPECT_GT (widgettest::pixelsNear (image, {40, 30, 10, 50}, expected, 4), 10);

    // NaN and infinite samples are drawn at 0 dB and leave no spike.
    rig.strip.getSample = [] {
        return GRStrip::GRSample{std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    };
    for (auto i = 0; i < GRStrip::historySize; ++i)
        rig.strip.timerCallback();
    const auto empty = widgettest::render (rig.strip);
    const auto drawn = widgettest::countPixels (
        empty, {40, 110, stripWidth - 60, 30}, [background] (juce::Colour c) { return c != background; });
    EXPECT_EQ (drawn, 0);
    EXPECT_EQ (widgettest::pixelsNear (empty, {40, 30, 10, 50}, expected, 4), 0);
}

TEST (GRStrip, HoverHelp)
{
    StripRig rig;
    juce::StringArray sent;
    rig.strip.onHoverHelp = [&sent] (const juce::String& t) { sent.add (t); };
    rig.strip.mouseEnter (widgettest::mouseEvent (rig.strip, {100.0f, 100.0f}, {}));
    rig.strip.mouseExit (widgettest::mouseEvent (rig.strip, {100.0f, 200.0f}, {}));
    EXPECT_EQ (sent, juce::StringArray (helptexts::grStripHistory, juce::String()));
}

TEST (GRStrip, SteadyHistoryStopsPaintingUnlessMarkersExist)
{
    if (! widgettest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    widgettest::ThemedParent host;
    GRStrip strip (host.theme);
    GRStrip::GRSample sample{-2.0f, -3.0f};
    strip.getSample = [&sample] { return sample; };
    metertest::ShownWidget shown (strip, strip, {0, 0, 464, 442}, &host.lookAndFeel);
    auto& counter = shown.counterOver (strip.getLocalBounds());
    const auto tick = [&] { return shown.paintsNow (counter, [&] { strip.timerCallback(); }); };

    EXPECT_GT (tick(), 0); // the first sample differs from (0, 0)
    auto painted = 0;
    for (auto i = 0; i < 180; ++i)
        painted += tick() > 0 ? 1 : 0;
    EXPECT_EQ (painted, 180); // until the whole visible history is flat
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (tick(), 0);

    sample.fast = -3.5f;
    EXPECT_GT (tick(), 0);

    // A marker keeps it painting while it exists.
    for (auto i = 0; i < 181; ++i)
        tick();
    EXPECT_EQ (tick(), 0);
    strip.mouseDown (widgettest::mouseEvent (strip, {454.0f, 100.0f}, widgettest::leftButton)); // column 179
    for (auto i = 0; i < 179; ++i)
        EXPECT_GT (tick(), 0) << i;
    EXPECT_GT (tick(), 0); // the tick that drops it still paints it away
    EXPECT_TRUE (strip.getMarkers().empty());
    EXPECT_EQ (tick(), 0);

    // A NaN sample is never steady.
    sample.sustained = std::numeric_limits<float>::quiet_NaN();
    EXPECT_GT (tick(), 0);
    EXPECT_GT (tick(), 0);
}
