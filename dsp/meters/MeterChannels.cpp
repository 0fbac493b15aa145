/*
 * Builds the channel lists, either from speaker roles or as a plain run of front channels. Entry i
 * of weights and groups describes measured[i], so the three must stay equally long.
 */
#include "dsp/meters/MeterChannels.h"

#include "dsp/meters/ChannelRoleMap.h"

#include <algorithm>

namespace k4748dsp
{

MeterChannels MeterChannels::fromRoles (const ChannelRoleMap& roleMap, const SpeakerRoles& roles)
{
    // Tries the enum values from first to last inclusive, so the result depends on the order in
    // which SpeakerRoles numbers its roles.
    const auto holds = [&roles] (int channel, SpeakerRoles::Role first, SpeakerRoles::Role last)
    {
        for (int r = first; r <= last; ++r)
            if (roles[static_cast<SpeakerRoles::Role> (r)] == channel)
                return true;
        return false;
    };

    MeterChannels channels;
    channels.measured = roleMap.nonLfeChannels;
    channels.lfe = roleMap.lfeChannels;
    for (const int c : channels.measured)
    {
        const bool isSurround = holds (c, SpeakerRoles::Ls, SpeakerRoles::Rrs);
        const bool isHeight = holds (c, SpeakerRoles::Ltf, SpeakerRoles::Rtr);
        channels.weights.push_back (isSurround ? surroundWeight : 1.0);
        channels.groups.push_back (isSurround ? surround : (isHeight ? height : front));
    }
    return channels;
}

MeterChannels MeterChannels::plain (int count)
{
    // A count of zero or less leaves the lists empty.
    MeterChannels channels;
    for (int c = 0; c < count; ++c)
    {
        channels.measured.push_back (c);
        channels.weights.push_back (1.0);
        channels.groups.push_back (front);
    }
    return channels;
}

} // namespace k4748dsp
