/*
 * Adds the weighted squares of several channels' filter outputs to one running sum per sample. The
 * channel list is cut from the front into groups of at most four, each run by a loop whose width
 * is fixed at compile time. The groups share only sums, which is never cleared here.
 */
#include "dsp/meters/WeightedPower.h"

#include "dsp/meters/MeterMath.h"

#include <algorithm>

namespace k4748dsp
{

namespace
{
// Local copies keep the filters' states in registers: the stores to sums could otherwise alias them.
template <int group> void addGroup (const WeightedChannel* channels, int n, double* sums) noexcept
{
    KWeightingFilter f[group];
    const double* x[group];
    double w[group];
    for (int g = 0; g < group; ++g)
    {
        f[g] = *channels[g].filter;
        x[g] = channels[g].samples;
        w[g] = channels[g].weight;
    }

    for (int i = 0; i < n; ++i)
    {
        double s = sums[i];
        for (int g = 0; g < group; ++g)
        {
            const double y = f[g].process (metermath::meterable (x[g][i]));
            s += w[g] * y * y;
        }
        sums[i] = s;
    }

    // The advanced states go back so that the next block continues from them; two channels of one
    // group sharing a filter would keep only the last copy.
    for (int g = 0; g < group; ++g)
        *channels[g].filter = f[g];
}
} // namespace

void addWeightedPowers (const WeightedChannel* channels, int count, int n, double* sums) noexcept
{
    // Seven channels run as four, then three; a count of zero or less leaves sums untouched.
    for (int k = 0; k < count;)
    {
        switch (std::min (4, count - k))
        {
            case 4:
                addGroup<4> (channels + k, n, sums);
                k += 4;
                break;
            case 3:
                addGroup<3> (channels + k, n, sums);
                k += 3;
                break;
            case 2:
                addGroup<2> (channels + k, n, sums);
                k += 2;
                break;
            default:
                addGroup<1> (channels + k, n, sums);
                k += 1;
                break;
        }
    }
}

} // namespace k4748dsp
