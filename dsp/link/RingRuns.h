#pragma once

namespace k4748dsp
{

// A chunk through a one-channel ring of floats whose next write is at writePosition.
namespace ringruns
{
/** Delays x[0..n) in place by delay samples, as a ring stepped sample by sample would:
    each step reads its slot (writePosition + j - delay) before writing x[j] at writePosition + j. */
void delayInPlace (float* x, int n, float* ring, int length, int writePosition, int delay) noexcept;

/** Writes x[0..n) from writePosition on, as delayInPlace does, without reading. */
void write (const float* x, int n, float* ring, int length, int writePosition) noexcept;
} // namespace ringruns

} // namespace k4748dsp
