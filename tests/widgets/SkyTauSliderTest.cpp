// The hidden sky-tau slider: readout, hooks, double-click, layout, wheel, theme and hover.
#include "widgets/SkyTauSlider.h"
#include "WidgetTestSupport.h"
#include "processor/ProcessFlags.h"
#include "support/DesktopRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Puts a value in the process-wide wheel flag for one scope. The destructor restores the old value
// however the scope ends, so an early return from a failed ASSERT can't leak the setting into the
// next test.
struct WheelFlag
{
    // The member initialiser reads the old value before the body stores the new one. Swapped, the
    // destructor would put back the test's own value.
    explicit WheelFlag (int value) : saved (processflags::wheel.load()) { processflags::wheel.store (value); }
    ~WheelFlag() { processflags::wheel.store (saved); }
    int saved;
};
} // namespace

TEST (SkyTauSlider, ReadoutTextAndLevel)
{
    struct Case
    {
        float value;
        const char* text;
        // The level rises on both sides of 1: at 3.0 the distance is 2, so 0.3 + 0.8 / 2.7 =
        // 0.5963; at 0.3 it is 0.7, so 0.3 + 0.28 / 2.7 = 0.4037.
        float level;
    };
    // Level 0.3 + 0.4 x |v - 1| / 2.7.
    const Case cases[] = {{1.0f, "1.0s", 0.3f}, {3.0f, "3.0s", 0.5963f}, {0.3f, "0.3s", 0.4037f}};

    for (const auto type : widgettest::allThemeTypes)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (widgettest::themeName (type)) + " " + c.text);
            PhosphorTheme theme;
            theme.setType (type);
            SkyTauSlider tau (theme, 1.0f);
            tau.setSize (60, 120);
            tau.setValue (c.value);

            EXPECT_EQ (tau.readoutText(), c.text);
            EXPECT_NEAR (tau.readoutLevel(), c.level, 1.0e-4);

            // The readout is drawn in that colour, in its band under the slider.
            const auto image = widgettest::render (tau);
            // Same x and width as the slider (14 to 42). The slider ends at y 104, and the band
            // runs from 106 to the bottom edge at 120.
            const juce::Rectangle<int> band (14, 106, 28, 14);
            const auto ink = theme.colour (c.level);
            EXPECT_GT (widgettest::pixelsNear (image, band, ink, 3), 4);
            // At 1.0 the readout's own level is 0.3, so looking for no 0.3 ink would contradict
            // the check above. The other two cases differ by 0.2963 and 0.1037 and pass this gate.
            if (std::abs (c.level - 0.3f) > 0.05f)
            {
                EXPECT_EQ (widgettest::pixelsNear (image, band, theme.colour (0.3f), 1), 0);
            }
        }
    }
}

TEST (SkyTauSlider, HookOnEveryStepNeverFromSetValue)
{
    PhosphorTheme theme;
    SkyTauSlider tau (theme, 1.0f);
    tau.setSize (60, 120);
    std::vector<float> calls;
    tau.onTauChanged = [&calls] (float v) { calls.push_back (v); };

    tau.setValue (2.0f);
    EXPECT_TRUE (calls.empty());
    EXPECT_FLOAT_EQ ((float)tau.slider.getValue(), 2.0f);

    // A drag from the bottom to the top of the slider track.
    auto& s = tau.slider;
    const auto x = (float)s.getWidth() / 2.0f;
    const auto bottom = (float)s.getHeight() - 1.0f;
    // The slider is 102 high, so the drag starts at y 101 and goes up one pixel at a time to 0,
    // which makes 102 drag events.
    s.mouseDown (widgettest::mouseEvent (s, {x, bottom}, widgettest::leftButton));
    for (auto y = bottom; y >= 0.0f; y -= 1.0f)
        s.mouseDrag (widgettest::mouseEvent (s, {x, y}, widgettest::leftButton, 1, {x, bottom}, true));
    // The button is already up at this point, so the event carries no modifiers.
    s.mouseUp (widgettest::mouseEvent (s, {x, 0.0f}, {}, 1, {x, bottom}, true));

    // A fatal check, because calls.back() further down is undefined on an empty vector.
    ASSERT_GT (calls.size(), 50u);
    for (size_t i = 0; i < calls.size(); ++i)
    {
        // Values must lie on a 0.01 grid: 1.37 becomes 137. The tolerance is there because a float
        // can't hold most hundredths exactly.
        const auto hundredths = calls[i] * 100.0f;
        EXPECT_NEAR (hundredths, std::round (hundredths), 1.0e-3) << i;
        EXPECT_GE (calls[i], 0.3f - 1.0e-6f);
        EXPECT_LE (calls[i], 3.0f + 1.0e-6f);
        // Two equal neighbours would mean the hook fired for a mouse event that didn't move the
        // value. The first entry has no neighbour, and i - 1 would wrap round at zero.
        if (i > 0)
        {
            EXPECT_NE (calls[i], calls[i - 1]) << i;
        }
    }
    // The last report must match where the slider came to rest, or the listener would be left with
    // a stale value.
    EXPECT_FLOAT_EQ (calls.back(), (float)s.getValue());
    EXPECT_NEAR (calls.back(), 3.0f, 0.03f);
}

TEST (SkyTauSlider, DoubleClickReturnsToTheConstructorsValue)
{
    PhosphorTheme theme;
    SkyTauSlider tau (theme, 1.0f);
    tau.setSize (60, 120);
    std::vector<float> calls;
    tau.onTauChanged = [&calls] (float v) { calls.push_back (v); };

    // Moves away from 1.0 first, since a reset from 1.0 would change nothing and prove nothing.
    tau.setValue (2.0f);
    tau.slider.mouseDoubleClick (widgettest::mouseEvent (tau.slider, {14.0f, 50.0f}, widgettest::leftButton, 2));
    EXPECT_FLOAT_EQ ((float)tau.slider.getValue(), 1.0f);
    // One entry shows two things: the reset reports itself once, and the setValue before it stayed
    // silent.
    EXPECT_EQ (calls, std::vector<float> ({1.0f}));

    // An Alt-click is no reset.
    tau.setValue (2.0f);
    // JUCE's Slider by default takes a click with Alt held as a reset to its double-click value,
    // so that shortcut has to be switched off for this to pass.
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    // A third of the way down the slider, so even a jump to the pointer ends somewhere other than
    // 1.0.
    tau.slider.mouseDown (widgettest::mouseEvent (tau.slider, {14.0f, 34.0f}, alt));
    tau.slider.mouseUp (widgettest::mouseEvent (tau.slider, {14.0f, 34.0f}, juce::ModifierKeys::altModifier));
    EXPECT_NE ((float)tau.slider.getValue(), 1.0f);
}

TEST (SkyTauSlider, Layout)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> slider;
    };
    // The margins are 14 left, 18 right, 2 top and 16 bottom: 60 x 120 leaves 28 x 102. Where they
    // don't fit, the size stops at 0 instead of going negative, and at width 10 x stops at 10.
    const Case cases[] = {{30, 120, {14, 2, 0, 102}},
                          {60, 120, {14, 2, 28, 102}},
                          {10, 10, {10, 2, 0, 0}},
                          {0, 0, {0, 2, 0, 0}},
                          {40, 300, {14, 2, 8, 282}}};
    PhosphorTheme theme;
    for (const auto& c : cases)
    {
        SkyTauSlider tau (theme, 1.0f);
        // JUCE calls resized() only when the size changes. A new component is already 0 x 0, so
        // without this detour the 0 x 0 case would never run the layout.
        tau.setSize (c.w + 1, c.h + 1);
        tau.setSize (c.w, c.h);
        EXPECT_EQ (tau.slider.getBounds(), c.slider) << c.w << " x " << c.h;
    }
}

TEST (SkyTauSlider, WheelMovesItWhateverTheFlag)
{
    // Declared first so that it is destroyed last: the flag stays 0 for the slider's whole life.
    const WheelFlag off (0);
    PhosphorTheme theme;
    SkyTauSlider tau (theme, 1.0f);
    tau.setSize (60, 120);
    auto calls = 0;
    tau.onTauChanged = [&calls] (float) { ++calls; };

    // The braces zero the fields that aren't set below; without them they would hold garbage.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.25f;
    tau.slider.mouseWheelMove (widgettest::mouseEvent (tau.slider, {14.0f, 50.0f}, {}), wheel);
    EXPECT_GT (tau.slider.getValue(), 1.0);
    EXPECT_EQ (calls, 1);
}

TEST (SkyTauSlider, ThemeChangeReappliesTheSliderColours)
{
    PhosphorTheme theme;
    SkyTauSlider tau (theme, 1.0f);
    // Asks the theme for its colours at the time of the call, so the same lambda serves after each
    // change.
    auto expectColours = [&]
    {
        EXPECT_EQ (tau.slider.findColour (juce::Slider::thumbColourId), theme.colour (0.7f));
        EXPECT_EQ (tau.slider.findColour (juce::Slider::trackColourId), theme.colour (0.18f));
        EXPECT_EQ (tau.slider.findColour (juce::Slider::backgroundColourId), theme.colour (0.18f));
    };
    expectColours();

    const auto amberThumb = theme.colour (0.7f);
    theme.setType (PhosphorThemeType::green);
    // Guards the check below: if both types gave the same thumb colour, a slider that never
    // updated would still pass.
    ASSERT_NE (theme.colour (0.7f), amberThumb);
    expectColours();

    // The type stays the same here, so the slider has to follow intensity changes as well.
    theme.setIntensityOffset (0.5f);
    expectColours();
}

TEST (SkyTauSlider, HoverOnTheMarginsOnly)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display";

    PhosphorTheme theme;
    SkyTauSlider tau (theme, 1.0f);
    juce::StringArray texts;
    tau.onHoverHelp = [&texts] (const juce::String& t) { texts.add (t); };

    // Declared after tau and so destroyed before it. JUCE's parent detaches its children without
    // deleting them.
    juce::Component holder;
    holder.setSize (100, 140);
    holder.addAndMakeVisible (tau);
    // Tau sits at (10, 10), so subtract 10 from the points below: (15, 60) is (5, 50) in tau, left
    // of the slider's edge at 14.
    tau.setBounds (10, 10, 60, 120);
    DesktopRig rig (holder, {100, 100, 100, 140});

    // Starts beside tau and then clears the list, so texts sent while the window opened don't
    // count.
    rig.moveTo ({95, 5});
    texts.clear();
    rig.moveTo ({15, 60}); // the caption strip
    EXPECT_EQ (texts, juce::StringArray ({"Sky reference smoothing time (prototyping parameter)"}));
    rig.moveTo ({16, 70});
    EXPECT_EQ (texts.size(), 1);

    // Local (28, 50). Entering a child makes JUCE send the parent a mouse exit, which shows up as
    // the empty text.
    rig.moveTo ({38, 60}); // onto the slider
    EXPECT_EQ (texts, juce::StringArray ({"Sky reference smoothing time (prototyping parameter)", ""}));

    // Local (54, 2), right of the slider's edge at 42.
    rig.moveTo ({64, 12}); // the scale ends' margin
    EXPECT_EQ (texts[texts.size() - 1], "Sky reference smoothing time (prototyping parameter)");
    rig.moveTo ({95, 135});
    EXPECT_EQ (texts[texts.size() - 1], "");
}
