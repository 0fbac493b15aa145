#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events without a display: the component under a point is found as JUCE's dispatch finds
// it, then sent a press and a release there.
namespace syntheticmouse
{
inline juce::MouseEvent
eventAt (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             local.toFloat(),
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &target,
                             &target,
                             now,
                             local.toFloat(),
                             now,
                             1,
                             false);
}

/** Clicks the component of root that lies at the point (root's coordinates); returns it. */
inline juce::Component* clickAt (juce::Component& root, juce::Point<int> point)
{
    auto* target = root.getComponentAt (point);
    if (target == nullptr)
        return nullptr;

    const juce::WeakReference<juce::Component> watch (target);
    const auto local = target->getLocalPoint (&root, point);
    target->mouseDown (eventAt (*target, local));
    if (watch != nullptr)
        target->mouseUp (eventAt (*target, local, {}));
    return target;
}
} // namespace syntheticmouse
