#pragma once

namespace procconst
{
// The one processor timer's id and period.
inline constexpr int processorTimerId = 9;

// Gain reduction shown to the host and in the strip is capped here.
inline constexpr float gainReductionCapDb = 35.0f;

// The stabiliser aims this far below the ceiling, alone or pooled over Key Link.
inline constexpr float stabiliserHeadroomDb = 16.0f;
} // namespace procconst
