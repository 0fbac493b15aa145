/*
 * Shows one help text at a time and fades between texts with a small state machine. setText()
 * records the wanted text and, when another is on show, starts a timer whose ticks lower the level
 * to zero, swap the text and raise the level again; paint() turns that level into an alpha. The
 * font is fitted to the strip's width and the theme's typeface, so a new width or theme refits it.
 */
#include "editor/TooltipStrip.h"

#include "editor/HelpTextLayout.h"
#include "editor/HelpTexts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int fadeTimer = 0;
constexpr int fadeIntervalMs = 10;
constexpr float fadeOutStep = 0.1f;         // 10 ticks
constexpr float fadeInStep = 1.0f / 18.0f;  // 18 ticks
constexpr float fadeEndTolerance = 1.0e-4f; // float steps miss 0 and 1 by a rounding error
constexpr int standardHeight = 22;
} // namespace

TooltipStrip::TooltipStrip (PhosphorTheme& themeToUse) : theme (&themeToUse), allTexts (collectHelpTexts())
{
    theme->addListener (this);
    // Clicks and moves over the line belong to the editor.
    setInterceptsMouseClicks (false, false);
}

TooltipStrip::~TooltipStrip()
{
    stopTimer (fadeTimer);
    theme->removeListener (this);
}

void TooltipStrip::setText (const juce::String& newText)
{
    if (newText == pendingText)
        return;

    pendingText = newText;

    // Already fading out: the timer picks up pendingText when the level reaches zero, so of
    // several quick changes only the last text appears.
    if (fadingOut)
    {
        // Back to the text still showing: it fades in again and the other one never appears.
        if (newText == text)
            fadingOut = false;
        return;
    }

    if (text.isNotEmpty())
    {
        fadingOut = true;
        startTimer (fadeTimer, fadeIntervalMs);
        return;
    }

    // Reached with nothing on show. The timer may still be fading in an empty text, so it is
    // stopped and the new text stands at full level.
    text = newText;
    level = 1.0f;
    stopTimer (fadeTimer);
    repaint();
}

void TooltipStrip::clearNow()
{
    text.clear();
    pendingText.clear();
    level = 1.0f;
    fadingOut = false;
    stopTimer (fadeTimer);
    repaint();
}

void TooltipStrip::timerCallback (int)
{
    if (fadingOut)
    {
        level -= fadeOutStep;
        if (level <= fadeEndTolerance)
        {
            // Swapped only at level zero, where the change can't be seen. The timer runs on, and
            // the next tick starts the fade-in.
            level = 0.0f;
            text = pendingText;
            fadingOut = false;
        }
    }
    else
    {
        level += fadeInStep;
        if (level >= 1.0f - fadeEndTolerance)
        {
            level = 1.0f;
            stopTimer (fadeTimer);
        }
    }
    repaint();
}

juce::Rectangle<float> TooltipStrip::textArea (int w, int h) const noexcept
{
    return {8.0f, 1.0f, (float)std::max (w - 8, 0), (float)std::max (h - 1, 0)};
}

juce::Font TooltipStrip::getFont() const
{
    return juce::Font (theme->typeface()).withHeight (fontHeight);
}

bool TooltipStrip::fits (const juce::String& candidate) const
{
    const auto area = textArea (getWidth(), getHeight());
    const auto layout =
        layoutHelpText (candidate, getFont(), area.getWidth(), juce::Colours::white, juce::Justification::topLeft);
    return layout.getHeight() <= area.getHeight() + 0.01f && layout.getWidth() <= area.getWidth() + 0.01f;
}

void TooltipStrip::fitFont()
{
    // Remembered so that resized() refits only on a width change. The fit uses baseHeight, not the
    // current height, so a taller strip doesn't get a larger font. At width zero the last font
    // height stays.
    fittedWidth = getWidth();
    if (fittedWidth > 0)
        fontHeight = fitHelpFontHeight (textArea (fittedWidth, baseHeight), allTexts, juce::Font (theme->typeface()));
}

int TooltipStrip::requiredHeight()
{
    if (baseHeight != standardHeight)
    {
        baseHeight = standardHeight;
        fitFont();
    }

    const float width = (float)std::max (getWidth() - 8, 0);
    const auto font = getFont();
    float tallest = (float)(standardHeight - 1);
    for (const auto& t : allTexts)
        tallest =
            std::max (tallest, layoutHelpText (t, font, width, juce::Colours::white, juce::Justification::topLeft).getHeight());

    // The rule takes the top row, so 21 of the 22 pixels hold text. A tallest layout of 24.3 gives
    // 22 + ceil (3.3) = 26.
    return standardHeight + std::max (0, (int)std::ceil (tallest - (float)(standardHeight - 1)));
}

void TooltipStrip::resized()
{
    if (getWidth() != fittedWidth)
        fitFont();
}

void TooltipStrip::themeChanged()
{
    const float before = fontHeight;
    fitFont();
    const bool changed = ! (before == fontHeight); // a NaN height counts as changed
    if (changed && onFitChanged)
        onFitChanged();
    repaint();
}

juce::uint8 TooltipStrip::fadedAlpha (float fadeLevel, juce::uint8 alpha) noexcept
{
    // Level 0.5 with alpha 255 gives 2.0 * 0.25 * 255 = 127.5, which rounds to 128.
    const double l = fadeLevel;
    // The default rounding mode rounds halves to even.
    const double a = std::nearbyint ((3.0 - 2.0 * l) * l * l * (double)alpha);
    return (juce::uint8)std::clamp (a, 0.0, 255.0);
}

void TooltipStrip::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // Taller than one line: the strip lies over other content.
    if (h > baseHeight)
    {
        g.setColour (theme->backgroundColour());
        g.fillRect (getLocalBounds());
    }

    if (w > 0)
    {
        g.setColour (theme->colour (0.18f));
        g.fillRect (0, 0, w, 1);
    }

    const auto base = theme->colour (0.30f);
    const auto colour = base.withAlpha (fadedAlpha (level, base.getAlpha()));
    drawHelpText (g, text, getFont(), textArea (w, h), colour, juce::Justification::topLeft);
}
