// After each reset that restarts a gated measure, the readings equal those of a meter that
// never heard the audio from before the reset.
#include "MeterSignals.h"
#include "dsp/meters/LoudnessMeter.h"
#include "dsp/meters/ReadoutMeter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using metersignals::Programme;

constexpr double rate = 48000.0;
constexpr int blockLength = 4800; // 100 ms
constexpr int second = 48000;
constexpr double tolerance = 0.01;

// Where the reset lands in a 100 ms block: 0, 1, 50 and 99.9 ms.
constexpr int offsets[] = {0, 48, 2400, 4795};
constexpr int hostBlocks[] = {64, 512, 4096};

std::string label (int offset, int hostBlock)
{
    return std::to_string (offset) + " samples into a block, host blocks of " + std::to_string (hostBlock);
}

/** A stereo 1 kHz tone, continuous in phase, whose level in dBFS (= LUFS) is levelAt (sample). */
Programme tone (int length, const std::function<double (int)>& levelAt)
{
    std::vector<double> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        x[(size_t)i] = metersignals::dbToGain (levelAt (i)) * std::sin (2.0 * std::numbers::pi * 1000.0 * i / rate);
    return {x, x};
}

/** Samples [from, from + length) of both programmes, in host blocks, through the callback. */
void feed (Programme& in,
           Programme& out,
           int from,
           int length,
           int hostBlock,
           const std::function<void (const juce::AudioBuffer<double>&, const juce::AudioBuffer<double>&, int)>& process)
{
    for (int start = from; start < from + length; start += hostBlock)
    {
        const int n = std::min (hostBlock, from + length - start);
        double* inPointers[] = {in[0].data() + start, in[1].data() + start};
        double* outPointers[] = {out[0].data() + start, out[1].data() + start};
        const juce::AudioBuffer<double> inView (inPointers, 2, n);
        const juce::AudioBuffer<double> outView (outPointers, 2, n);
        process (inView, outView, n);
    }
}

struct Readings
{
    float outputIntegrated, inputIntegrated, matchGainDb, range;
};

Readings read (k4748dsp::LoudnessMeter& m)
{
    m.computeMatch();
    return {m.getIntegrated(), m.getInputIntegrated(), m.getMatchGainDb(), m.getLoudnessRange()};
}

/** Which measure the reset restarts: only that one is compared. */
enum class Restarted
{
    integrated,
    range
};

void expectSame (const Readings& after, const Readings& fresh, Restarted restarted, const char* when)
{
    SCOPED_TRACE (when);
    if (restarted == Restarted::integrated)
    {
        EXPECT_NEAR (after.outputIntegrated, fresh.outputIntegrated, tolerance);
        EXPECT_NEAR (after.inputIntegrated, fresh.inputIntegrated, tolerance);
        EXPECT_NEAR (after.matchGainDb, fresh.matchGainDb, tolerance);
    }
    else
    {
        EXPECT_NEAR (after.range, fresh.range, tolerance);
    }
}

void measure (k4748dsp::LoudnessMeter& m, const juce::AudioBuffer<double>& in, const juce::AudioBuffer<double>& out, int n)
{
    m.measureInput (in, n);
    m.measureOutput (out, n, -1);
}

/** The meter reset at resetAt and a fresh meter fed from freshFrom on, read at 1 s and 5 s after
    resetAt; the reset meter neither allocates nor locks for it. */
void compareAfterReset (Programme& in, Programme& out, int resetAt, int freshFrom, int hostBlock, Restarted restarted)
{
    k4748dsp::LoudnessMeter meter;
    meter.prepare (rate, 8.0 * rate, k4748dsp::MeterChannels::plain (2), hostBlock);
    k4748dsp::LoudnessMeter fresh;
    fresh.prepare (rate, 8.0 * rate, k4748dsp::MeterChannels::plain (2), hostBlock);
    const auto toMeter = [&meter] (const auto& i, const auto& o, int n) { measure (meter, i, o, n); };
    const auto toFresh = [&fresh] (const auto& i, const auto& o, int n) { measure (fresh, i, o, n); };

    feed (in, out, 0, resetAt, hostBlock, toMeter);
    size_t allocations = 0;
    {
        testsupport::ScopedAllocationCounter counter;
        if (restarted == Restarted::integrated)
            meter.requestResetIntegrated();
        else
            meter.requestResetLoudnessRange();
        feed (in, out, resetAt, second, hostBlock, toMeter);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    feed (in, out, freshFrom, resetAt + second - freshFrom, hostBlock, toFresh);
    expectSame (read (meter), read (fresh), restarted, "1 s after the reset");

    feed (in, out, resetAt + second, 4 * second, hostBlock, toMeter);
    feed (in, out, resetAt + second, 4 * second, hostBlock, toFresh);
    expectSame (read (meter), read (fresh), restarted, "5 s after the reset");
}
} // namespace

TEST (LoudnessReset, IntegratedAndMatchAfterAResetCoverOnlyTheAudioAfterIt)
{
    // At the reset the output falls from -10 to -40 dBFS; the engine adds 15 dB before it and 3 dB after.
    for (const int offset : offsets)
    {
        for (const int hostBlock : hostBlocks)
        {
            SCOPED_TRACE (label (offset, hostBlock));
            const int resetAt = 20 * blockLength + offset;
            const int length = resetAt + 5 * second;
            auto in = tone (length, [resetAt] (int i) { return i < resetAt ? -25.0 : -43.0; });
            auto out = tone (length, [resetAt] (int i) { return i < resetAt ? -10.0 : -40.0; });
            compareAfterReset (in, out, resetAt, resetAt, hostBlock, Restarted::integrated);
        }
    }
}

TEST (LoudnessReset, LoudnessRangeAfterItsResetCoversOnlyTheAudioAfterIt)
{
    // Before the reset the programme moves between -20 and -10 dBFS, so it has a range of its own.
    const auto before = [] (int i) { return (i / (2 * second)) % 2 == 0 ? -20.0 : -10.0; };
    for (const int offset : offsets)
    {
        for (const int hostBlock : hostBlocks)
        {
            SCOPED_TRACE (label (offset, hostBlock));
            const int resetAt = 60 * blockLength + offset;
            const int length = resetAt + 5 * second;
            {
                SCOPED_TRACE ("a steady level after the reset");
                auto out = tone (length, [&] (int i) { return i < resetAt ? before (i) : -40.0; });
                auto in = out;
                compareAfterReset (in, out, resetAt, resetAt, hostBlock, Restarted::range);
            }
            {
                // A level change after the reset gives the range something to read; the fresh meter
                // starts where the first whole block after the reset starts, so both take the same windows.
                SCOPED_TRACE ("a step from -40 to -25 dBFS 2 s after the reset");
                auto out =
                    tone (length, [&] (int i) { return i < resetAt ? before (i) : (i < resetAt + 2 * second ? -40.0 : -25.0); });
                auto in = out;
                const int firstWhole = (resetAt + blockLength - 1) / blockLength * blockLength;
                compareAfterReset (in, out, resetAt, firstWhole, hostBlock, Restarted::range);
            }
        }
    }
}

TEST (LoudnessReset, TheReadoutMetersIntegratedAfterItsReset)
{
    for (const int offset : offsets)
    {
        for (const int hostBlock : hostBlocks)
        {
            SCOPED_TRACE (label (offset, hostBlock));
            const int resetAt = 20 * blockLength + offset;
            const int length = resetAt + 5 * second;
            auto in = tone (length, [resetAt] (int i) { return i < resetAt ? -25.0 : -43.0; });
            auto out = tone (length, [resetAt] (int i) { return i < resetAt ? -10.0 : -40.0; });

            k4748dsp::ReadoutMeter meter;
            meter.prepare (rate, k4748dsp::MeterChannels::plain (2));
            k4748dsp::ReadoutMeter fresh;
            fresh.prepare (rate, k4748dsp::MeterChannels::plain (2));
            const auto measureOn = [] (k4748dsp::ReadoutMeter& m)
            {
                return [&m] (const juce::AudioBuffer<double>& i, const juce::AudioBuffer<double>& o, int n)
                {
                    m.measureInput (i, n);
                    m.measureOutput (o, n);
                };
            };
            feed (in, out, 0, resetAt, hostBlock, measureOn (meter));
            ASSERT_NEAR (meter.outputIntegrated(), -10.0f, 0.1f);
            meter.requestReset();
            for (const int seconds : {1, 4})
            {
                const int from = resetAt + (seconds == 1 ? 0 : second);
                feed (in, out, from, seconds * second, hostBlock, measureOn (meter));
                feed (in, out, from, seconds * second, hostBlock, measureOn (fresh));
                EXPECT_NEAR (meter.outputIntegrated(), fresh.outputIntegrated(), tolerance) << from;
                EXPECT_NEAR (meter.inputIntegrated(), fresh.inputIntegrated(), tolerance) << from;
                EXPECT_NEAR (meter.loudnessRange(), fresh.loudnessRange(), tolerance) << from;
            }
        }
    }
}
