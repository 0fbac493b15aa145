#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

// Offline renders cut a host block into 32-sample pieces while a parameter glides. The
// transport is tracked per host block, so the pieces never read as a timeline jump.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int steadyBlocks = 20;
constexpr int glideBlocks = 60;

enum class Transport
{
    none,    // no play head at all
    stopped, // a play head stopped at 0, as JUCE's wrapper gives when the host sends no position
    playing
};

const char* nameOf (Transport t)
{
    return t == Transport::none ? "no play head" : (t == Transport::stopped ? "stopped at 0" : "playing");
}

struct Render
{
    juce::AudioBuffer<double> out;
    int moveAt = 0; // first sample of the block that took the move
    int resets = 0;
    int latency = 0;
};

/** A steady tone, offline, engines on; Gain moves from `from` to `to` dB at the start of a block. */
Render renderGlide (Transport transport, float from, float to)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    FakePlayHead head;
    head.position = 0;
    head.playing = transport == Transport::playing;
    p->setPlayHead (transport == Transport::none ? nullptr : &head);
    p->setNonRealtime (true);
    setPlain (*p, ids::k47In, 1.0f);
    setPlain (*p, ids::k48In, 1.0f);
    setPlain (*p, ids::gain, from);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);

    Render r;
    const int total = (steadyBlocks + glideBlocks) * block;
    r.out.setSize (2, total);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            r.out.setSample (c, i, 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * i / rate + 0.3 + c));

    juce::MidiBuffer midi;
    for (int b = 0; b < steadyBlocks + glideBlocks; ++b)
    {
        if (b == steadyBlocks)
        {
            setPlain (*p, ids::gain, to);
            r.moveAt = b * block;
        }
        juce::AudioBuffer<double> view (r.out.getArrayOfWritePointers(), 2, b * block, block);
        p->processBlock (view, midi);
        if (transport == Transport::playing)
            *head.position += block;
    }

    r.resets = p->getTransportResetCount();
    r.latency = p->getLatencySamples();
    p->setPlayHead (nullptr);
    return r;
}

/** First sample from which the output's RMS over one period of the tone (32 samples) stays within 0.01 dB of its final value. */
int landingSample (const juce::AudioBuffer<double>& out, int from)
{
    constexpr int window = 32;
    const auto rms = [&] (int start)
    { return out.getRMSLevel (0, start, window); };
    const double final = rms (out.getNumSamples() - window);
    int landed = out.getNumSamples();
    for (int start = out.getNumSamples() - window; start >= from; start -= window)
    {
        if (std::abs (20.0 * std::log10 (rms (start) / final)) > 0.01)
            break;
        landed = start;
    }
    return landed;
}
} // namespace

TEST (OfflineTransport, AGainGlideWithoutAnAdvancingPositionNeverMutesAndLandsAsWhenPlaying)
{
    struct Move
    {
        const char* what;
        float from, to;
    };
    for (const auto& move : { Move { "1 dB", 0.0f, 1.0f }, Move { "24 dB", -12.0f, 12.0f } })
    {
        SCOPED_TRACE (move.what);
        const auto reference = renderGlide (Transport::playing, move.from, move.to);
        ASSERT_EQ (reference.resets, 1) << "only the start of the render resets";
        const int referenceLanding = landingSample (reference.out, reference.moveAt);
        ASSERT_GT (referenceLanding, reference.moveAt) << "the move is a glide, not a step";

        for (auto transport : { Transport::none, Transport::stopped })
        {
            SCOPED_TRACE (nameOf (transport));
            const auto r = renderGlide (transport, move.from, move.to);
            EXPECT_EQ (r.resets, 1);

            // After the start's own fade-in: not one sample at exactly zero.
            int zeros = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = r.latency + 1; i < r.out.getNumSamples(); ++i)
                    zeros += r.out.getSample (c, i) == 0.0 ? 1 : 0;
            EXPECT_EQ (zeros, 0);

            EXPECT_EQ (landingSample (r.out, r.moveAt), referenceLanding);
            double largest = 0.0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < r.out.getNumSamples(); ++i)
                    largest = std::max (largest, std::abs (r.out.getSample (c, i) - reference.out.getSample (c, i)));
            EXPECT_LT (largest, 1.0e-9) << "the same output as with a playing transport";
        }
    }
}

TEST (OfflineTransport, ARealJumpStillResetsOnceAlsoDuringAGlide)
{
    struct Case
    {
        const char* what;
        bool glide;
        int hostBlock; // longer than the prepared block: cut into chunks as well
    };
    const Case cases[] = {
        { "steady", false, block },
        { "during a glide", true, block },
        { "during a glide, long host blocks", true, 3 * block },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        FakePlayHead head;
        head.position = (juce::int64) (3 * rate);
        head.playing = true;
        p->setPlayHead (&head);
        p->setNonRealtime (true);
        setPlain (*p, ids::gain, -12.0f);
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);

        juce::AudioBuffer<double> buffer (2, c.hostBlock);
        juce::MidiBuffer midi;
        const auto tone = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.hostBlock; ++i)
                    buffer.setSample (ch, i, 0.25 * std::sin (0.13 * i + 0.3));
        };
        const auto run = [&]
        {
            tone();
            p->processBlock (buffer, midi);
            *head.position += c.hostBlock;
        };

        for (int b = 0; b < 10; ++b)
            run();
        if (c.glide)
            setPlain (*p, ids::gain, 12.0f);
        run();
        ASSERT_EQ (p->getTransportResetCount(), 1);

        *head.position -= (juce::int64) rate; // back by a second
        const auto jumpedTo = *head.position;
        run();
        EXPECT_EQ (p->getTransportResetCount(), 2);
        EXPECT_EQ (p->getLastResetPosition(), jumpedTo);
        // The whole output fades in again after the latency.
        for (int i = 0; i <= p->getLatencySamples(); ++i)
            EXPECT_EQ (buffer.getSample (0, i), 0.0) << i;
        EXPECT_NE (buffer.getSample (0, c.hostBlock - 1), 0.0);

        for (int b = 0; b < 10; ++b)
            run();
        EXPECT_EQ (p->getTransportResetCount(), 2) << "playback continues from the new position";
        p->setPlayHead (nullptr);
    }
}
