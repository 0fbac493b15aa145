#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events built by hand for calling a component's handlers directly.
namespace testsupport
{
/** An event on the desktop's main mouse source with target as both event and original component. */
inline juce::MouseEvent mouseEventFor (juce::Component& target,
                                       juce::Point<float> position,
                                       juce::ModifierKeys mods = {},
                                       juce::Time when = juce::Time::getCurrentTime(),
                                       juce::Point<float> downPosition = {},
                                       bool dragged = false,
                                       int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &target,
                             &target,
                             when,
                             downPosition,
                             when,
                             clicks,
                             dragged);
}
} // namespace testsupport
