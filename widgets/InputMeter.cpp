/*
 * Draws two vertical level bars with hold lines and hold texts, and turns a click on a bar into a
 * hold reset. The level setters only store values: each timer tick first lets onUpdate push new
 * ones, then compares them with the set seen at the last repaint and repaints on a difference or
 * around a flash. Clicks and the cursor shape both find their bar through barAt.
 */
#include "InputMeter.h"

#include "FallbackText.h"
#include "WidgetConventions.h"
#include "editor/HelpTexts.h"

#include <cmath>
#include <limits>

InputMeter::InputMeter (PhosphorTheme& t) : theme (t)
{
    // NaN equals nothing, so the first tick finds a difference and repaints.
    lastValues.fill (std::numeric_limits<float>::quiet_NaN());
    theme.addListener (this);
    setOpaque (true);
    startTimer (tickMs);
}

InputMeter::~InputMeter()
{
    stopTimer();
    theme.removeListener (this);
}

void InputMeter::setLevels (float left, float right) noexcept
{
    levelLeft = left;
    levelRight = right;
}

void InputMeter::setHolds (float left, float right) noexcept
{
    holdLeft = left;
    holdRight = right;
}

juce::String InputMeter::holdText (float hold)
{
    static const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    // From -139.95 down, one decimal would round to 140.0 or beyond; a hold of -200 shows the same
    // floor text.
    if (hold <= -139.95f)
        return minus + "140.0";
    if (hold < 0.0f)
        return minus + juce::String (-hold, 1);
    return juce::String (hold, 1);
}

float InputMeter::fillProportion (float level) noexcept
{
    if (! std::isfinite (level))
        return 0.0f;
    // -60 gives 0, -30 gives 0.5, and a level above 0 dB such as +6 is clamped to a full bar.
    return juce::jlimit (0.0f, 1.0f, (level + 60.0f) / 60.0f);
}

int InputMeter::barAt (float x) noexcept
{
    // The spans are half-open: x from 16 up to but not including 28 is the left bar, 55 up to 67
    // the right one.
    if (x >= (float)leftBarX && x < (float)(leftBarX + barWidth))
        return 0;
    if (x >= (float)rightBarX && x < (float)(rightBarX + barWidth))
        return 1;
    return -1;
}

void InputMeter::timerCallback()
{
    widgetrules::callHook (onUpdate, *this);

    const auto now = widgetrules::nowMillis();
    const auto flashing = now < flashUntilLeft || now < flashUntilRight;
    const std::array<float, 4> values{levelLeft, levelRight, holdLeft, holdRight};

    auto same = true;
    for (size_t i = 0; i < values.size(); ++i)
        same = same && values[i] == lastValues[i]; // a NaN never equals

    // wasFlashing buys one more repaint after the deadline; without it the text would keep its
    // flash colour while the levels stand still.
    if (same && ! flashing && ! wasFlashing)
        return;

    lastValues = values;
    repaint();
    wasFlashing = flashing;
}

void InputMeter::mouseDown (const juce::MouseEvent& e)
{
    const auto bar = barAt (e.position.x);
    if (bar < 0)
        return;

    (bar == 0 ? flashUntilLeft : flashUntilRight) = widgetrules::nowMillis() + flashMs;
    widgetrules::callHook (onPeakReset, bar == 1);
    repaint();
}

void InputMeter::mouseMove (const juce::MouseEvent& e)
{
    const auto bar = barAt (e.position.x);
    if (bar == hoverBar)
        return;
    hoverBar = bar;
    setMouseCursor (bar >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void InputMeter::mouseEnter (const juce::MouseEvent&)
{
    widgetrules::hoverEnter (onHoverHelp, helptexts::inputMeterPeak);
}

void InputMeter::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
    // Forgetting the bar lets the next mouseMove see a change and set the hand cursor again.
    if (hoverBar != -1)
    {
        hoverBar = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}

void InputMeter::paint (juce::Graphics& g)
{
    const auto height = getHeight();
    const auto barHeight = height - 30;
    const auto now = widgetrules::nowMillis();

    g.fillAll (theme.backgroundColour());

    {
        // "INPUT" upwards along the left edge: a bh x 14 box turned by -90 degrees.
        const juce::Graphics::ScopedSaveState state (g);
        // The rotation turns the box's x axis upwards, so it is then moved down to height - 14. At
        // a height of 230 the text runs from y 216 up to 16, level with the bar frames.
        g.addTransform (
            juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (0.0f, (float)(height - 14)));
        g.setColour (theme.colour (0.3f));
        g.setFont (theme.font (11.0f));
        g.drawText ("INPUT", juce::Rectangle<float> (0.0f, 0.0f, (float)barHeight, 14.0f), juce::Justification::centred, false);
    }

    paintBar (g, leftBarX, levelLeft, holdLeft, "L", flashUntilLeft, now);
    paintBar (g, rightBarX, levelRight, holdRight, "R", flashUntilRight, now);
}

void InputMeter::paintBar (
    juce::Graphics& g, int x, float level, float hold, const juce::String& label, double flashUntil, double now)
{
    const auto height = getHeight();
    const auto bh = (float)(height - 30);
    const auto fx = (float)x;

    g.setColour (theme.colour (0.18f));
    g.drawRect (juce::Rectangle<float> (fx, 16.0f, (float)barWidth, bh), 1.0f);

    const auto f = fillProportion (level);
    g.setColour (theme.colour (0.55f));
    // The fill grows from the bottom edge: with bh 200 and a level of -30, f is 0.5 and it covers
    // y 116 to 216.
    g.fillRect (juce::Rectangle<float> (fx + 1.0f, 16.0f + bh - f * bh, 10.0f, f * bh));

    // A hold at or below -60 gets no line; it would otherwise sit on the bottom edge as if it were
    // a reading.
    if (std::isfinite (hold) && hold > -60.0f)
    {
        const auto o = fillProportion (hold);
        g.setColour (theme.colour (0.85f));
        g.fillRect (juce::Rectangle<float> (fx + 1.0f, 16.0f + bh - o * bh - 1.0f, 10.0f, 2.0f));
    }

    // Theme levels are opaque already; a flash forces full opacity all the same.
    const auto holdColour = theme.colour (0.85f);
    g.setColour (now < flashUntil ? holdColour.withAlpha (1.0f) : holdColour);
    g.setFont (theme.font (10.0f));
    fallbacktext::drawText (
        g, holdText (hold), juce::Rectangle<int> (x + 6 - 28, 0, 56, 16).toFloat(), juce::Justification::centred);

    g.setColour (theme.colour (0.3f));
    g.drawText (label, juce::Rectangle<int> (x, height - 13, 12, 14), juce::Justification::centred, false);
}
