// The AVX2 and AVX-512F loops below are the only users of four- and eight-lane values, always
// inlined into a function built for that set: the note that such a value passes differently
// without it concerns no call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/util/FastMath.h"

#include "dsp/util/LaneLoop.h"
#include "dsp/util/SimdLevel.h"

#include <cstring>

namespace k4748dsp
{

namespace fastmath
{
namespace
{
// The plug-in must run on any x86-64: the wider sets are taken only where the processor has them.
using simd::Level;

// One loop per function and lane count (TIDEWELL_LANE_LOOP): the conversions inline into it.
__attribute__ ((target ("avx2"))) void gainToDbAvx2 (const double* in, double* out, int n) noexcept
{
    TIDEWELL_LANE_LOOP (Double4, fastmath::gainToDb (v))
}

__attribute__ ((target ("avx2"))) void dbToGainAvx2 (const double* in, double* out, int n) noexcept
{
    TIDEWELL_LANE_LOOP (Double4, fastmath::dbToGain (v))
}

// AVX-512F has fused multiply-adds, which the narrower forms never use: contraction stays off.
__attribute__ ((target ("avx512f"), optimize ("fp-contract=off"))) void
gainToDbAvx512 (const double* in, double* out, int n) noexcept
{
    TIDEWELL_LANE_LOOP (Double8, fastmath::gainToDb (v))
}

__attribute__ ((target ("avx512f"), optimize ("fp-contract=off"))) void
dbToGainAvx512 (const double* in, double* out, int n) noexcept
{
    TIDEWELL_LANE_LOOP (Double8, fastmath::dbToGain (v))
}

void gainToDbSse2 (const double* in, double* out, int n) noexcept
{
    TIDEWELL_LANE_LOOP (Double2, fastmath::gainToDb (v))
}

void dbToGainSse2 (const double* in, double* out, int n) noexcept
{
    TIDEWELL_LANE_LOOP (Double2, fastmath::dbToGain (v))
}

} // namespace

void gainToDbArray (const double* in, double* out, int n) noexcept
{
    const Level level = simd::level();
    if (level == Level::avx512)
        gainToDbAvx512 (in, out, n);
    else if (level == Level::avx2)
        gainToDbAvx2 (in, out, n);
    else
        gainToDbSse2 (in, out, n);
}

void dbToGainArray (const double* in, double* out, int n) noexcept
{
    const Level level = simd::level();
    if (level == Level::avx512)
        dbToGainAvx512 (in, out, n);
    else if (level == Level::avx2)
        dbToGainAvx2 (in, out, n);
    else
        dbToGainSse2 (in, out, n);
}
} // namespace fastmath

} // namespace k4748dsp
