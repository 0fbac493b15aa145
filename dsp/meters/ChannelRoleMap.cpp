/*
 * Sorts a bus layout's channels into LFE and non-LFE lists, finds which channel carries each
 * speaker role, and folds wider layouts down to six meter channels. Roles come from the JUCE
 * channel types, and a role without a channel simply adds nothing to the fold. The fold takes its
 * roles ready-made, so they must have been built from the layout that the source buffer follows.
 */
#include "dsp/meters/ChannelRoleMap.h"

namespace k4748dsp
{

namespace
{
using CT = juce::AudioChannelSet::ChannelType;

bool isLfeType (CT type) noexcept
{
    return type == CT::LFE || type == CT::LFE2;
}

// Types outside this list yield -1 and get no role, so the fold leaves them out. LFE2 is one of
// them, although isLfeType counts it as an LFE channel.
int roleOf (CT type) noexcept
{
    switch (type)
    {
        case CT::left: return SpeakerRoles::L;
        case CT::right: return SpeakerRoles::R;
        case CT::centre: return SpeakerRoles::C;
        case CT::LFE: return SpeakerRoles::LFE;
        case CT::leftSurround: return SpeakerRoles::Ls;
        case CT::rightSurround: return SpeakerRoles::Rs;
        case CT::leftSurroundSide: return SpeakerRoles::Lss;
        case CT::rightSurroundSide: return SpeakerRoles::Rss;
        case CT::leftSurroundRear: return SpeakerRoles::Lrs;
        case CT::rightSurroundRear: return SpeakerRoles::Rrs;
        case CT::topFrontLeft: return SpeakerRoles::Ltf;
        case CT::topFrontRight: return SpeakerRoles::Rtf;
        case CT::topSideLeft: return SpeakerRoles::Ltm;
        case CT::topSideRight: return SpeakerRoles::Rtm;
        case CT::topRearLeft: return SpeakerRoles::Ltr;
        case CT::topRearRight: return SpeakerRoles::Rtr;
        case CT::wideLeft: return SpeakerRoles::Lw;
        case CT::wideRight: return SpeakerRoles::Rw;
        default: return -1;
    }
}

constexpr double minus3dB = 0.7071067811865476;
// Used where one channel feeds two outputs: 0.5 squared twice gives 0.5 of the power, the same as
// a single feed at 0.7071.
constexpr double halfGain = 0.5;

void addScaledRole (juce::AudioBuffer<double>& target, int targetChannel,
                    const juce::AudioBuffer<double>& source, int sourceChannel,
                    double gain, int numSamples) noexcept
{
    // Covers both a role the layout lacks, which has a negative index, and a buffer with fewer
    // channels than the layout named.
    if (sourceChannel < 0 || sourceChannel >= source.getNumChannels())
        return;
    target.addFrom (targetChannel, 0, source, sourceChannel, 0, numSamples, gain);
}
} // namespace

// Splits channel indexes by type, keeping their order. For L, R, C, LFE, Ls, Rs the LFE list is
// {3}, the other {0, 1, 2, 4, 5}, and numNonLfe is 5.
ChannelRoleMap ChannelRoleMap::fromLayout (const juce::AudioChannelSet& layout)
{
    ChannelRoleMap map;
    map.numChannels = layout.size();
    for (int i = 0; i < map.numChannels; ++i)
        (isLfeType (layout.getTypeOfChannel (i)) ? map.lfeChannels : map.nonLfeChannels).push_back (i);
    map.numNonLfe = (int) map.nonLfeChannels.size();
    return map;
}

ChannelRoleMap ChannelRoleMap::plain (int channels)
{
    ChannelRoleMap map;
    map.numChannels = juce::jmax (channels, 0);
    for (int i = 0; i < map.numChannels; ++i)
        map.nonLfeChannels.push_back (i);
    map.numNonLfe = map.numChannels;
    return map;
}

// Falls back to treating every channel as non-LFE when the layout is discrete, and so names no
// speakers, or when it holds nothing but LFE channels. A bus with at least one channel thus always
// has a non-LFE channel.
ChannelRoleMap ChannelRoleMap::forBus (const juce::AudioChannelSet& layout)
{
    if (layout.isDiscreteLayout())
        return plain (layout.size());

    auto map = fromLayout (layout);
    if (map.numNonLfe == 0)
        return plain (layout.size());
    return map;
}

bool ChannelRoleMap::isLfe (int channel) const noexcept
{
    for (int c : lfeChannels)
        if (c == channel)
            return true;
    return false;
}

SpeakerRoles SpeakerRoles::fromLayout (const juce::AudioChannelSet& layout)
{
    SpeakerRoles roles;
    for (int i = 0; i < layout.size(); ++i)
        if (const int role = roleOf (layout.getTypeOfChannel (i)); role >= 0)
            roles.channel[(size_t) role] = i;
    return roles;
}

bool SpeakerRoles::exceedsFivePointOne (const juce::AudioChannelSet& layout)
{
    const auto roles = fromLayout (layout);
    // Relies on the order of the enum: any role numbered Lss or above counts as beyond 5.1, so
    // where a new role is inserted decides the answer. Channels without a role don't count.
    for (int r = Lss; r < numRoles; ++r)
        if (roles.channel[(size_t) r] >= 0)
            return true;
    return false;
}

void foldToMeterChannels (const juce::AudioBuffer<double>& source,
                          juce::AudioBuffer<double>& target,
                          const SpeakerRoles& roles,
                          int numSamples) noexcept
{
    enum { outL, outR, outC, outLfe, outLs, outRs };
    // Clamped to both buffers, since the clears and adds below take this length as given.
    numSamples = juce::jmin (numSamples, source.getNumSamples(), target.getNumSamples());
    if (target.getNumChannels() < numMeterChannels || numSamples <= 0)
        return;

    // Every feed below is added on top, so leftovers from the previous block would otherwise pile
    // up.
    for (int c = 0; c < numMeterChannels; ++c)
        target.clear (c, 0, numSamples);

    auto add = [&] (int to, SpeakerRoles::Role role, double gain)
    { addScaledRole (target, to, source, roles[role], gain, numSamples); };

    add (outL, SpeakerRoles::L, 1.0);
    add (outR, SpeakerRoles::R, 1.0);
    add (outC, SpeakerRoles::C, 1.0);
    add (outLfe, SpeakerRoles::LFE, 1.0);

    // Plain surrounds take precedence: if Ls exists, side and rear channels are not folded in.
    if (roles.has (SpeakerRoles::Ls))
    {
        add (outLs, SpeakerRoles::Ls, 1.0);
        add (outRs, SpeakerRoles::Rs, 1.0);
    }
    else if (! roles.has (SpeakerRoles::Rs))
    {
        // With neither Ls nor Rs, side and rear share one output at full gain: 0.2 in Lss and 0.1
        // in Lrs give 0.3 in outLs.
        add (outLs, SpeakerRoles::Lss, 1.0);
        add (outLs, SpeakerRoles::Lrs, 1.0);
        add (outRs, SpeakerRoles::Rss, 1.0);
        add (outRs, SpeakerRoles::Rrs, 1.0);
    }
    else
    {
        // Only Rs exists, so the left surround gets nothing here, though the top channels below
        // can still feed it.
        add (outRs, SpeakerRoles::Rs, 1.0);
    }

    // Front tops and wides join the front pair and rear tops the surrounds, while each middle top
    // is split evenly between front and surround on its side.
    add (outL, SpeakerRoles::Ltf, minus3dB);
    add (outR, SpeakerRoles::Rtf, minus3dB);
    add (outLs, SpeakerRoles::Ltr, minus3dB);
    add (outRs, SpeakerRoles::Rtr, minus3dB);
    add (outL, SpeakerRoles::Ltm, halfGain);
    add (outLs, SpeakerRoles::Ltm, halfGain);
    add (outR, SpeakerRoles::Rtm, halfGain);
    add (outRs, SpeakerRoles::Rtm, halfGain);
    add (outL, SpeakerRoles::Lw, minus3dB);
    add (outR, SpeakerRoles::Rw, minus3dB);
}

} // namespace k4748dsp
