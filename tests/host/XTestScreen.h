#pragma once

#include <cstdint>
#include <vector>

// The X screen as a user's hand and eye meet it, through XTest and XGetImage. No JUCE headers
// here or in the .cpp: Xlib's names clash with juce:: ones.
namespace xtestscreen
{
/** False when the display or the XTest extension is missing. */
bool available();

void moveTo (int x, int y);
void press();
void release();

/** ARGB pixels of a screen rectangle, row by row; empty when it cannot be read. */
std::vector<std::uint32_t> grab (int x, int y, int w, int h);
} // namespace xtestscreen
