#pragma once

#include "dsp/clipper/Clipper.h"
#include "dsp/clipper/ClipperStages.h"
#include "dsp/util/SimdLevel.h"

#include <cstdint>

namespace k4748dsp
{

namespace clipperstages
{
// What every channel of a block shares.
struct GroupSettings
{
    DynamicCoefficients dynamics;
    DriveSource drive;
    ShapeConstants shape;
    Clipper::Biquad sharpFilter, vintageFilter;
};

struct GroupChannel
{
    Clipper::ChannelState* state;
    double* data;
    std::int64_t* clipped; // raised by the block's clipped samples
};

constexpr int maxGroupSize = 4;

// The clipper's loops come in the SSE2 and AVX2 levels of the shared run-time choice.
using Level = simd::Level;

/** The widest level this processor runs, AVX2 at most. */
Level fastestLevel() noexcept;

/** Channels per group: four with AVX2, else two. */
int groupSize (Level level) noexcept;

/** Clips count (1 .. groupSize (level)) channels over numSamples, their dynamic stages side by
    side in vector lanes; each channel comes out as it would alone, at either level. peak is
    raised to the largest magnitude before the curve. */
void processGroup (Level level,
                   int flavour,
                   const GroupSettings& settings,
                   const GroupChannel* channels,
                   int count,
                   int numSamples,
                   double& peak) noexcept;
} // namespace clipperstages

} // namespace k4748dsp
