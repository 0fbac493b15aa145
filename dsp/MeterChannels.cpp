/*
 * Lists channels 0 to count - 1 as measured, each at weight 1 in the front group.
 */
#include "dsp/MeterChannels.h"

MeterChannels MeterChannels::plain (int count)
{
    MeterChannels channels;
    for (int c = 0; c < count; ++c)
    {
        channels.measured.push_back (c);
        channels.weights.push_back (1.0);
        channels.groups.push_back (front);
    }
    return channels;
}
