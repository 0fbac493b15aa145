#pragma once

#include "editor/GlowLayer.h"

#include <cstdint>

/** The cache key of a glowing dot: FNV-1a over centre, radius, colour, strength and pixel scale. */
std::int64_t glowDotKey (juce::Point<float> centre, float radius, juce::Colour colour, int strength, float pixelScale) noexcept;

/** A filled circle on top of its cached glow; each caller owns one layer per dot. */
void drawGlowDot (
    juce::Graphics& g, GlowLayer& layer, juce::Point<float> centre, float radius, juce::Colour colour, int strength);
