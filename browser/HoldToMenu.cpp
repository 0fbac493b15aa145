/*
 * Turns a left press held in place into a right-button event for onHold. mouseDown keeps a copy of
 * the press and starts the timer; movement or release drops both, otherwise timerCallback fires
 * the hook and records the press time for firedFor.
 */
#include "browser/HoldToMenu.h"

HoldToMenu::~HoldToMenu()
{
    onHold = nullptr;
    stopTimer();
}

void HoldToMenu::cancel()
{
    stopTimer();
    pendingPress.reset();
}

void HoldToMenu::mouseDown (const juce::MouseEvent& e)
{
    cancel();
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    // Walks up the parents, so a press on a part inside a scroll bar counts too.
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::ScrollBar*> (c) != nullptr)
            return;

    pendingPress.emplace (e);
    startTimer (holdMs);
}

void HoldToMenu::mouseDrag (const juce::MouseEvent& e)
{
    // The distance is rounded first: 6.4 still holds, 6.6 cancels.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > movementLimit)
        cancel();
}

void HoldToMenu::mouseUp (const juce::MouseEvent&)
{
    cancel();
}

void HoldToMenu::timerCallback()
{
    stopTimer();
    if (! pendingPress.has_value())
        return;

    const auto& press = *pendingPress;
    const juce::MouseEvent held (press.source,
                                 press.position,
                                 press.mods.withFlags (juce::ModifierKeys::rightButtonModifier),
                                 press.pressure,
                                 press.orientation,
                                 press.rotation,
                                 press.tiltX,
                                 press.tiltY,
                                 press.eventComponent,
                                 press.originalComponent,
                                 press.eventTime,
                                 press.mouseDownPosition,
                                 press.mouseDownTime,
                                 press.getNumberOfClicks(),
                                 false);
    // press refers into pendingPress, so the reset must wait until held is built.
    pendingPress.reset();
    fired = true;
    firedDownTime = held.mouseDownTime;

    // State is settled and the hook copied before the call, so the hook may replace onHold.
    if (auto hook = onHold)
        hook (held);
}
