#include "dsp/meters/StereoCorrelation.h"

#include "dsp/meters/MeterMath.h"

#include <algorithm>
#include <cmath>

namespace k4748dsp
{

namespace
{
// Below this variance (a sum of squares over the window) a channel counts as silent.
constexpr double silentVariance = 1.0e-12;
} // namespace

void StereoCorrelation::prepare (double sampleRate) noexcept
{
    segmentLength = std::max (1, static_cast<int> (std::lround (sampleRate / segmentsPerWindow)));
    reset();
}

void StereoCorrelation::reset() noexcept
{
    segments.fill (Sums {});
    current = Sums {};
    writeIndex = 0;
    correlation = 1.0f;
}

float StereoCorrelation::process (const double* a, const double* b, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double x = metermath::meterable (a[i]);
        const double y = metermath::meterable (b[i]);
        current.a += x;
        current.b += y;
        current.aa += x * x;
        current.bb += y * y;
        current.ab += x * y;
        current.n += 1.0;

        if (current.n >= static_cast<double> (segmentLength))
        {
            segments[static_cast<size_t> (writeIndex)] = current;
            writeIndex = (writeIndex + 1) % segmentsPerWindow;
            current = Sums {};
        }
    }
    correlation = evaluate();
    return correlation;
}

float StereoCorrelation::evaluate() const noexcept
{
    // The segment about to be overwritten is left out while the current one fills, so the
    // window spans nine to ten segments.
    Sums total = current;
    for (int k = 1; k < segmentsPerWindow; ++k)
        total.add (segments[static_cast<size_t> ((writeIndex - k + segmentsPerWindow) % segmentsPerWindow)]);
    if (current.n <= 0.0)
        total.add (segments[static_cast<size_t> (writeIndex)]);

    if (total.n < 2.0)
        return 1.0f;
    const double va = total.aa - total.a * total.a / total.n;
    const double vb = total.bb - total.b * total.b / total.n;
    if (! (va >= silentVariance && vb >= silentVariance))
        return 1.0f;
    const double r = (total.ab - total.a * total.b / total.n) / std::sqrt (va * vb);
    return static_cast<float> (std::clamp (r, -1.0, 1.0));
}

} // namespace k4748dsp
