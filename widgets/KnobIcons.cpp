/*
 * Draws two small filled icons on a grid of 16 by 11 units stretched over the given rectangle,
 * each in the colour its theme type selects.
 */
#include "KnobIcons.h"

void drawComposureIcon (juce::Graphics& g, juce::Rectangle<float> square, PhosphorTheme& theme)
{
    // A valley open at the top, in a 16 x 11 grid.
    const auto x = square.getX(), y = square.getY();
    // The two axes scale separately, so a square 32 px wide has u = 2 but v = 2.9.
    const auto u = square.getWidth() / 16.0f, v = square.getHeight() / 11.0f;

    juce::Path valley;
    valley.startNewSubPath (x, y);
    valley.lineTo (x, y + 4 * v);
    valley.quadraticTo (x + 2 * u, y + 4 * v, x + 3 * u, y + 6 * v);
    valley.quadraticTo (x + 5 * u, y + 10 * v, x + 8 * u, y + 10 * v);
    valley.quadraticTo (x + 11 * u, y + 10 * v, x + 13 * u, y + 6 * v);
    valley.quadraticTo (x + 14 * u, y + 4 * v, x + 16 * u, y + 4 * v);
    valley.lineTo (x + 16 * u, y);
    // Closing runs a straight line along the top, so the fill is a solid shape with its floor at
    // 10 v.
    valley.closeSubPath();

    g.setColour (knobicons::composureColour (theme.getType()));
    g.fillPath (valley);
}

void drawGripIcon (juce::Graphics& g, juce::Rectangle<float> square, PhosphorTheme& theme)
{
    // Three bars hanging from the top edge.
    const auto x = square.getX(), y = square.getY();
    const auto u = square.getWidth() / 16.0f, v = square.getHeight() / 11.0f;

    g.setColour (knobicons::gripColour (theme.getType()));
    g.fillRect (x + 2 * u, y, 2 * u, 8 * v);
    g.fillRect (x + 7 * u, y, 2 * u, 10 * v);
    g.fillRect (x + 12 * u, y, 2 * u, 6 * v);
}
