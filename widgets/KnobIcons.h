#pragma once

#include "editor/PhosphorTheme.h"

#include <juce_graphics/juce_graphics.h>

// The small icons before the COMPOSURE and GRIP names, in fixed colours per theme type.
void drawComposureIcon (juce::Graphics& g, juce::Rectangle<float> square, PhosphorTheme& theme);
void drawGripIcon (juce::Graphics& g, juce::Rectangle<float> square, PhosphorTheme& theme);

namespace knobicons
{
inline juce::Colour composureColour (PhosphorThemeType type)
{
    return juce::Colour (type == PhosphorThemeType::green ? 0xFF2A9A2Au : 0xFFA87618u);
}
inline juce::Colour gripColour (PhosphorThemeType type)
{
    return juce::Colour (type == PhosphorThemeType::green ? 0xFF8FE08Fu : 0xFFEFC88Du);
}
} // namespace knobicons
