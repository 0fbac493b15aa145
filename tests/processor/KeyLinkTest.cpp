/*
 * Checks how linked processors report latency, delay their audio, pool into a group with one gain
 * reduction, and share meter resets and loudness. Most tests add members to a LinkRig, run rounds
 * of blocks, and then read the per-block records it keeps: output, group gain, decided block and
 * pooled flag. The instances meet through the process-wide InstanceLinkBus, whose slots are
 * claimed by living processors, so instances left alive elsewhere in the process would count too.
 * Timer work is driven by hand through timerCallback (9), since changes such as a new latency may
 * wait for it.
 */
#include "processor/KeyLinkRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using keylinktest::LinkRig;
using juce::AudioProcessor;

namespace
{
// Counts only the notifications that flag a latency change; other processor changes and parameter
// moves are ignored.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (AudioProcessor*, int, float) override {}
    void audioProcessorChanged (AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

// Returns a stereo processor that is not yet prepared, so the caller decides what happens before
// prepareToPlay. The rate and block size are set separately because a direct prepareToPlay call
// does not store them in the JUCE base class.
std::unique_ptr<PluginProcessor> makeConfigured (double rate, int block, AudioProcessor::WrapperType wrapper)
{
    auto p = testsupport::makeProcessor (wrapper);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::stereo());
    buses.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (buses);
    p->setRateAndBufferSizeDetails (rate, block);
    return p;
}

// Takes a momentary count of the slots held in the whole process, including those of instances the
// calling test did not make.
int claimedSlots()
{
    auto bus = k4748dsp::InstanceLinkBus::getShared();
    int count = 0;
    for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots; ++i)
        count += bus->slot (i).claimed.load() != 0 ? 1 : 0;
    return count;
}
} // namespace

//==============================================================================
TEST (KeyLinkLatency, ReportedLatencyFollowsTheLinkAndReachesTheHost)
{
    struct Case
    {
        double rate;
        int block;
        AudioProcessor::WrapperType wrapper;
        int requirement; // 0: the default for the block size
        // The full reported latency: 3 samples without the link, plus one host block, plus the
        // lookahead in blocks of 512.
        int expected;
    };
    // The first case gives 3 + 512 + 4096 = 4611 samples. In the AAX cases the requested 32 blocks
    // are cut to what fits: at 48 kHz 7165 / 512 = 13.99, so 13. The 29 blocks at 96 kHz match a
    // limit twice as large: (16384 - 1024 - 3) / 512 = 29.99.
    const Case cases[] = {
        { 48000.0, 512, AudioProcessor::wrapperType_VST3, 0, 3 + 512 + 8 * 512 },
        { 48000.0, 4096, AudioProcessor::wrapperType_VST3, 0, 3 + 4096 + 16 * 512 },
        // The AAX host's limit: (8192 - 1024 - 3) / 512 = 13 blocks.
        { 48000.0, 1024, AudioProcessor::wrapperType_AAX, 32, 3 + 1024 + 13 * 512 },
        { 96000.0, 1024, AudioProcessor::wrapperType_AAX, 32, 3 + 1024 + 29 * 512 },
        // Beyond 32 blocks nothing grows: the delay stops at the cap of the rings.
        { 48000.0, 256, AudioProcessor::wrapperType_VST3, 64, 3 + 256 + 32 * 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        auto p = makeConfigured (c.rate, c.block, c.wrapper);
        LatencyListener listener;
        p->addListener (&listener);
        p->prepareToPlay (c.rate, c.block);
        // The link is still off, so only the fixed 3 samples are reported.
        EXPECT_EQ (p->getLatencySamples(), 3);

        p->setLinkState (true);
        if (c.requirement > 0)
            p->setLookaheadRequirement (c.requirement);
        // Runs after the requirement is set, so that the figure takes it into account.
        p->updateLatency();
        EXPECT_EQ (p->getLatencySamples(), c.expected);
        EXPECT_EQ (p->getRequestedLinkDelay(), c.expected - 3);

        // A preparation with the link on gives the same figure.
        p->prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p->getLatencySamples(), c.expected);

        // Sampled right before switching off, so that the notifications from switching on and from
        // preparing do not satisfy the check.
        const int before = listener.latencyChanges;
        p->setLinkState (false);
        EXPECT_EQ (p->getLatencySamples(), 3);
        EXPECT_GT (listener.latencyChanges, before);
        // The switch is also kept in the extra element as text, not just in the running state.
        EXPECT_EQ (p->readExtra (ids::extraElement, ids::linkStateKey).toString(), "0");
        // The processor holds a plain pointer to the listener, which is destroyed first because it
        // was declared later.
        p->removeListener (&listener);
    }
}

TEST (KeyLinkLatency, SwitchingOffTheMessageThreadWaitsForTheTimer)
{
    auto p = makeConfigured (48000.0, 512, AudioProcessor::wrapperType_VST3);
    p->prepareToPlay (48000.0, 512);

    // Joined at once, so the request is complete before the checks; what matters is that it did
    // not come from the message thread.
    std::thread other ([&p] { p->setLinkState (true); });
    other.join();
    EXPECT_TRUE (p->isLinkOn());
    EXPECT_EQ (p->getLatencySamples(), 3) << "only the message thread tells the host at once";

    p->setNonRealtime (true); // even offline, a request is honoured
    // The tick does what the other thread could not: it reports 3 + 512 + 8 * 512 = 4611 samples.
    p->timerCallback (9);
    EXPECT_EQ (p->getLatencySamples(), 4611);
}

//==============================================================================
TEST (KeyLinkDelay, LinkedAloneTheOutputIsTheUnlinkedOutputDelayedByTheLinkDelay)
{
    LinkRig rig;
    auto& plain = rig.add (48000.0, 512, false);
    auto& linked = rig.add (48000.0, 512, true);
    // The rig gives each member its own seed, so seed and level are matched here to feed both
    // instances the same signal.
    linked.seed = plain.seed;
    linked.level = plain.level = 0.9;
    testsupport::setPlain (*plain.processor, ids::gain, 6.0f);
    testsupport::setPlain (*linked.processor, ids::gain, 6.0f);

    rig.runInterleaved (180);

    const int L = linked.processor->getAppliedLinkDelay();
    // One host block plus eight lookahead blocks, 4608 samples or nine blocks. The ASSERT matters
    // because L is used as an index offset below.
    ASSERT_EQ (L, 512 + 8 * 512);
    EXPECT_EQ (linked.processor->getLatencySamples(), plain.processor->getLatencySamples() + L);
    // With no linked partner there is no pool, so the gain reduction must match that of the
    // unlinked instance.
    EXPECT_FALSE (linked.processor->isLinkPooled());

    // Silent while the delay fills: the settle window holds the delayed dry signal, which is empty.
    for (int i = 0; i < L; ++i)
        ASSERT_EQ (linked.output[(size_t) i], 0.0) << i;

    // After the 8x fade (64 base samples) and the filters' memory of it, sample for sample.
    double largest = 0.0, worst = 0.0;
    // 180 blocks give 92160 samples, and the bound on i + L ends the comparison at i = 87551, the
    // last sample whose delayed copy exists.
    for (size_t i = 512; i + (size_t) L < linked.output.size(); ++i)
    {
        worst = std::max (worst, std::abs (linked.output[i + (size_t) L] - plain.output[i]));
        largest = std::max (largest, std::abs (plain.output[i]));
    }
    // A tiny tolerance instead of equality, since the filters still remember the fade slightly.
    EXPECT_LT (worst, 1.0e-9);
    // Two silent outputs would also agree, so the compared signal has to be loud.
    EXPECT_GT (largest, 0.5);
    // The unlinked instance really limits, or the comparison shows little.
    EXPECT_GT (-plain.processor->getGainReductionNow(), 0.0f);
}

TEST (KeyLinkDelay, SwitchingOnWhilePlayingStartsWithSilenceThenFadesIn)
{
    LinkRig rig;
    auto& m = rig.add (48000.0, 512, false);
    m.level = 0.3;
    rig.runInterleaved (40);
    // Index of the first output sample after the switch: 40 * 512 = 20480.
    const size_t switchedAt = m.output.size();
    m.processor->setLinkState (true); // message thread: the delay applies at the next chunk
    rig.runInterleaved (40);

    const int L = m.processor->getAppliedLinkDelay();
    ASSERT_EQ (L, 4608);
    double before = 0.0;
    // The last block before the switch shows that audio was really playing, otherwise the silence
    // below would mean nothing.
    for (size_t i = switchedAt - 512; i < switchedAt; ++i)
        before = std::max (before, std::abs (m.output[i]));
    EXPECT_GT (before, 0.1);

    // Exactly silent while the first 8L oversampled samples leave the ring (the filters'
    // tail of the audio before the switch aside), then back to full level.
    double silence = 0.0, after = 0.0;
    for (size_t i = switchedAt + 64; i < switchedAt + (size_t) L; ++i)
        silence = std::max (silence, std::abs (m.output[i]));
    // Starts 200 samples after the delay has passed, to leave room for the fade. The 40 blocks
    // after the switch hold 20480 samples, so the end at 4608 + 2000 is well inside the output.
    for (size_t i = switchedAt + (size_t) L + 200; i < switchedAt + (size_t) L + 2000; ++i)
        after = std::max (after, std::abs (m.output[i]));
    EXPECT_LT (silence, 1.0e-6);
    EXPECT_GT (after, 0.1);

    m.processor->setLinkState (false);
    // The applied delay changes while blocks are processed, so a few must run before it is read.
    rig.runInterleaved (2);
    EXPECT_EQ (m.processor->getAppliedLinkDelay(), 0);
    EXPECT_EQ (m.processor->getLatencySamples(), 3);
}

//==============================================================================
namespace
{
// Compares the group gain of two members over the blocks for which both were pooled, starting at
// record index "from" to skip the settling time. A failed ASSERT here ends only this helper, not
// the calling test.
void expectSameGroupGain (const LinkRig::Member& a, const LinkRig::Member& b, size_t from)
{
    // Keyed by the decided block, so members that sit at other positions compare fairly.
    std::map<juce::int64, float> grA;
    for (size_t k = from; k < a.groupGr.size(); ++k)
        if (a.pooled[k])
            grA[a.decided[k]] = a.groupGr[k];
    int compared = 0;
    float largest = 0.0f;
    for (size_t k = from; k < b.groupGr.size(); ++k)
    {
        if (! b.pooled[k])
            continue;
        // A block that only one member decided while pooled has no counterpart and is skipped.
        const auto it = grA.find (b.decided[k]);
        if (it == grA.end())
            continue;
        // Exact equality is intended: pooled members must arrive at the same float, whatever order
        // or thread they ran in.
        ASSERT_EQ (it->second, b.groupGr[k]) << "block " << b.decided[k];
        largest = std::max (largest, b.groupGr[k]);
        ++compared;
    }
    // Since unmatched blocks are skipped, a comparison that found no pairs would pass without this
    // minimum.
    EXPECT_GT (compared, 50);
    EXPECT_GT (largest, 0.5f) << "the group must really reduce gain";
}
} // namespace

// The parameter chooses the schedule: false processes the members in turn, true gives each its own
// thread.
class KeyLinkGroup : public ::testing::TestWithParam<bool>
{
};

TEST_P (KeyLinkGroup, LinkedInstancesApplyOneGroupGainReduction)
{
    const bool threads = GetParam();
    LinkRig rig;
    auto& a = rig.add (48000.0, 512, true);
    auto& b = rig.add (48000.0, 512, true);
    auto& c = rig.add (48000.0, 512, true);
    // Unequal levels, and extra gain on one member only, would give different reductions if each
    // instance worked from its own signal.
    a.level = 0.9, b.level = 0.3, c.level = 0.6;
    testsupport::setPlain (*a.processor, ids::gain, 9.0f);

    // 400 blocks are 204800 samples, about 4.3 s, so pooling and its fade are long finished when
    // the final values are read.
    if (threads)
        rig.runOnThreads (400);
    else
        rig.runInterleaved (400);

    for (auto* m : { &a, &b, &c })
    {
        EXPECT_TRUE (m->processor->isLinkPooled());
        // Partners are the other members, so a group of three reports two.
        EXPECT_EQ (m->processor->getLinkedPartners(), 2);
        EXPECT_FALSE (m->processor->hasSampleRateMismatch());
    }
    expectSameGroupGain (a, b, 100);
    expectSameGroupGain (a, c, 100);

    // After the 200 ms fade the applied reduction is the group's in every member.
    EXPECT_FLOAT_EQ (a.processor->getAppliedStabiliserGr(), b.processor->getAppliedStabiliserGr());
    EXPECT_FLOAT_EQ (a.processor->getAppliedStabiliserGr(), c.processor->getAppliedStabiliserGr());
}

INSTANTIATE_TEST_SUITE_P (InterleavedAndOnThreads, KeyLinkGroup, ::testing::Values (false, true));

TEST (KeyLinkGroupMembership, AnotherSampleRateJoinsNothingAndRaisesTheMismatch)
{
    LinkRig rig;
    auto& a = rig.add (48000.0, 512, true);
    // The rig's clock follows the shorter block, 10.67 ms at 48 kHz against 11.61 ms at 44.1 kHz.
    // The two rates still must not pool, and both sides have to raise the mismatch.
    auto& b = rig.add (44100.0, 512, true);
    rig.runInterleaved (120);
    for (auto* m : { &a, &b })
    {
        EXPECT_FALSE (m->processor->isLinkPooled());
        EXPECT_TRUE (m->processor->hasSampleRateMismatch());
    }
}

TEST (KeyLinkGroupMembership, ATimelineJumpLeavesThePoolAndRejoinsByAdoptingTheLeader)
{
    LinkRig rig;
    auto& a = rig.add (48000.0, 512, true);
    auto& b = rig.add (48000.0, 512, true);
    auto& c = rig.add (48000.0, 512, true);
    a.level = 0.9, b.level = 0.9, c.level = 0.4;
    for (auto* m : { &a, &b, &c })
        testsupport::setPlain (*m->processor, ids::gain, 9.0f);

    constexpr int jumpAt = 200;
    rig.runInterleaved (400, [&] (int block)
    {
        // The hook runs before the round, so block 200 is the first that b processes at the
        // shifted position. From then on b stays 512 samples ahead, which is why gains are matched
        // by decided block and not by round.
        if (block == jumpAt)
            *b.head.position += 512; // b skips one block ahead of the others
    });

    // b dropped out at the jump and came back; the others pooled all along.
    bool bLeft = false;
    for (size_t k = jumpAt; k < jumpAt + 40; ++k)
        bLeft = bLeft || ! b.pooled[k];
    EXPECT_TRUE (bLeft);
    // The check starts at round 150 to leave time for the first pooling, and it spans the jump.
    for (size_t k = 150; k < a.pooled.size(); ++k)
        ASSERT_TRUE (a.pooled[k] && c.pooled[k]) << k;
    EXPECT_TRUE (b.pooled.back());

    // Adopted, not restarted: from its first pooled block b is near the leader, not at 0.
    size_t back = jumpAt + 1;
    while (back < b.pooled.size() && ! b.pooled[back])
        ++back;
    ASSERT_LT (back, b.pooled.size());
    std::map<juce::int64, float> grA;
    for (size_t k = 0; k < a.groupGr.size(); ++k)
        grA[a.decided[k]] = a.groupGr[k];
    // Checked first because operator[] on the map would insert a missing block with gain 0.
    ASSERT_TRUE (grA.count (b.decided[back]));
    const float leader = grA[b.decided[back]];
    // A clear reduction is needed for the next check to tell adopting from restarting: with a
    // leader at 4 the tolerance is 1, so a restart at 0 would fail.
    EXPECT_GT (leader, 1.0f);
    EXPECT_NEAR (b.groupGr[back], leader, 0.25f * leader);

    // Blocks the joiner missed settle out: the members agree again.
    size_t last = b.decided.size() - 1;
    // b runs one block ahead, so its newest decided block may be missing from a's records; step
    // back to the latest one both have. Stopping at back keeps the unsigned index from wrapping.
    while (last > back && ! grA.count (b.decided[last]))
        --last;
    // More than 100 records must lie between rejoining and this comparison, to give the difference
    // time to decay.
    ASSERT_GT (last, back + 100);
    EXPECT_NEAR (b.groupGr[last], grA[b.decided[last]], 1.0e-3f);
}

TEST (KeyLinkGroupMembership, SixtyFourSlotsPerProcessAndAFreedSlotIsTakenAgain)
{
    // Slots already held elsewhere in the process are left out, so the loop creates just enough
    // instances to fill the rest.
    const int alreadyClaimed = claimedSlots();
    std::vector<std::unique_ptr<PluginProcessor>> instances;
    for (int i = alreadyClaimed; i < k4748dsp::InstanceLinkBus::numSlots; ++i)
    {
        instances.push_back (testsupport::makeProcessor (AudioProcessor::wrapperType_VST3));
        ASSERT_GE (instances.back()->getLinkSlot(), 0);
    }
    auto extra = testsupport::makeProcessor (AudioProcessor::wrapperType_VST3);
    // With the slots used up, construction still succeeds and the instance reports -1.
    EXPECT_EQ (extra->getLinkSlot(), -1);
    extra->setRateAndBufferSizeDetails (48000.0, 512);
    extra->prepareToPlay (48000.0, 512);
    extra->setLinkState (true);
    EXPECT_EQ (extra->getLatencySamples(), 3) << "an instance without a slot never links";

    // The extra instance holds no slot, so after this one is destroyed its slot is the only free
    // one and the next instance must get it.
    const int freed = instances[5]->getLinkSlot();
    instances[5].reset();
    EXPECT_EQ (k4748dsp::InstanceLinkBus::getShared()->slot (freed).claimed.load(), 0);
    auto again = testsupport::makeProcessor (AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (again->getLinkSlot(), freed);
}

TEST (KeyLinkGroupMembership, PlayHeadsStartingBeforeZeroRunCleanAndPoolOncePastIt)
{
    LinkRig rig;
    // 96000 / 512 = 187.5, so the start falls inside a block: round 187 covers positions -256 to
    // 255. The run ends at 108800, long past zero.
    auto& a = rig.add (48000.0, 512, true, -96000);
    auto& b = rig.add (48000.0, 512, true, -96000);
    rig.runInterleaved (400);

    // Nothing was published for blocks before the timeline's start.
    auto bus = k4748dsp::InstanceLinkBus::getShared();
    for (auto* m : { &a, &b })
    {
        // Looks at the raw records in each member's slot: a key is either the empty marker or a
        // block number from 0 up.
        for (const auto& r : bus->slot (m->processor->getLinkSlot()).records)
        {
            const auto key = r.key.load();
            ASSERT_TRUE (key == k4748dsp::InstanceLinkBus::none || key >= 0) << key;
        }
        for (size_t k = 0; k < m->pooled.size(); ++k)
        {
            if (m->pooled[k])
            {
                // Pooling may only be reported for blocks on the timeline, never for those before
                // its start.
                ASSERT_GE (m->decided[k], 0);
            }
        }
        EXPECT_TRUE (m->pooled.back());
        for (double x : m->output)
            ASSERT_TRUE (std::isfinite (x));
    }
}

//==============================================================================
TEST (KeyLinkMeterReset, AStoppedTransportResetReachesEveryLinkedInstanceInOneTick)
{
    LinkRig rig;
    auto& a = rig.add (48000.0, 512, true);
    auto& b = rig.add (48000.0, 512, true);
    rig.runInterleaved (60);

    // The host stops: blocks of silence at a standing position, then none at all.
    for (auto* m : { &a, &b })
    {
        // A stopped transport with silent input; the position is put back by hand below.
        m->head.playing = false;
        m->level = 0.0;
    }
    rig.runInterleaved (1);
    // The rig moves the play head after each block even when it is not playing, so this restores
    // the standing position.
    for (auto* m : { &a, &b })
        *m->head.position -= 512;
    ASSERT_EQ (a.processor->getLinkedPartners(), 1);

    // Lets earlier resets and pending timer work pass before the counts are taken as a baseline.
    for (int tick = 0; tick < 4; ++tick)
        for (auto* m : { &a, &b })
            m->processor->timerCallback (9);

    const int beforeA = a.processor->getLinkMeterResetCount();
    const int beforeB = b.processor->getLinkMeterResetCount();
    a.processor->requestMeterReset();
    // The request is carried out in a's tick and must already be visible in b's next one, without
    // any audio block in between.
    a.processor->timerCallback (9);
    b.processor->timerCallback (9);
    EXPECT_EQ (a.processor->getLinkMeterResetCount(), beforeA + 1);
    EXPECT_EQ (b.processor->getLinkMeterResetCount(), beforeB + 1);
    // The reset must clear the group reading in the instance that did not ask for it.
    EXPECT_EQ (b.processor->getGroupIntegrated(), -140.0f);

    // A further tick without a request resets nothing more.
    a.processor->timerCallback (9);
    b.processor->timerCallback (9);
    EXPECT_EQ (b.processor->getLinkMeterResetCount(), beforeB + 1);
}

//==============================================================================
TEST (KeyLinkGroupLoudness, EqualProgrammesReadThreeDecibelsLouderAsAGroup)
{
    LinkRig rig;
    auto& a = rig.add (48000.0, 512, true);
    auto& b = rig.add (48000.0, 512, true);
    // Equal seed and level give both members the same programme and so the same loudness.
    b.seed = a.seed;
    a.level = b.level = 0.25;
    rig.runInterleaved (1000); // about 10.7 s

    for (auto* m : { &a, &b })
    {
        ASSERT_TRUE (m->processor->isLinkPooled());
        const float own = m->processor->getMeterBank().getIntegrated();
        ASSERT_GT (own, -40.0f);
        // Powers add, not samples: twice the power is 10 * log10 (2), about 3.01 dB above one
        // member, whereas summing two identical signals would give about 6 dB.
        EXPECT_NEAR (m->processor->getGroupIntegrated() - own, 10.0 * std::log10 (2.0), 0.05);
        EXPECT_GT (m->processor->getGroupMaximum(), -140.0f);
    }
    // Both compute the figure from the same group data, so they must agree exactly.
    EXPECT_EQ (a.processor->getGroupIntegrated(), b.processor->getGroupIntegrated());
}

TEST (KeyLinkGroupMembership, APeerAskingForMoreThanThirtyTwoBlocksGrowsTheGroupOnlyToThirtyTwo)
{
    LinkRig rig;
    auto& a = rig.add (48000.0, 512, true);
    auto& b = rig.add (48000.0, 512, true);
    rig.runInterleaved (40);

    // A peer from an older build might publish 64; the rings and the delay stop at 32.
    auto bus = k4748dsp::InstanceLinkBus::getShared();
    // Stored again before each round, so that a meets the value 64 even if b's own processing
    // writes the field.
    rig.runInterleaved (40, [&] (int) { bus->slot (b.processor->getLinkSlot()).lookaheadBlocks.store (64); });
    EXPECT_EQ (a.processor->getLookaheadRequirement(), 32);
    // The larger requirement was taken up while processing; this tick turns it into a reported
    // latency of 3 + 512 + 16384 = 16899 samples.
    a.processor->timerCallback (9);
    EXPECT_EQ (a.processor->getLatencySamples(), 3 + 512 + 32 * 512);
}

TEST (KeyLinkGroupMembership, PoolingAllocatesNothing)
{
    LinkRig rig;
    auto& a = rig.add (48000.0, 512, true);
    auto& b = rig.add (48000.0, 512, true);
    // Joining and settling happen before counting starts, so the check covers steady pooled
    // operation.
    rig.runInterleaved (200);
    ASSERT_TRUE (a.processor->isLinkPooled());

    // Made once outside the counted scope. The rig's own processBlock cannot be used here, as it
    // creates a buffer and appends to vectors on each call.
    juce::AudioBuffer<double> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < 50; ++k)
    {
        for (auto* m : { &a, &b })
        {
            for (int i = 0; i < 512; ++i)
            {
                const double x = LinkRig::programme (*m->head.position + i, 0.9, m->seed);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            // Begins after the input is filled, so that the count covers processBlock alone.
            testsupport::ScopedAllocationCounter counter;
            m->processor->processBlock (buffer, midi);
            ASSERT_EQ (counter.count(), 0u) << k;
            *m->head.position += 512;
        }
        // The loop replaces the rig's runner, so it has to move the clock by one block itself.
        rig.advanceClock();
    }
    // Confirms that both were still pooled at the end; otherwise the count might describe unlinked
    // processing.
    EXPECT_TRUE (a.processor->isLinkPooled() && b.processor->isLinkPooled());
}
