#include "dsp/meters/WeightedPower.h"
#include "dsp/meters/MeterMath.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

// Channels run four to a loop: every sum must still add the channels one by one in their order,
// each through its own filter, with the same bits as the plain per-channel form, for any count
// of channels (whole groups and remainders) and across calls, where the filters carry on.
TEST (WeightedPower, GroupedChannelsMatchThePlainPerChannelSumsExactly)
{
    std::mt19937 rng (3);
    std::normal_distribution<double> white (0.0, 0.4);
    const int n = 300;

    for (int count = 0; count <= 9; ++count)
    {
        std::vector<std::vector<double>> x ((size_t) count, std::vector<double> ((size_t) (2 * n)));
        for (auto& channel : x)
            for (auto& v : channel)
                v = white (rng);
        if (count > 0)
            x[0][17] = std::numeric_limits<double>::quiet_NaN(); // reads as silence

        std::vector<k4748dsp::KWeightingFilter> grouped ((size_t) count), plain ((size_t) count);
        for (int k = 0; k < count; ++k)
        {
            grouped[(size_t) k].design (48000.0);
            plain[(size_t) k].design (48000.0);
        }

        for (int call = 0; call < 2; ++call)
        {
            std::vector<k4748dsp::WeightedChannel> channels;
            for (int k = 0; k < count; ++k)
                channels.push_back ({&grouped[(size_t) k], x[(size_t) k].data() + call * n, 1.0 + 0.41 * (k % 3)});
            std::vector<double> sums ((size_t) n, 0.0), expected ((size_t) n, 0.0);
            k4748dsp::addWeightedPowers (channels.data(), count, n, sums.data());

            for (int k = 0; k < count; ++k)
                for (int i = 0; i < n; ++i)
                {
                    const double y =
                        plain[(size_t) k].process (k4748dsp::metermath::meterable (x[(size_t) k][(size_t) (call * n + i)]));
                    expected[(size_t) i] += (1.0 + 0.41 * (k % 3)) * y * y;
                }

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (sums[(size_t) i], expected[(size_t) i]) << count << " channels, call " << call << ", sample " << i;
        }
    }
}
