#pragma once

#include <cstddef>
#include <vector>

namespace k4748dsp
{

struct ChannelRoleMap;
struct SpeakerRoles;

// Which channels of the main bus the meters measure, and how: the non-LFE channels with their
// BS.1770 weight and channel group, and the LFE channels, which are only peak-metered.
struct MeterChannels
{
    /** Weight of the surround channels in BS.1770 (+1.5 dB in power). */
    static constexpr double surroundWeight = 1.41;

    enum Group
    {
        front = 0,
        surround = 1,
        height = 2
    };

    std::vector<int> measured;     // non-LFE channel indices, in channel order
    std::vector<double> weights;   // one per measured channel
    std::vector<int> groups;       // one per measured channel
    std::vector<int> lfe;          // LFE channel indices

    /** The role map's non-LFE and LFE channels; side and rear surrounds (Ls, Rs, Lss, Rss, Lrs,
        Rrs) carry the surround weight, the height channels of the role table form the height group. */
    static MeterChannels fromRoles (const ChannelRoleMap& roleMap, const SpeakerRoles& roles);

    /** Channels 0 .. count-1, all front, weight 1, no LFE. */
    static MeterChannels plain (int count);

    /** The weight of measured entry i, 1 when none is given. */
    double weightOf (std::size_t i) const noexcept { return i < weights.size() ? weights[i] : 1.0; }
};

} // namespace k4748dsp
