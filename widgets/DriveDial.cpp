/*
 * Draws a dial that edits one parameter and meters two levels fed from outside. Mouse input goes
 * to the parameter through the attachment, whose callback only repaints; painting and help texts
 * read the drive back from the parameter, so there is no second copy to keep in step. The meter
 * setters store a level and ask for a repaint. Drawing and hit tests share a fixed frame centred
 * on (236, 250): paint shifts it into the component and toFrame does the reverse, so both must use
 * the same offsets. Angles are in degrees, clockwise from the top.
 */
#include "DriveDial.h"

#include "QuorWidgetSupport.h"
#include "WidgetConventions.h"
#include "editor/HelpTexts.h"

#include <cmath>

namespace
{
const juce::Point<float> centre (DriveDial::centreX, DriveDial::centreY);

// Where the lit level arc differs between two lit fractions: from the start of the segment that
// holds the lower end (earlier segments are whole in both) to the higher end, the stroke's width
// included, a pixel more for the antialiased edges.
juce::Rectangle<float> levelArcChange (float from, float to)
{
    // Lit 0 to 1 spans 285 degrees from -150. Going from 0.51 to 0.6, the low end lies in segment
    // 20, which starts at -7.5, so the scan runs from -8, half a degree early, to 21.
    const auto low = 285.0f * juce::jmin (from, to), high = 285.0f * juce::jmax (from, to) - 150.0f;
    const auto first = juce::jmax (-150.0f, 7.125f * std::floor (low / 7.125f) - 150.5f);
    auto left = centre.x, right = centre.x, top = centre.y, bottom = centre.y;
    auto any = false;
    // Samples each degree, and the exact high end last, so the box follows the bulge of the arc
    // and not just its corners.
    for (auto angle = first;; angle = juce::jmin (high, angle + 1.0f))
    {
        // The inner and outer edges of the 15-wide stroke at radius 122.
        for (const auto radius : {114.5f, 129.5f})
        {
            const auto p = quorwidgets::pointAt (centre, angle, radius);
            left = any ? juce::jmin (left, p.x) : p.x;
            right = any ? juce::jmax (right, p.x) : p.x;
            top = any ? juce::jmin (top, p.y) : p.y;
            bottom = any ? juce::jmax (bottom, p.y) : p.y;
            any = true;
        }
        if (angle >= high)
            break;
    }
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).expanded (1.0f);
}

bool changedBy (float stored, float incoming, float threshold) noexcept
{
    // A NaN on either side counts as a change.
    return ! (std::abs (incoming - stored) < threshold);
}
} // namespace

DriveDial::DriveDial (PhosphorTheme& t, juce::RangedAudioParameter& driveParameter) : theme (t), parameter (driveParameter)
{
    theme.addListener (this);
    attachment = std::make_unique<juce::ParameterAttachment> (
        parameter, [this] (float) { repaint(); }, nullptr);
    attachment->sendInitialUpdate();
}

DriveDial::~DriveDial()
{
    theme.removeListener (this);
    // A dial destroyed in mid-drag still closes its gesture, so the host is not left with an open
    // one.
    if (dragging)
        attachment->endGesture();
    // The glow layers are declared after the attachment and would be destroyed before it.
    // Resetting it here ends its callbacks while the dial is still whole.
    attachment.reset();
}

void DriveDial::setPeakLevel (float dbfs)
{
    // The comparison is with the last stored level, not the last one offered, so a slow drift adds
    // up until it passes the threshold.
    if (! changedBy (peakLevel, dbfs, 0.02f))
        return;
    peakLevel = dbfs;
    repaintFromFeed();
}

void DriveDial::setClipDepth (float db)
{
    if (! changedBy (clipDepth, db, 0.01f))
        return;
    clipDepth = db;
    repaintFromFeed();
}

float DriveDial::snapped (float normalised) const
{
    return quorwidgets::snappedFromNormalised (parameter, normalised);
}

float DriveDial::driveDb() const
{
    return quorwidgets::snappedValue (parameter);
}

// Picks the text by distance from the centre: the level arc, the clip ring or the inner disc. The
// gaps between these bands give an empty text.
juce::String DriveDial::helpTextAt (juce::Point<float> p) const
{
    const auto dx = p.x - centreX, dy = p.y - centreY;
    const auto d = std::hypot (dx, dy);

    if (d > 107.0f && d < 145.0f)
    {
        // The arguments are swapped and y is flipped to put 0 at the top. The 0 dBFS mark sits at
        // 135, and 8 degrees either way count as the mark.
        const auto angle = juce::radiansToDegrees (std::atan2 (dx, centreY - p.y));
        return std::abs (angle - 135.0f) <= 8.0f ? helptexts::driveZeroLine : helptexts::driveSignalArc;
    }
    if (d > 76.0f && d < 92.0f)
        return clipDepth > 0.001f ? helptexts::driveClipRingDepth : helptexts::driveClipRingDark;
    if (d <= 70.0f)
        return driveDb() > 0.005f ? helptexts::drivePush : helptexts::driveNoDrive;
    return {};
}

void DriveDial::mouseMove (const juce::MouseEvent& e)
{
    if (onHoverHelp)
        widgetrules::callHook (onHoverHelp, helpTextAt (toFrame (e.position)));
}

void DriveDial::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
}

void DriveDial::mouseDown (const juce::MouseEvent& e)
{
    attachment->beginGesture();
    dragging = true;
    dragStartNormalised = parameter.getValue();
    dragStartDb = driveDb();
    dragStartY = e.getPosition().y;

    // Decided once at the press: letting go of Shift later does not end a linked drag.
    linked = e.mods.isShiftDown() && e.mods.isLeftButtonDown();
    if (linked)
        widgetrules::callHook (onLinkedDragStart);
}

void DriveDial::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // A full sweep takes 200 pixels, or 2000 in fine mode. The factor applies to the whole
    // distance since the press: 100 pixels up add 0.5 of the range, or 0.05 with Ctrl or the right
    // button.
    const auto fine = (e.mods.isCtrlDown() || e.mods.isRightButtonDown()) ? 0.1f : 1.0f;
    const auto start = std::isnan (dragStartNormalised) ? parameter.getDefaultValue() : dragStartNormalised;
    const auto n = juce::jlimit (0.0f, 1.0f, (float) (dragStartY - e.getPosition().y) * 0.005f * fine + start);
    attachment->setValueAsPartOfGesture (snapped (n));

    // Read back after the set, so the owner hears the change that clamping and snapping left, not
    // the one the mouse asked for.
    if (linked)
        widgetrules::callHook (onLinkedDrag, driveDb() - dragStartDb);
}

void DriveDial::mouseUp (const juce::MouseEvent&)
{
    // Closes in the reverse order of mouseDown: the linked drag ends while the parameter's gesture
    // is still open.
    if (linked)
    {
        linked = false;
        widgetrules::callHook (onLinkedDragEnd);
    }
    if (dragging)
        attachment->endGesture();
    dragging = false;
}

void DriveDial::mouseDoubleClick (const juce::MouseEvent&)
{
    // Zero in the parameter's own units, not the normalised zero.
    attachment->setValueAsCompleteGesture (0.0f);
}

void DriveDial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto delta = quorwidgets::wheelDelta (e, wheel);
    // No movement, so the host gets no empty gesture.
    if (delta == 0.0f)
        return;

    const auto normalised = std::isnan (parameter.getValue()) ? parameter.getDefaultValue() : parameter.getValue();
    const auto current = snapped (normalised);
    auto target = snapped (normalised + delta * 0.04f);

    const auto& range = parameter.getNormalisableRange();
    // A small turn can snap back to the current step; it then moves one whole step, so the wheel
    // never seems stuck. On a linear range of 0 to 20 in steps of 1, a delta of 0.5 asks for 0.4,
    // snaps back, and goes up by 1 instead. The final snap also keeps the result within the range.
    if (juce::approximatelyEqual (target, current) && range.interval > 0.0f)
        target = range.snapToLegalValue (current + (delta > 0.0f ? range.interval : -range.interval));

    attachment->setValueAsCompleteGesture (target);
}

juce::Colour DriveDial::levelRampColour (float position) noexcept
{
    struct Stop
    {
        float at;
        juce::uint32 argb;
    };
    static constexpr Stop stops[] = {{0.0f, 0xFF806600},
                                     {0.33f, 0xFF806600},
                                     {0.67f, 0xFFFFD700},
                                     {0.85f, 0xFFFFE14D},
                                     {0.93f, 0xFFFFE99B},
                                     {1.0f, 0xFFFFE99B}};
    // Written as a negation so that NaN takes the first colour too, along with zero and negative
    // positions.
    if (! (position > 0.0f))
        return juce::Colour (stops[0].argb);

    // Finds the first stop at or above the position and blends from the one before: 0.5 lies
    // halfway between 0.33 and 0.67. The stops must strictly increase, or the division would be by
    // zero.
    for (size_t i = 1; i < std::size (stops); ++i)
        if (position <= stops[i].at)
        {
            const auto& a = stops[i - 1];
            const auto& b = stops[i];
            return juce::Colour (a.argb).interpolatedWith (juce::Colour (b.argb), (position - a.at) / (b.at - a.at));
        }
    return juce::Colour (0xFFFFE99Bu);
}

juce::String DriveDial::valueText() const
{
    const auto drive = driveDb();
    return (drive >= 0.0f ? "+" : "") + quorwidgets::fixed (drive, 1);
}

std::array<const GlowLayer*, 5> DriveDial::glowLayers() const noexcept
{
    return {&levelGlow, &clipGlow, &valueGlow, &markGlow, &markTextGlow};
}

void DriveDial::paint (juce::Graphics& g)
{
    // Moves the frame so that its point (16 + xOffset, 80) lands on the component's origin.
    g.addTransform (juce::AffineTransform::translation (-(16.0f + xOffset), -80.0f));
    paintLevel (g);
    paintScale (g);
    paintCentre (g);
}

void DriveDial::paintLevel (juce::Graphics& g)
{
    const juce::PathStrokeType flat (15.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    g.setColour (juce::Colour (0x2E806600u));
    g.strokePath (quorwidgets::arc (centre, 122.0f, -150.0f, 150.0f), flat);

    // Maps -30 to 0 dBFS onto 0 to 1, so -15 gives 0.5. The negated test below stops both levels
    // under the scale and NaN.
    const auto x = (peakLevel + 30.0f) / 30.0f;
    if (! (x >= 0.0f))
        return;
    // Levels above 0 dBFS stop at 135 degrees; the track's last 15 degrees stay dark.
    const auto lit = juce::jmin (x, 1.0f);
    if (lit <= 0.001f)
        return;

    // Only the part of the arc between the rendered and the new end is rendered again.
    const auto changed = levelGlowLit > 0.0f ? levelArcChange (levelGlowLit, lit) : juce::Rectangle<float>();
    const auto rendered = drawChangingGlow (
        g,
        levelGlow,
        std::lround (lit * 1000.0f),
        {99.0f, 113.0f, 274.0f, 274.0f},
        3,
        [lit, flat] (juce::Graphics& dg)
        {
            // A render of a part clips to it: segments wholly outside it are not stroked.
            const auto clip = dg.getClipBounds().toFloat();
            const auto end = 285.0f * lit - 150.0f;
            for (int i = 0; i < 40; ++i)
            {
                // Forty segments of 7.125 degrees make up the 285. At lit 0.5 the end is -7.5,
                // which is where segment 20 would start, so segments 0 to 19 are drawn.
                const auto start = 7.125f * (float) i - 150.0f;
                if (! (end > start))
                    break;
                const auto segment = quorwidgets::arc (centre, 122.0f, start, juce::jmin (end, start + 7.125f));
                // The margin of 9 covers the half stroke of 7.5, which the bounds of the bare arc
                // leave out.
                if (! clip.intersects (segment.getBounds().expanded (9.0f)))
                    continue;
                dg.setColour (levelRampColour (((float) i + 0.5f) / 40.0f));
                dg.strokePath (segment, flat);
            }
        },
        changed);
    // Moves on only when the layer was really rendered, so the next changed area starts from what
    // the layer shows, not from the last level asked for.
    if (rendered)
        levelGlowLit = lit;
}

void DriveDial::paintScale (juce::Graphics& g)
{
    // The 0 dBFS mark crosses the level arc at 135 degrees, the angle where lit reaches 1.
    juce::Path mark;
    mark.startNewSubPath (quorwidgets::pointAt (centre, 135.0f, 104.0f));
    mark.lineTo (quorwidgets::pointAt (centre, 135.0f, 141.0f));
    drawGlowOutline (g, markGlow, 1, mark, theme.colour (0.95f), 3.0f, 2);

    g.setColour (theme.colour (0.4f));
    for (const auto angle : {-135.0f, -90.0f, -45.0f, 0.0f, 45.0f, 90.0f, 135.0f})
    {
        // The ends and the middle of the scale get slightly longer ticks.
        const auto inner = (angle == -135.0f || angle == 0.0f || angle == 135.0f) ? 95.0f : 97.0f;
        g.drawLine ({quorwidgets::pointAt (centre, angle, inner), quorwidgets::pointAt (centre, angle, 105.0f)}, 1.4f);
    }
    g.setColour (theme.colour (0.18f));
    for (const auto angle : {-112.5f, -67.5f, -22.5f, 22.5f, 67.5f, 112.5f})
        g.drawLine ({quorwidgets::pointAt (centre, angle, 100.0f), quorwidgets::pointAt (centre, angle, 105.0f)}, 0.8f);

    g.setColour (juce::Colour (0x4C665000u));
    g.strokePath (quorwidgets::arc (centre, 84.0f, -135.0f, 135.0f),
                  juce::PathStrokeType (8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (clipDepth > 0.001f)
    {
        // The ring is full at 6 dB: a depth of 3 gives 0.5 and lights it from -135 up to the top.
        const auto c = juce::jlimit (0.0f, 1.0f, clipDepth / 6.0f);
        drawGlowOutline (g,
                         clipGlow,
                         std::lround (c * 1000.0f),
                         quorwidgets::arc (centre, 84.0f, -135.0f, 270.0f * c - 135.0f),
                         theme.colour (0.95f),
                         8.0f,
                         1);
    }
}

void DriveDial::paintCentre (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF0A0800u));
    // Radius 70 around the centre, the same disc that helpTextAt tests for.
    g.fillEllipse (166.0f, 180.0f, 140.0f, 140.0f);
    g.setColour (theme.colour (0.3f));
    g.drawEllipse (166.0f, 180.0f, 140.0f, 140.0f, 1.2f);
    g.setColour (theme.colour (0.55f).withAlpha ((juce::uint8) 0x4C));
    g.drawEllipse (166.0f, 180.0f, 140.0f, 140.0f, 0.5f);
    g.setColour (theme.colour (0.18f));
    g.drawEllipse (178.0f, 192.0f, 116.0f, 116.0f, 0.5f);

    g.setColour (theme.colour (0.4f));
    g.setFont (theme.font (11.0f));
    drawSpacedText (g, "DRIVE", centreX, 226.0f, 4.0f, 4);
    g.setFont (theme.font (9.0f));
    drawSpacedText (g, "dB", centreX, 282.0f, 2.0f, 4);

    g.setFont (valueFont (theme));
    drawGlowText (g, valueGlow, valueText(), centreX, 263.0f, 0.0f, theme.colour (0.7f), 4);

    g.setFont (theme.font (9.0f));
    drawGlowText (g, markTextGlow, "0 dBFS", 348.0f, 361.0f, 1.0f, theme.colour (0.7f), 0);
}
