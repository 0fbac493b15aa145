#pragma once

// What the second engine's widget tests share: a real processor with its DRIVE, flavour and
// TRIM parameters, frame geometry and a pixel read at a frame angle and radius.
#include "WidgetTestSupport.h"
#include "processor/Identifiers.h"

#include <cmath>

namespace quortest
{
struct ProcessorRig
{
    ProcessorRig() : processor (testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3)) {}

    juce::RangedAudioParameter& drive() { return testsupport::parameter (*processor, ids::drive); }
    juce::RangedAudioParameter& flavor() { return testsupport::parameter (*processor, ids::flavor); }
    juce::RangedAudioParameter& trim() { return testsupport::parameter (*processor, ids::quorTrim); }

    void set (const juce::String& id, float plain) { testsupport::setPlain (*processor, id, plain); }
    float get (const juce::String& id) { return widgettest::plainValue (*processor, id); }

    std::unique_ptr<PluginProcessor> processor;
};

/** The point at an angle (degrees clockwise from 12 o'clock) and a distance from a centre. */
inline juce::Point<float> polar (juce::Point<float> centre, double degrees, double distance)
{
    const auto a = degrees * juce::MathConstants<double>::pi / 180.0;
    return {(float)(centre.x + std::sin (a) * distance), (float)(centre.y - std::cos (a) * distance)};
}

/** A press, a drag to an offset and a release, through the widget's own handlers. */
template <typename Widget>
void dragBy (Widget& widget, juce::Point<float> from, juce::Point<float> offset, juce::ModifierKeys mods)
{
    widget.mouseDown (widgettest::mouseEvent (widget, from, mods, 1, from));
    widget.mouseDrag (widgettest::mouseEvent (widget, from + offset, mods, 1, from, true));
    widget.mouseUp (widgettest::mouseEvent (widget, from + offset, mods.withoutMouseButtons(), 1, from, true));
}
} // namespace quortest
