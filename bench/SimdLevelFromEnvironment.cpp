// TIDEWELL_BENCH_SIMD=sse2 or avx2 runs every benchmark as on a CPU without the wider sets.
#include "dsp/util/SimdLevel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const bool limited = []
{
    const char* wanted = std::getenv ("TIDEWELL_BENCH_SIMD");
    if (wanted == nullptr)
        return false;
    using k4748dsp::simd::Level;
    const Level level = std::strcmp (wanted, "sse2") == 0   ? Level::sse2
                        : std::strcmp (wanted, "avx2") == 0 ? Level::avx2
                                                            : Level::avx512;
    k4748dsp::simd::limit (level);
    std::fprintf (stderr, "vector level limited to %s\n", wanted);
    return true;
}();
} // namespace
