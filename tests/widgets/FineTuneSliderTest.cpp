/*
 * Checks a slider's slow drag and its wheel handling by feeding it hand-built mouse events inside
 * a small parent component. Each drag starts from 0.5 and returns the change of value, so the
 * tests tell a normal drag from a slow one by its size alone. A wheel step goes to the slider, and
 * the parent counts the steps that are passed up to it. The wheel option is a process-wide flag,
 * so a guard object has to set it before the step and put it back afterwards.
 */
#include "widgets/FineTuneSlider.h"
#include "processor/ProcessFlags.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using testsupport::mouseEventFor;

namespace
{
using Mods = juce::ModifierKeys;

// Holds the flag at a value for one scope: exchange returns the old value as it writes the new
// one, and the destructor stores the old one back, however the scope is left.
struct WheelFlag
{
    explicit WheelFlag (int value) : saved (processflags::wheel.exchange (value)) {}
    ~WheelFlag() { processflags::wheel.store (saved); }
    int saved;
};

struct Fixture
{
    Fixture()
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        parent.setSize (240, 40);
        parent.addAndMakeVisible (slider);
        slider.setBounds (20, 10, 200, 20);
    }

    /** Presses where the thumb is, drags 60 px right and releases; returns the change of value. */
    double dragBy60 (Mods mods)
    {
        slider.setValue (0.5, juce::dontSendNotification);
        // The press has to land on the thumb because start is read before it: elsewhere the thumb
        // could jump to the mouse, and that jump would count as movement.
        const float thumbX = static_cast<float> (slider.getPositionOfValue (0.5));
        const juce::Point<float> down{thumbX, 10.0f}, moved{thumbX + 60.0f, 10.0f};
        const auto start = slider.getValue();
        slider.mouseDown (mouseEventFor (slider, down, mods, juce::Time::getCurrentTime(), down));
        slider.mouseDrag (mouseEventFor (slider, moved, mods, juce::Time::getCurrentTime(), down, true));
        slider.mouseUp (mouseEventFor (slider, moved, mods.withoutMouseButtons(), juce::Time::getCurrentTime(), down, true));
        return slider.getValue() - start;
    }

    struct Parent : juce::Component
    {
        // A juce::Component hands a wheel event it does not use to its parent, so this count shows
        // what the slider let through. No base method is called, so the event ends here.
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelEvents; }
        int wheelEvents = 0;
    };

    /** Sends one wheel step up; each event gets its own time, as JUCE drops repeats. */
    void wheel (bool inertial)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = 0.25f;
        details.isInertial = inertial;
        // Static, so the time keeps rising across fixtures as well as across calls.
        static juce::int64 clock = 1000;
        slider.mouseWheelMove (mouseEventFor (slider, {100.0f, 10.0f}, {}, juce::Time (++clock)), details);
    }

    // Declared before the slider so that the slider is destroyed first, while its parent still
    // exists.
    Parent parent;
    FineTuneSlider slider;
};
} // namespace

TEST (FineTuneSlider, PressSetsTheSlowVelocityParameters)
{
    Fixture f;
    // These are the values a plain juce::Slider starts with.
    const auto untouched = [&]
    {
        EXPECT_DOUBLE_EQ (f.slider.getVelocitySensitivity(), 1.0);
        EXPECT_EQ (f.slider.getVelocityThreshold(), 1);
        EXPECT_DOUBLE_EQ (f.slider.getVelocityOffset(), 0.0);
    };

    untouched();
    f.dragBy60 (Mods (Mods::middleButtonModifier)); // neither left nor right: left alone
    untouched();

    for (auto button : {Mods::leftButtonModifier, Mods::rightButtonModifier})
    {
        f.dragBy60 (Mods (button));
        EXPECT_DOUBLE_EQ (f.slider.getVelocitySensitivity(), 0.01);
        EXPECT_EQ (f.slider.getVelocityThreshold(), 0);
        EXPECT_DOUBLE_EQ (f.slider.getVelocityOffset(), 0.1);
        EXPECT_TRUE (f.slider.getVelocityModeIsSwappable());
        EXPECT_FALSE (f.slider.getVelocityBasedMode()) << "a plain drag stays JUCE's normal drag";
    }
}

TEST (FineTuneSlider, CtrlWithLeftOrTheRightButtonDragsSlowly)
{
    Fixture f;
    struct Case
    {
        int mods;
        bool slow;
        const char* what;
    };
    // The cases share one slider and run in order: the last repeats the first after right-button
    // drags, to show that slow dragging does not stick.
    const std::vector<Case> cases{
        {Mods::leftButtonModifier, false, "plain left drag"},
        {Mods::leftButtonModifier | Mods::ctrlModifier, true, "Ctrl + left"},
        {Mods::leftButtonModifier | Mods::altModifier, false, "Alt + left: only Ctrl swaps"},
        {Mods::leftButtonModifier | Mods::shiftModifier, false, "Shift + left"},
        {Mods::rightButtonModifier, true, "right button"},
        {Mods::rightButtonModifier | Mods::altModifier, true, "right button with Alt"},
        {Mods::leftButtonModifier, false, "plain left after a right press"},
    };

    for (const auto& c : cases)
    {
        const double moved = f.dragBy60 (Mods (c.mods));
        if (c.slow)
        {
            EXPECT_GT (moved, 0.0) << c.what;
            // A normal drag of 60 px along at most 200 px moves the value by 0.3 or more; this
            // bound is a fifteenth of that.
            EXPECT_LT (moved, 0.02) << c.what;
        }
        else
        {
            EXPECT_GT (moved, 0.2) << c.what; // 60 px of a slider under 200 px long
        }
    }
}

TEST (FineTuneSlider, WheelObeysTheProcessOptionAndSwallowsWhatItIgnores)
{
    Fixture f;
    struct Case
    {
        int flag;
        bool inertial, enabled, wheelEnabled;
        bool moves, reachesParent;
        const char* what;
    };
    const std::vector<Case> cases{
        {1, false, true, true, true, false, "a plain step moves the value and stops here"},
        {1, true, true, true, false, false, "inertial: ignored and not passed on"},
        {0, false, true, true, false, false, "option off: ignored and not passed on"},
        {0, true, true, true, false, false, "both"},
        {1, false, true, false, false, true, "a slider that takes no wheel passes it on"},
        {1, false, false, true, false, true, "a disabled slider passes it on"},
    };

    for (const auto& c : cases)
    {
        // Needs a name: an unnamed temporary would restore the flag before the wheel step is sent.
        const WheelFlag flag (c.flag);
        f.slider.setEnabled (c.enabled);
        f.slider.setScrollWheelEnabled (c.wheelEnabled);
        f.slider.setValue (0.5, juce::dontSendNotification);
        f.parent.wheelEvents = 0;

        f.wheel (c.inertial);

        EXPECT_EQ (f.slider.getValue() != 0.5, c.moves) << c.what;
        EXPECT_EQ (f.parent.wheelEvents, c.reachesParent ? 1 : 0) << c.what;
    }
}
