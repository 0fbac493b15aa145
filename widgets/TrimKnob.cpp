/*
 * Turns mouse input into parameter changes and paints the result. Drags, wheel moves and double
 * clicks write through the attachment, whose callback repaints and then calls onValueChanged, so
 * changes from the host and from the mouse take the same path. Painting reads the value back from
 * the parameter; a drag keeps just its starting value and position. The dragging flag pairs each
 * gesture's begin with its end, across mouse presses and destruction.
 */
#include "TrimKnob.h"

#include "GlowDot.h"
#include "QuorWidgetSupport.h"
#include "WidgetConventions.h"
#include "editor/HelpTexts.h"

#include <cmath>

TrimKnob::TrimKnob (PhosphorTheme& t, juce::RangedAudioParameter& trimParameter) : parameter (trimParameter), theme (t)
{
    theme.addListener (this);
    attachment = std::make_unique<juce::ParameterAttachment> (
        parameter,
        [this] (float value)
        {
            repaint();
            widgetrules::callHook (onValueChanged, value);
        },
        nullptr);
    attachment->sendInitialUpdate();
}

TrimKnob::~TrimKnob()
{
    theme.removeListener (this);
    // A knob destroyed in mid-drag must close its gesture while the attachment still exists.
    if (dragging)
        attachment->endGesture();
    attachment.reset();
}

float TrimKnob::valueFromProportion() const
{
    return quorwidgets::snappedValue (parameter);
}

void TrimKnob::mouseEnter (const juce::MouseEvent&)
{
    widgetrules::hoverEnter (onHoverHelp, helptexts::trimKnob);
}

void TrimKnob::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
}

void TrimKnob::mouseDown (const juce::MouseEvent& e)
{
    // An owner's drag may have opened the gesture already; a second begin would leave the pair
    // unbalanced.
    if (! dragging)
        attachment->beginGesture();
    dragging = true;
    dragStartValue = valueFromProportion();
    dragStart = e.getPosition();
}

void TrimKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto fine = (e.mods.isCtrlDown() || e.mods.isRightButtonDown()) ? 0.1f : 1.0f;
    const auto p = e.getPosition();
    // Right and up count as positive and lower the attenuation. Moving 10 pixels right and 10 up
    // gives 20, which takes off 6 dB, or 0.6 dB in fine mode. The move is measured from the press,
    // so rounding doesn't build up between events.
    const auto moved = (float)((p.x - dragStart.x) + (dragStart.y - p.y));
    attachment->setValueAsPartOfGesture (juce::jlimit (0.0f, 30.0f, dragStartValue - moved * 0.3f * fine));
}

void TrimKnob::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
        attachment->endGesture();
    dragging = false;
}

void TrimKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    attachment->setValueAsCompleteGesture (0.0f);
}

void TrimKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto delta = quorwidgets::wheelDelta (e, wheel);
    if (delta == 0.0f)
        return;

    const auto& range = parameter.getNormalisableRange();
    const auto current = valueFromProportion();
    auto target = range.snapToLegalValue (current - delta * 4.5f);
    // A small wheel move can snap back to where it began, so it becomes one interval in the same
    // direction. With an interval of 0.5, a delta of 0.05 asks for 0.225 dB, which snaps to
    // nothing, and 0.5 dB is used.
    if (juce::approximatelyEqual (target, current) && range.interval > 0.0f)
        target = range.snapToLegalValue (current - (delta > 0.0f ? range.interval : -range.interval));

    attachment->setValueAsCompleteGesture (target);
}

void TrimKnob::paint (juce::Graphics& g)
{
    const juce::Point<float> c ((float)getWidth() / 2.0f, (float)getHeight() / 2.0f);
    const auto v = valueFromProportion();
    const juce::PathStrokeType round (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (juce::Colour (0xFF403000u));
    g.drawEllipse (c.x - 25.0f, c.y - 25.0f, 50.0f, 50.0f, 0.8f);

    g.setColour (theme.colour (0.3f).withAlpha ((juce::uint8)0x8C));
    g.strokePath (quorwidgets::arc (c, 22.0f, -150.0f, 150.0f), round);

    const auto a = pointerAngle (v);
    // The angle falls 10 degrees per dB, so the fill starts at 0.05 dB.
    if (a <= 149.5f)
    {
        g.setColour (theme.colour (0.55f));
        g.strokePath (quorwidgets::arc (c, 22.0f, a, 150.0f), round);
    }

    juce::Path pointer;
    pointer.startNewSubPath (c);
    pointer.lineTo (quorwidgets::pointAt (c, a, 18.0f));
    const auto key = GlowKeyMix().add (c.x).add (c.y).add (a).value();
    drawGlowOutline (g, pointerGlow, key, pointer, theme.colour (0.55f), 2.2f, 1);

    drawGlowDot (g, centreGlow, c, 3.0f, theme.colour (0.55f), 1);
    if (v >= 29.95f)
        drawGlowDot (g, endGlow, quorwidgets::pointAt (c, -150.0f, 22.0f), 2.6f, theme.colour (0.95f), 1);
}
