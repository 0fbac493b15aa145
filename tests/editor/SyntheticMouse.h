#pragma once

#include "support/MouseEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events without a display: the component under a point is found as JUCE's dispatch finds
// it, then sent a press and a release there.
namespace syntheticmouse
{
inline juce::MouseEvent
eventAt (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return testsupport::mouseEventFor (target, local.toFloat(), mods, juce::Time::getCurrentTime(), local.toFloat());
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
