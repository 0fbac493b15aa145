// The processor's "All" meter reset and the readout reset, wherever they land in a 100 ms block:
// the output's integrated loudness afterwards is that of a fresh meter fed only what came after.
#include "dsp/meters/LoudnessMeter.h"
#include "dsp/meters/ReadoutMeter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 4800;
constexpr int second = 48000;

/** A stereo 1 kHz tone at -10 dBFS that falls to -40 dBFS at sample stepAt. */
juce::AudioBuffer<double> stepDown (int length, int stepAt)
{
    juce::AudioBuffer<double> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double a = std::pow (10.0, (i < stepAt ? -10.0 : -40.0) / 20.0);
        const double x = a * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate);
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
    return b;
}

/** Samples [from, from + length) of buffer in host blocks, through the callback. */
template <typename Process>
void inBlocks (juce::AudioBuffer<double>& buffer, int from, int length, int hostBlock, Process&& process)
{
    for (int start = from; start < from + length; start += hostBlock)
    {
        juce::AudioBuffer<double> view (
            buffer.getArrayOfWritePointers(), 2, start, juce::jmin (hostBlock, from + length - start));
        process (view);
    }
}
} // namespace

TEST (MeterReset, AllAndTheReadoutResetLeaveOnlyTheAudioAfterThem)
{
    for (const int offset : {0, 48, 2400, 4795})
    {
        for (const int hostBlock : {64, 512, 4096})
        {
            SCOPED_TRACE (std::to_string (offset) + " samples into a block, host blocks of " + std::to_string (hostBlock));
            auto p = makePrepared (rate, hostBlock);
            setPlain (*p, ids::energy, 0.0f); // no drift
            const int resetAt = 20 * blockLength + offset;
            auto audio = stepDown (resetAt + 5 * second, resetAt);
            juce::MidiBuffer midi;
            const auto render = [&] (juce::AudioBuffer<double>& view) { p->processBlock (view, midi); };

            inBlocks (audio, 0, resetAt, hostBlock, render);
            ASSERT_GT (p->getMeterBank().getIntegrated(), -12.0f);
            p->requestMeterReset();
            p->requestReadoutReset();

            // The fresh meters hear the plug-in's output from the reset on.
            k4748dsp::LoudnessMeter freshBank;
            freshBank.prepare (rate, 8.0 * rate, k4748dsp::MeterChannels::plain (2), hostBlock);
            k4748dsp::ReadoutMeter freshReadout;
            freshReadout.prepare (rate, k4748dsp::MeterChannels::plain (2));
            const auto measureFresh = [&] (juce::AudioBuffer<double>& view)
            {
                freshBank.measureOutput (view, view.getNumSamples(), -1);
                freshReadout.measureOutput (view, view.getNumSamples());
            };

            int from = resetAt;
            for (const int seconds : {1, 4})
            {
                SCOPED_TRACE (std::to_string (from - resetAt + seconds * second) + " samples after the reset");
                inBlocks (audio, from, seconds * second, hostBlock, render);
                inBlocks (audio, from, seconds * second, hostBlock, measureFresh);
                from += seconds * second;
                ASSERT_LT (freshBank.getIntegrated(), -35.0f);
                EXPECT_NEAR (p->getMeterBank().getIntegrated(), freshBank.getIntegrated(), 0.01);
                EXPECT_NEAR (p->getReadoutMeter().outputIntegrated(), freshReadout.outputIntegrated(), 0.01);
            }
        }
    }
}
