#include "dsp/meters/ChannelRoleMap.h"
#include "dsp/meters/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 4800; // 100 ms
constexpr int longestCall = 8192;

struct Finished
{
    std::int64_t index;
    double meanPower;
    bool operator== (const Finished&) const = default;
};

// Feeds the signal to a fresh meter in calls of the given lengths (cycled), from timeline
// sample start on, and collects every timeline block as it is finished.
std::vector<Finished> finishedBlocks (const juce::AudioBuffer<double>& signal, std::int64_t start, const std::vector<int>& calls)
{
    k4748dsp::LoudnessMeter meter;
    meter.prepare (rate, 8.0 * rate, k4748dsp::MeterChannels::plain (2), longestCall);
    std::vector<Finished> blocks;
    int done = 0;
    for (size_t k = 0; done < signal.getNumSamples(); ++k)
    {
        const int n = std::min (calls[k % calls.size()], signal.getNumSamples() - done);
        const double* const channels[] = {signal.getReadPointer (0, done), signal.getReadPointer (1, done)};
        const juce::AudioBuffer<double> view (const_cast<double* const*> (channels), 2, n);
        meter.measureOutput (view, n, start + done);
        for (int b = 0; b < meter.getFinishedBlockCount(); ++b)
            blocks.push_back ({meter.getFinishedBlock (b).index, meter.getFinishedBlock (b).meanPower});
        done += n;
    }
    return blocks;
}
} // namespace

// One sample per call is the plain form: every sample is its own run. Calls of any length,
// ending on, before or after block boundaries, must finish the same blocks with the same bits.
TEST (LoudnessTimeline, BlocksOfAnyCallPatternEqualThoseFedSampleBySample)
{
    std::mt19937 random (11);
    std::normal_distribution<double> noise (0.0, 0.2);
    juce::AudioBuffer<double> signal (2, 4 * blockLength + 1234);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (c, i, noise (random));

    const std::vector<std::vector<int>> patterns = {
        {512}, {1, 7, 333, 4799, 4801, 2400}, {blockLength}, {longestCall}, {blockLength - 1, 2}};

    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{17}, std::int64_t{3 * blockLength + 2400}})
    {
        const auto reference = finishedBlocks (signal, start, {1});
        ASSERT_GE (reference.size(), 4u);
        for (const auto& calls : patterns)
            EXPECT_EQ (finishedBlocks (signal, start, calls), reference) << "start " << start << ", first call " << calls[0];
    }
}
