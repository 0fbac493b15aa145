/*
 * Turns a stream of block powers into an integrated loudness and a loudness range. Each push
 * stores a power in a ring; from the fourth on, the mean of the last four goes to the gated
 * measure, and every tenth push offers the mean of all thirty to the range. The results are cached
 * as floats, so reading them costs nothing.
 */
#include "dsp/meters/LoudnessAccumulator.h"

#include "dsp/meters/MeterMath.h"

namespace k4748dsp
{

namespace
{
constexpr double rangeBinWidthLu = 0.01;
constexpr int rangeBinCount = 10000; // -70 .. +30 LUFS
} // namespace

void LoudnessAccumulator::prepare()
{
    gated.prepare();
    shortTerm.prepare (rangeBinWidthLu, rangeBinCount, LoudnessRange::Percentiles::interpolated);
    reset();
}

void LoudnessAccumulator::reset() noexcept
{
    ring.fill (0.0);
    writeIndex = fill = decimation = 0;
    gated.reset();
    shortTerm.reset();
    integratedLufs = metermath::meterFloorDb;
    rangeLu = 0.0f;
}

void LoudnessAccumulator::push (double x) noexcept
{
    ring[(size_t)writeIndex] = x;
    writeIndex = (writeIndex + 1) % ringLength;
    fill = fill < ringLength ? fill + 1 : ringLength;

    // Adding ringLength keeps the index non-negative: with writeIndex 2, k = 3 reads slot 29.
    auto meanOfLast = [this] (int count)
    {
        double sum = 0.0;
        for (int k = 1; k <= count; ++k)
            sum += ring[(size_t)((writeIndex - k + ringLength) % ringLength)];
        return sum / count;
    };

    if (fill >= momentaryBlocks)
    {
        const double momentary = meanOfLast (momentaryBlocks);
        if (momentary > metermath::silentPower)
            gated.add (momentary);
        integratedLufs = (float)gated.integrated();
    }

    // Counts from the first push, so the first range value comes at push 30, when the ring has
    // just filled.
    if (++decimation >= shortTermEvery)
    {
        decimation = 0;
        if (fill == ringLength)
        {
            const double power = meanOfLast (ringLength);
            shortTerm.add (metermath::powerToLufs (power), power);
            rangeLu = (float)shortTerm.compute();
        }
    }
}

} // namespace k4748dsp
