#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// Press and hold the left button on a list for a second: the list's context menu opens, as a
// right click would. A drag past 6 pixels, a release, a right press or a scroll bar cancels it.
class HoldToMenu : public juce::MouseListener, private juce::Timer
{
public:
    static constexpr int holdMs = 1000;
    static constexpr int movementLimit = 6;

    HoldToMenu() = default;
    ~HoldToMenu() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Whether the release of the press that went down at downTime belongs to a fired hold. */
    bool firedFor (juce::Time downTime) const noexcept { return fired && downTime == firedDownTime; }

    /** What the timer does after holdMs; public so tests need not wait a second. */
    void timerCallback() override;
    bool isTiming() const noexcept { return pendingPress.has_value(); }

    std::function<void (const juce::MouseEvent&)> onHold;

private:
    void cancel();

    std::optional<juce::MouseEvent> pendingPress;
    bool fired = false;
    juce::Time firedDownTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoldToMenu)
};
