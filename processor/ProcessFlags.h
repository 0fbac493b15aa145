#pragma once

#include <atomic>

// The two switches every instance of the process shares, read once from the
// global settings at the first start and flipped from the help menu.
namespace processflags
{
inline std::atomic<int> helpLine { 0 }; // "tooltip_on": 1 shows help lines
inline std::atomic<int> wheel { 1 };    // "wheel_on": 1 lets the mouse wheel move controls
} // namespace processflags
