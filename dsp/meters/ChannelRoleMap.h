#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace k4748dsp
{

/** Which channels of the main bus are LFE channels and which are not. */
struct ChannelRoleMap
{
    int numChannels = 0;
    int numNonLfe = 0;
    std::vector<int> nonLfeChannels; // in channel order
    std::vector<int> lfeChannels;    // in channel order; every LFE type counts (LFE and LFE2)

    /** Channels of type LFE or LFE2 go to the LFE list, every other channel to the non-LFE list. */
    static ChannelRoleMap fromLayout (const juce::AudioChannelSet& layout);

    /** Channels 0 .. channels - 1, all non-LFE. */
    static ChannelRoleMap plain (int channels);

    /** What the processor uses: plain for a discrete layout or one with no non-LFE channel, else fromLayout. */
    static ChannelRoleMap forBus (const juce::AudioChannelSet& layout);

    int firstLfeChannel() const noexcept { return lfeChannels.empty() ? -1 : lfeChannels.front(); }
    bool isLfe (int channel) const noexcept;
};

/** For eighteen speaker roles, the channel that carries each one, or -1. */
struct SpeakerRoles
{
    enum Role
    {
        L, R, C, LFE, Ls, Rs, Lss, Rss, Lrs, Rrs, Ltf, Rtf, Ltm, Rtm, Ltr, Rtr, Lw, Rw,
        numRoles
    };

    std::array<int, numRoles> channel;

    SpeakerRoles() noexcept { channel.fill (-1); }

    int operator[] (Role r) const noexcept { return channel[(size_t) r]; }
    bool has (Role r) const noexcept { return channel[(size_t) r] >= 0; }

    /** Every role -1, then each channel writes its index into its type's role (a later duplicate wins). */
    static SpeakerRoles fromLayout (const juce::AudioChannelSet& layout);

    /** True when the layout has side or rear surrounds, a height channel of the table, or a wide. */
    static bool exceedsFivePointOne (const juce::AudioChannelSet& layout);
};

inline constexpr int numMeterChannels = 6; // L R C LFE Ls Rs

/** Mixes source into target channels 0..5 (L R C LFE Ls Rs) by speaker role. target needs 6 channels. */
void foldToMeterChannels (const juce::AudioBuffer<double>& source,
                          juce::AudioBuffer<double>& target,
                          const SpeakerRoles& roles,
                          int numSamples) noexcept;

} // namespace k4748dsp
