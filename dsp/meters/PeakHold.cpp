/*
 * Keeps a peak across blocks of n samples: an input at or above the stored value raises it and
 * restarts the hold, while a lower one first runs the hold down and then lets the value decay,
 * stopping at the input itself.
 */
#include "dsp/meters/PeakHold.h"

#include <algorithm>
#include <cmath>

namespace k4748dsp
{

void PeakHold::update (double x, int n, int holdSamples, double release) noexcept
{
    if (x >= value)
    {
        value = x;
        counter = holdSamples;
    }
    else if (counter < 1)
    {
        value = std::max (x, value * std::pow (release, static_cast<double> (n)));
    }
    else
    {
        // A block that uses up the hold still does not decay: from 100 with n = 64 the counter
        // goes to 36, then -28, and the third lower block is the first to release.
        counter -= n;
    }
}

double PeakHold::ignoredBelow (int n, double release) const noexcept
{
    // While held, anything below the value only counts down; after that the decayed value wins.
    return counter < 1 ? value * std::pow (release, static_cast<double> (n)) : value;
}

void PeakHold::updateSmoothed (double x, int n, double attack, int holdSamples, double release) noexcept
{
    if (x >= value)
    {
        value = x + (value - x) * std::pow (attack, static_cast<double> (n));
        counter = holdSamples;
    }
    else
    {
        update (x, n, holdSamples, release);
    }
}

} // namespace k4748dsp
