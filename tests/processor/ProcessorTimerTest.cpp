/*
 * Checks what the processor's timer tick does: it passes gain reduction to the host and brings the
 * reported latency up to date. Ticks are called directly, so a test decides how many blocks run
 * before each one. A rig holds one or more linked instances and feeds them blocks at a chosen
 * level. The last test ticks on one thread while another keeps preparing the same processor, and
 * then compares the result with an instance prepared once.
 */
#include "processor/KeyLinkRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using keylinktest::LinkRig;
using juce::AudioProcessor;

namespace
{
constexpr int timerId = 9;

// Counts the value changes of one parameter. The starting -1 lies outside the normalised range, so
// it can't be mistaken for a value received.
struct ValueCalls : juce::AudioProcessorParameter::Listener
{
    int calls = 0;
    float last = -1.0f;
    void parameterValueChanged (int, float v) override
    {
        ++calls;
        last = v;
    }
    void parameterGestureChanged (int, bool) override {}
};

juce::RangedAudioParameter& grParameter (PluginProcessor& p)
{
    return testsupport::parameter (p, ids::gainReduction);
}
} // namespace

TEST (ProcessorTimer, GainReductionParameterCurve)
{
    struct Case
    {
        float grDb, expected;
    };
    // The value is (reduction / 35) to the power of 0.43, limited to 0..1. For 10 dB that is
    // 0.2857 to the power of 0.43, about 0.583; 40 dB stays at 1 and -3 dB at 0.
    const Case cases[] = { { 0.0f, 0.0f }, { 10.0f, std::pow (10.0f / 35.0f, 0.43f) }, { 35.0f, 1.0f }, { 40.0f, 1.0f }, { -3.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (PluginProcessor::gainReductionParameterValue (c.grDb), c.expected, 1.0e-6f) << c.grDb;
    // A fixed number next to the formula, so that the curve is not just compared with itself.
    EXPECT_NEAR (PluginProcessor::gainReductionParameterValue (10.0f), 0.583f, 0.001f);

    // The same curve as a 0..1 range with skew 0.43 maps it.
    const juce::NormalisableRange<float> range (0.0f, 1.0f, 0.00001f, 0.43f);
    for (float gr : { 1.0f, 7.0f, 20.0f })
        EXPECT_NEAR (PluginProcessor::gainReductionParameterValue (gr), range.convertTo0to1 (gr / 35.0f), 1.0e-5f) << gr;
}

TEST (ProcessorTimer, HostGainReductionIsCappedAndZeroWhileBypassedOutOrIdle)
{
    LinkRig rig;
    auto& m = rig.add (48000.0, 512, false);
    auto& p = *m.processor;
    auto& extension = p.getGainReductionExtension();

    m.level = 0.8;
    testsupport::setPlain (p, ids::gain, 3.0f);
    // Twenty blocks are about 213 ms, time for the limiter to build up reduction before the tick
    // reads it.
    rig.runInterleaved (20);
    p.timerCallback (timerId);
    EXPECT_GT (p.getHostGainReduction(), 0.0f);
    EXPECT_LT (p.getHostGainReduction(), 35.0f);
    // The extension reports the same amount as a negative number of decibels, so a capped 35
    // appears as -35.
    EXPECT_EQ (extension.getGainReductionValueInDb(), -(double) p.getHostGainReduction());

    m.level = 30.0; // far above the ceiling: the limiter takes more than 35 dB
    testsupport::setPlain (p, ids::gain, 12.0f);
    rig.runInterleaved (20);
    p.timerCallback (timerId);
    EXPECT_EQ (p.getHostGainReduction(), 35.0f);
    EXPECT_EQ (extension.getGainReductionValueInDb(), -35.0);

    struct Case
    {
        const juce::String* id;
        float value;
    };
    for (const auto& c : { Case { &ids::bypass, 1.0f }, Case { &ids::k47In, 0.0f } })
    {
        SCOPED_TRACE (*c.id);
        // Kept in plain units, because setPlain takes those when the switch is put back.
        const float before = testsupport::parameter (p, *c.id).convertFrom0to1 (testsupport::parameter (p, *c.id).getValue());
        testsupport::setPlain (p, *c.id, c.value);
        rig.runInterleaved (2);
        p.timerCallback (timerId);
        EXPECT_EQ (p.getHostGainReduction(), 0.0f);
        EXPECT_EQ (extension.getGainReductionValueInDb(), 0.0);
        testsupport::setPlain (p, *c.id, before);
        // With the switch back, the reduction must return. This shows that the zero came from the
        // switch and not from a signal that had faded.
        rig.runInterleaved (20);
        p.timerCallback (timerId);
        EXPECT_GT (p.getHostGainReduction(), 0.0f);
    }

    // No block for more than 250 ms past the last block's expected end: no audio runs.
    testsupport::testclock::advance (600.0);
    p.timerCallback (timerId);
    EXPECT_EQ (p.getHostGainReduction(), 0.0f);
}

TEST (ProcessorTimer, OnlyTheAaxModuleWritesTheParameterFromTheTimer)
{
    for (auto wrapper : { AudioProcessor::wrapperType_AAX, AudioProcessor::wrapperType_VST3 })
    {
        const bool aax = wrapper == AudioProcessor::wrapperType_AAX;
        SCOPED_TRACE (aax ? "AAX" : "VST3");
        LinkRig rig;
        auto& m = rig.add (48000.0, 512, false, 0, wrapper);
        auto& p = *m.processor;
        ValueCalls calls;

        // Idle: the first tick always writes, an unchanged value is not sent again.
        grParameter (p).addListener (&calls);
        p.timerCallback (timerId);
        p.timerCallback (timerId);
        EXPECT_EQ (calls.calls, aax ? 1 : 0);
        grParameter (p).removeListener (&calls);

        m.level = 30.0;
        testsupport::setPlain (p, ids::gain, 12.0f);
        rig.runInterleaved (20); // the VST3 module writes the parameter here, from the audio path

        // Listening starts again after the blocks, so that what the audio path wrote for VST3 is
        // not counted as the timer's work.
        grParameter (p).addListener (&calls);
        calls.calls = 0;
        p.timerCallback (timerId);
        EXPECT_EQ (calls.calls, aax ? 1 : 0);
        if (aax)
        {
            EXPECT_EQ (calls.last, 1.0f);
            EXPECT_EQ (grParameter (p).getValue(), 1.0f);
        }
        grParameter (p).removeListener (&calls);
    }
}

TEST (ProcessorTimer, LatencyIsRefreshedEveryTickInRealtimeAndOnRequestOffline)
{
    LinkRig rig;
    auto& a = rig.add (48000.0, 512, true);
    auto& b = rig.add (48000.0, 512, true);
    // 4611 is 3 + 512 + 8 * 512, the same sum as below with 8 blocks of look-ahead instead of 16.
    ASSERT_EQ (a.processor->getLatencySamples(), 4611);

    // A peer needs 16 blocks: the group converges on it without asking anyone's timer.
    b.processor->setLookaheadRequirement (16);
    b.processor->timerCallback (timerId);
    ASSERT_EQ (b.processor->getLatencySamples(), 3 + 512 + 16 * 512);

    a.processor->setNonRealtime (true);
    rig.runInterleaved (30);
    // Makes sure that the new requirement has arrived. An unchanged latency below then means that
    // the tick skipped the refresh, not that there was nothing new.
    ASSERT_EQ (a.processor->getLookaheadRequirement(), 16);
    a.processor->timerCallback (timerId);
    EXPECT_EQ (a.processor->getLatencySamples(), 4611) << "offline, no request: no refresh";

    a.processor->setNonRealtime (false);
    a.processor->timerCallback (timerId);
    EXPECT_EQ (a.processor->getLatencySamples(), 3 + 512 + 16 * 512);
}

TEST (ProcessorTimer, TicksWhileTheHostPreparesOnAnotherThread)
{
    // Hosts may prepare on their own thread while the timer runs on the message thread: the
    // delay cap and the sample rate the timer reads are written by that preparation.
    const auto configure = [] (PluginProcessor& p, double rate, int block)
    {
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    };

    // Declared outside the block so that the first rig is gone before the comparison instance is
    // built.
    int latency = 0;
    {
        LinkRig rig;
        auto& m = rig.add (48000.0, 512, true, 0, AudioProcessor::wrapperType_AAX);
        auto& p = *m.processor;
        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            // The rate alternates with every step and the block size changes in threes, which
            // gives all four combinations. The last step, 59, is odd and not a multiple of 3: 96
            // kHz with 256 samples.
            for (int i = 0; i < 60; ++i)
                configure (p, i % 2 == 0 ? 44100.0 : 96000.0, i % 3 == 0 ? 1024 : 256);
            done = true;
        });
        // Runs at least ten ticks even when the preparing thread finishes first.
        for (int ticks = 0; ! done.load() || ticks < 10; ++ticks)
        {
            p.timerCallback (timerId);
            if (ticks % 4 == 0)
                p.setLinkState (ticks % 8 != 0);
        }
        // Joined before the rig goes out of scope: the thread still uses the processor, and
        // destroying a joinable std::thread ends the program.
        host.join();
        // The loop may have left the link off, and the comparison instance has it on.
        p.setLinkState (true);
        p.timerCallback (timerId);
        latency = p.getLatencySamples();
    }

    // The last preparation was 96 kHz with 256 samples: the same as preparing once.
    LinkRig rig;
    auto& fresh = rig.add (96000.0, 256, true, 0, AudioProcessor::wrapperType_AAX);
    fresh.processor->timerCallback (timerId);
    EXPECT_EQ (latency, fresh.processor->getLatencySamples());
    // More than the 3 samples of an unlinked instance, so the equality above does not merely
    // compare two instances without look-ahead.
    EXPECT_GT (latency, 3);
}
