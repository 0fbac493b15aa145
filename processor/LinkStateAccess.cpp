#include "processor/PluginProcessor.h"

// The Key Link lag as the host state needs it. Until the link bus joins the
// processor there are no other linked instances to take a larger lag from.

namespace
{
constexpr int linkBlockSamples = 512;
constexpr int minLookaheadBlocks = 8;
constexpr int maxDefaultLookaheadBlocks = 32;
} // namespace

int PluginProcessor::computeGroupLookahead (int minimum) const
{
    return minimum;
}

int PluginProcessor::defaultLookaheadBlocks() const noexcept
{
    // Two host blocks of look-ahead, in whole link blocks.
    const int preparedBlock = juce::jmax (0, blockSizeShared.load (std::memory_order_relaxed));
    const int blocks = (2 * preparedBlock + linkBlockSamples - 1) / linkBlockSamples;
    return juce::jlimit (minLookaheadBlocks, maxDefaultLookaheadBlocks, blocks);
}
