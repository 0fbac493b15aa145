/*
 * Checks how a channel layout is split into full-range and LFE channels, and how its channels are
 * folded down to the six meter channels. Layouts are built as JUCE channel sets,
 * ChannelRoleMap::forBus gives the index lists, and foldToMeterChannels mixes with roles taken
 * from the same set. The expected sums are worked out here from each channel's type, independently
 * of the fold's own code. JUCE orders the channels of a set by type, so the indices follow that
 * order and not the order of adding.
 */
#include "dsp/meters/ChannelRoleMap.h"
#include "processor/ChannelLayouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using CT = juce::AudioChannelSet::ChannelType;

juce::AudioChannelSet setOf (std::initializer_list<CT> types)
{
    juce::AudioChannelSet s;
    for (auto t : types)
        s.addChannel (t);
    return s;
}

const std::vector<CT> base51 { CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurround, CT::rightSurround };
// Has the Side and Rear surrounds but neither plain leftSurround nor rightSurround. That choice
// decides where the fold-down sends them.
const std::vector<CT> base71 { CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurroundSide, CT::rightSurroundSide,
                               CT::leftSurroundRear, CT::rightSurroundRear };

// Takes types by value, so appending the extra channels leaves the shared base lists unchanged.
juce::AudioChannelSet build (std::vector<CT> types, std::initializer_list<CT> extra = {})
{
    types.insert (types.end(), extra);
    juce::AudioChannelSet s;
    for (auto t : types)
        s.addChannel (t);
    return s;
}

// One row per accepted layout: its full-range and LFE channel indices and whether it is wider
// than 5.1. The test works out the six meter-channel sums itself from each channel's type.
struct Expected
{
    const char* name;
    juce::AudioChannelSet set;
    std::vector<int> nonLfe;
    std::vector<int> lfe;
    bool exceeds51;
};
} // namespace

TEST (ChannelRoleMap, ElevenLayoutsGiveTheirRolesAndFoldDowns)
{
    // The LFE is at index 3 in each row that has one, because left, right and centre come before
    // it. 7.1 and 5.1.2 have the same index lists and differ only in channel types, so only the
    // fold-down tells them apart.
    const std::vector<Expected> table {
        { "MONO", juce::AudioChannelSet::mono(), { 0 }, {}, false },
        { "STEREO", juce::AudioChannelSet::stereo(), { 0, 1 }, {}, false },
        { "LCR", setOf ({ CT::left, CT::right, CT::centre }), { 0, 1, 2 }, {}, false },
        { "QUAD", setOf ({ CT::left, CT::right, CT::leftSurround, CT::rightSurround }), { 0, 1, 2, 3 }, {}, false },
        { "5.1", build (base51), { 0, 1, 2, 4, 5 }, { 3 }, false },
        { "7.1", build (base71), { 0, 1, 2, 4, 5, 6, 7 }, { 3 }, true },
        { "5.1.2", build (base51, { CT::topSideLeft, CT::topSideRight }), { 0, 1, 2, 4, 5, 6, 7 }, { 3 }, true },
        { "5.1.4", build (base51, { CT::topFrontLeft, CT::topFrontRight, CT::topRearLeft, CT::topRearRight }), { 0, 1, 2, 4, 5, 6, 7, 8, 9 }, { 3 }, true },
        { "7.1.2", build (base71, { CT::topSideLeft, CT::topSideRight }), { 0, 1, 2, 4, 5, 6, 7, 8, 9 }, { 3 }, true },
        { "7.1.4", build (base71, { CT::topFrontLeft, CT::topFrontRight, CT::topRearLeft, CT::topRearRight }), { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11 }, { 3 }, true },
        { "9.1.6", build (base71, { CT::wideLeft, CT::wideRight, CT::topFrontLeft, CT::topFrontRight, CT::topSideLeft, CT::topSideRight, CT::topRearLeft, CT::topRearRight }),
          { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, { 3 }, true },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (channellayouts::isAcceptedSet (row.set));
        const auto map = k4748dsp::ChannelRoleMap::forBus (row.set);
        EXPECT_EQ (map.numChannels, row.set.size());
        EXPECT_EQ (map.nonLfeChannels, row.nonLfe);
        EXPECT_EQ (map.numNonLfe, (int) row.nonLfe.size());
        EXPECT_EQ (map.lfeChannels, row.lfe);
        EXPECT_EQ (k4748dsp::SpeakerRoles::exceedsFivePointOne (row.set), row.exceeds51);

        // Fold-down: feed channel i with the constant (i + 1) * 0.01 and compare with sums
        // worked out here from each channel's type.
        const int n = 4;
        juce::AudioBuffer<double> source (row.set.size(), n), target (k4748dsp::numMeterChannels, n);
        // Each channel carries its own constant, so a channel sent to the wrong output changes the
        // sum.
        for (int c = 0; c < row.set.size(); ++c)
            for (int i = 0; i < n; ++i)
                source.setSample (c, i, (c + 1) * 0.01);
        target.clear();
        target.setSample (0, 0, 99.0); // must be overwritten, not added to
        k4748dsp::foldToMeterChannels (source, target, k4748dsp::SpeakerRoles::fromLayout (row.set), n);

        // Starts at zero, so an output that no channel feeds is expected to be silent. JUCE's mono
        // set is a single centre channel, so MONO gives 0.01 on output 2 and 0 elsewhere.
        double expected[6] {};
        // Side and Rear channels stand in for the surrounds only when both plain surrounds are
        // absent; one of them is enough to keep all four out of the sums.
        const bool hasLs = row.set.getChannelIndexForType (CT::leftSurround) >= 0;
        const bool hasRs = row.set.getChannelIndexForType (CT::rightSurround) >= 0;
        for (int c = 0; c < row.set.size(); ++c)
        {
            const double v = (c + 1) * 0.01;
            // Gain of about 0.707, or -3 dB, for the channels that go to a single output at
            // reduced level.
            const double r = std::sqrt (0.5);
            switch (row.set.getTypeOfChannel (c))
            {
                case CT::left: expected[0] += v; break;
                case CT::right: expected[1] += v; break;
                case CT::centre: expected[2] += v; break;
                case CT::LFE: expected[3] += v; break;
                case CT::leftSurround: expected[4] += v; break;
                case CT::rightSurround: expected[5] += v; break;
                case CT::leftSurroundSide:
                // In 7.1 the left side is channel 4 and the left rear channel 6, so output 4
                // becomes 0.05 + 0.07 = 0.12.
                case CT::leftSurroundRear: if (! hasLs && ! hasRs) expected[4] += v; break;
                case CT::rightSurroundSide:
                case CT::rightSurroundRear: if (! hasLs && ! hasRs) expected[5] += v; break;
                case CT::topFrontLeft: expected[0] += r * v; break;
                case CT::topFrontRight: expected[1] += r * v; break;
                case CT::topRearLeft: expected[4] += r * v; break;
                case CT::topRearRight: expected[5] += r * v; break;
                // Side heights lie between front and back, so half goes to each. In 5.1.2 this is
                // channel 6 with 0.07: output 0 becomes 0.01 + 0.035 = 0.045 and output 4 becomes
                // 0.05 + 0.035 = 0.085.
                case CT::topSideLeft: expected[0] += 0.5 * v; expected[4] += 0.5 * v; break;
                case CT::topSideRight: expected[1] += 0.5 * v; expected[5] += 0.5 * v; break;
                case CT::wideLeft: expected[0] += r * v; break;
                case CT::wideRight: expected[1] += r * v; break;
                default: break;
            }
        }
        // All samples of all outputs are compared, which also catches the 99 if it survived. The
        // small tolerance allows for sums added in another order.
        for (int o = 0; o < k4748dsp::numMeterChannels; ++o)
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR (target.getSample (o, i), expected[o], 1e-12) << "meter channel " << o;
    }
}

TEST (ChannelRoleMap, FiveOneFoldsToItselfAndSevenOneFoldsSidesWithRears)
{
    const auto s51 = build (base51);
    const auto s71 = build (base71);
    juce::Random rng (1);
    juce::AudioBuffer<double> a (6, 32), folded (6, 32), b (8, 32);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 32; ++i)
            a.setSample (c, i, rng.nextDouble() - 0.5);
    // With 5.1 each output has a single source at full gain, so the samples must come through
    // unchanged and are compared exactly.
    k4748dsp::foldToMeterChannels (a, folded, k4748dsp::SpeakerRoles::fromLayout (s51), 32);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (folded.getSample (c, i), a.getSample (c, i));

    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 32; ++i)
            b.setSample (c, i, rng.nextDouble() - 0.5);
    // folded still holds the 5.1 result, so this fold must replace it and not add to it.
    k4748dsp::foldToMeterChannels (b, folded, k4748dsp::SpeakerRoles::fromLayout (s71), 32);
    for (int i = 0; i < 32; ++i)
    {
        // Channels 4 and 6 are the left side and left rear, 5 and 7 the right pair. Both are
        // summed at full gain.
        EXPECT_NEAR (folded.getSample (4, i), b.getSample (4, i) + b.getSample (6, i), 1e-15);
        EXPECT_NEAR (folded.getSample (5, i), b.getSample (5, i) + b.getSample (7, i), 1e-15);
    }
}

TEST (ChannelRoleMap, EveryLfeChannelOfASixteenChannelSetCountsAsLfe)
{
    juce::AudioChannelSet s;
    s.addChannel (CT::left);
    s.addChannel (CT::right);
    s.addChannel (CT::centre);
    s.addChannel (CT::LFE);
    for (auto t : { CT::leftSurroundSide, CT::rightSurroundSide, CT::leftSurroundRear, CT::rightSurroundRear,
                    CT::topFrontLeft, CT::topFrontRight, CT::topRearLeft, CT::topRearRight, CT::topSideLeft, CT::topSideRight })
        s.addChannel (t);
    s.addChannel (CT::LFE2);
    s.addChannel (CT::centreSurround);
    ASSERT_EQ (s.size(), 16);
    ASSERT_TRUE (channellayouts::isAcceptedSet (s));

    // The set orders channels by type, so ask it where they went.
    const int lfe = s.getChannelIndexForType (CT::LFE);
    const int lfe2 = s.getChannelIndexForType (CT::LFE2);
    const int lastMain = s.getChannelIndexForType (CT::centreSurround);
    const auto map = k4748dsp::ChannelRoleMap::forBus (s);
    // The map lists its LFE channels in rising index order, whichever type comes first, hence the
    // min and max.
    EXPECT_EQ (map.lfeChannels, (std::vector<int> { std::min (lfe, lfe2), std::max (lfe, lfe2) }));
    // Sixteen channels less the two LFEs.
    EXPECT_EQ (map.numNonLfe, 14);
    EXPECT_TRUE (map.isLfe (lfe2));
    EXPECT_FALSE (map.isLfe (lastMain));
    EXPECT_NE (std::find (map.nonLfeChannels.begin(), map.nonLfeChannels.end(), lastMain), map.nonLfeChannels.end());
    // A discrete set carries no speaker types, so the LFE count has to be passed in: 16 - 2 = 14
    // gives "14.2".
    EXPECT_EQ (channellayouts::layoutName (juce::AudioChannelSet::discreteChannels (16), (int) map.lfeChannels.size()), "14.2 (16ch)");
}

TEST (ChannelRoleMap, DiscreteAndLfeOnlyLayoutsFallBackToThePlainMap)
{
    // A set with nothing but an LFE would leave no full-range channel, so its one channel counts
    // as full-range and lfeChannels stays empty. The discrete set has no LFE type to find.
    for (const auto& set : { juce::AudioChannelSet::discreteChannels (5), setOf ({ CT::LFE }), juce::AudioChannelSet::mono() })
    {
        const auto map = k4748dsp::ChannelRoleMap::forBus (set);
        EXPECT_TRUE (map.lfeChannels.empty());
        EXPECT_EQ (map.numNonLfe, set.size());
        for (int i = 0; i < set.size(); ++i)
            EXPECT_EQ (map.nonLfeChannels[(size_t) i], i);
    }
    // A negative channel count gives an empty map.
    EXPECT_EQ (k4748dsp::ChannelRoleMap::plain (-3).numChannels, 0);
}
