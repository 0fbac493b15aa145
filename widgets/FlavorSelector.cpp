/*
 * Shows three rings with names below them and lets a click pick one. The parameter holds the
 * selection: paint and mouseDown read it back through currentIndex, and a click writes it through
 * the attachment, which reports the change to valueChanged for the repaint and the hook. Geometry
 * is kept in frame coordinates; toFrame converts mouse positions and paint applies the opposite
 * shift.
 */
#include "FlavorSelector.h"

#include "GlowDot.h"
#include "QuorWidgetSupport.h"
#include "WidgetConventions.h"
#include "editor/HelpTexts.h"

#include <cmath>

namespace
{
// Rounds and then clamps, so 1.5 gives 2 and 2.7 also ends at 2; a NaN or infinity falls back to
// 0.
int flavourOf (float value) noexcept
{
    // std::lround takes halves away from zero.
    return std::isfinite (value) ? (int)juce::jlimit (0l, 2l, std::lround (value)) : 0;
}
} // namespace

FlavorSelector::FlavorSelector (PhosphorTheme& t, juce::RangedAudioParameter& flavorParameter)
    : theme (t), parameter (flavorParameter)
{
    theme.addListener (this);
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v) { valueChanged (v); }, nullptr);
    attachment->sendInitialUpdate();
}

FlavorSelector::~FlavorSelector()
{
    theme.removeListener (this);
    attachment.reset();
}

const char* FlavorSelector::labelFor (int index) noexcept
{
    static constexpr const char* labels[] = {"VINTAGE", "MODERN", "SHARP"};
    return juce::isPositiveAndBelow (index, 3) ? labels[index] : "";
}

juce::String FlavorSelector::helpTextFor (int index)
{
    switch (index)
    {
        case 0: return helptexts::flavorVintage;
        case 1: return helptexts::flavorModern;
        case 2: return helptexts::flavorSharp;
        default: return {};
    }
}

int FlavorSelector::segmentAt (juce::Point<int> p) noexcept
{
    if (p.y < 396 || p.y >= 435)
        return -1;
    for (int i = 0; i < 3; ++i)
    {
        const auto cx = centres[(size_t)i];
        // Each hit box is 90 wide and half-open, with gaps between them: x = 170 is still segment
        // 0, 171 to 190 hit nothing, and 191 starts segment 1.
        if ((float)p.x >= cx - 45.0f && (float)p.x < cx + 45.0f)
            return i;
    }
    return -1;
}

int FlavorSelector::currentIndex() const
{
    return flavourOf (quorwidgets::snappedValue (parameter));
}

void FlavorSelector::valueChanged (float value)
{
    repaint();
    widgetrules::callHook (onFlavorChanged, flavourOf (value));
}

void FlavorSelector::mouseMove (const juce::MouseEvent& e)
{
    if (onHoverHelp)
        widgetrules::callHook (onHoverHelp, helpTextFor (segmentAt (toFrame (e.getPosition()))));
}

void FlavorSelector::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
}

void FlavorSelector::mouseDown (const juce::MouseEvent& e)
{
    const auto chosen = segmentAt (toFrame (e.getPosition()));
    const auto current = currentIndex();
    // A click in a gap or on the selected flavour starts no gesture and calls no hook.
    if (chosen < 0 || chosen == current)
        return;

    widgetrules::callHook (onChange, current, chosen);
    attachment->setValueAsCompleteGesture ((float)chosen);
}

void FlavorSelector::paint (juce::Graphics& g)
{
    // The reverse of toFrame, so drawing can use the same frame numbers as segmentAt. With an
    // xOffset of 72 the first centre, 126, lands at local x 38.
    g.addTransform (juce::AffineTransform::translation (-(16.0f + xOffset), -380.0f));
    const auto selected = currentIndex();
    g.setFont (theme.font (13.0f));

    for (int i = 0; i < 3; ++i)
    {
        const auto cx = centres[(size_t)i];
        const juce::Rectangle<float> ring (cx - 6.0f, 402.0f, 12.0f, 12.0f);
        if (i == selected)
        {
            drawGlowDot (g, dotGlows[(size_t)i], {cx, 408.0f}, 6.0f, theme.colour (0.55f), 2);
            g.setColour (theme.colour (0.7f));
            g.drawEllipse (ring, 1.0f);
            drawGlowText (g, nameGlows[(size_t)i], labelFor (i), cx, 429.0f, 2.0f, theme.colour (0.7f), 4);
        }
        else
        {
            g.setColour (theme.colour (0.3f));
            g.drawEllipse (ring, 1.2f);
            drawSpacedText (g, labelFor (i), cx, 429.0f, 2.0f, 4);
        }
    }
}
