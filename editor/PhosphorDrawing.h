#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Slider and dial drawing shared by the editor's look-and-feels.
namespace phosphordrawing
{
/** A centre-zero horizontal slider: track, value span from the centre, centre tick and thumb. */
void drawCentreZeroSlider (juce::Graphics& g, const PhosphorTheme& theme, int x, int y, int width, int height, float sliderPos);

/** A ring with a track arc, a value arc, a pointer and a centre dot. */
void drawDial (juce::Graphics& g,
               const PhosphorTheme& theme,
               int x,
               int y,
               int width,
               int height,
               float proportion,
               float startAngle,
               float endAngle);

/** Ring radius and centre-dot radius of a dial drawn in a box of that size. */
struct DialRadii
{
    float ring, dot;
};
DialRadii dialRadii (int width, int height) noexcept;
} // namespace phosphordrawing
