#include "dsp/util/SimdLevel.h"

#include <algorithm>
#include <atomic>

namespace k4748dsp::simd
{

namespace
{
Level detect() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Static initialisers may run before the runtime has filled in the CPU model.
    __builtin_cpu_init();
    if (! __builtin_cpu_supports ("avx2") || ! __builtin_cpu_supports ("fma"))
        return Level::sse2;
    return __builtin_cpu_supports ("avx512f") ? Level::avx512 : Level::avx2;
#else
    return Level::sse2;
#endif
}

std::atomic<Level> widestAllowed{Level::avx512};
} // namespace

Level level() noexcept
{
    static const Level cpu = detect();
    return std::min (cpu, widestAllowed.load (std::memory_order_relaxed));
}

void limit (Level widest) noexcept
{
    widestAllowed.store (widest, std::memory_order_relaxed);
}

} // namespace k4748dsp::simd
