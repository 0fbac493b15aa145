#pragma once

#include "support/ProcessorHarness.h"
#include "support/TestClock.h"

#include <barrier>
#include <functional>
#include <thread>
#include <vector>

namespace keylinktest
{
/** Several instances in one process whose play heads follow one timeline, as stems of one
    session in a host. Blocks are processed interleaved or each instance on its own thread.
    The rig keeps the clock: after every round of blocks it moves on by one block's duration. */
struct LinkRig
{
    struct Member
    {
        std::unique_ptr<PluginProcessor> processor;
        testsupport::FakePlayHead head;
        double rate = 48000.0;
        double level = 0.5;
        juce::int64 seed = 1;
        std::vector<double> output;   // channel 0 of everything processed
        std::vector<float> groupGr;   // group follower output per block
        std::vector<juce::int64> decided;
        std::vector<bool> pooled;
    };

    std::vector<std::unique_ptr<Member>> members;
    int blockSize = 512;

    LinkRig() { testsupport::testclock::install(); }

    /** One round's time: the shortest member block, so no member's block ever arrives late. */
    void advanceClock() const noexcept
    {
        double shortest = 0.0;
        for (const auto& m : members)
        {
            const double ms = (double) blockSize * 1000.0 / m->rate;
            shortest = shortest > 0.0 ? juce::jmin (shortest, ms) : ms;
        }
        testsupport::testclock::advance (shortest);
    }

    Member& add (double rate, int block, bool linked, juce::int64 start = 0,
                 juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
    {
        auto m = std::make_unique<Member>();
        m->processor = testsupport::makeProcessor (wrapper);
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::stereo());
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        m->processor->setBusesLayout (buses);
        m->processor->setRateAndBufferSizeDetails (rate, block);
        if (linked)
            m->processor->setLinkState (true);
        m->processor->prepareToPlay (rate, block);
        m->rate = rate;
        m->head.position = start;
        m->head.playing = true;
        m->processor->setPlayHead (&m->head);
        m->seed = (juce::int64) members.size() + 1;
        blockSize = block;
        members.push_back (std::move (m));
        return *members.back();
    }

    /** A programme with loud bursts, so that the stabiliser and the limiter both work. */
    static double programme (juce::int64 t, double level, juce::int64 seed)
    {
        juce::Random r (t * 7919 + seed * 104729);
        const double burst = ((t / 6000) % 3 == 0) ? 1.6 : 0.7;
        return level * burst * (std::sin (0.031 * (double) t) * 0.6 + (r.nextDouble() * 2.0 - 1.0) * 0.4);
    }

    void processBlock (Member& m)
    {
        const int n = blockSize;
        juce::AudioBuffer<double> buffer (2, n);
        const auto t0 = m.head.position.value_or (0);
        for (int i = 0; i < n; ++i)
        {
            const double x = programme (t0 + i, m.level, m.seed);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -0.8 * x);
        }
        juce::MidiBuffer midi;
        m.processor->processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            m.output.push_back (buffer.getSample (0, i));
        m.groupGr.push_back (m.processor->getGroupGainReduction());
        m.decided.push_back (m.processor->getLastGroupBlock());
        m.pooled.push_back (m.processor->isLinkPooled());
        if (m.head.position)
            *m.head.position += n;
    }

    /** Each block, every member in turn; between blocks the hook may move things. */
    void runInterleaved (int blocks, const std::function<void (int)>& betweenBlocks = {})
    {
        for (int b = 0; b < blocks; ++b)
        {
            if (betweenBlocks)
                betweenBlocks (b);
            for (auto& m : members)
                processBlock (*m);
            advanceClock();
        }
    }

    /** Every member on its own thread, meeting at a barrier after each block. */
    void runOnThreads (int blocks)
    {
        std::barrier sync ((std::ptrdiff_t) members.size(), [this]() noexcept { advanceClock(); });
        std::vector<std::thread> threads;
        for (auto& m : members)
            threads.emplace_back ([this, &sync, blocks, member = m.get()]
            {
                for (int b = 0; b < blocks; ++b)
                {
                    processBlock (*member);
                    sync.arrive_and_wait();
                }
            });
        for (auto& t : threads)
            t.join();
    }
};
} // namespace keylinktest
