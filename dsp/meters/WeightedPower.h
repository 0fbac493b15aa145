#pragma once

#include "dsp/meters/KWeightingFilter.h"

namespace k4748dsp
{

/** One channel of a weighted power sum: its K-weighting, its samples and its weight. */
struct WeightedChannel
{
    KWeightingFilter* filter;
    const double* samples;
    double weight;
};

/** sums[i] += weight x y^2 for every channel in the order given, y the channel's K-weighted
    meterable sample i. Up to four channels run in one loop, so that their recursions overlap;
    each sum still adds the channels one after the other in their order. */
void addWeightedPowers (const WeightedChannel* channels, int count, int n, double* sums) noexcept;

} // namespace k4748dsp
