#pragma once

namespace k4748dsp::simd
{

/** The instruction sets the vector loops choose from at run time, narrowest first. */
enum class Level
{
    sse2,
    avx2,  // with FMA
    avx512 // AVX-512F
};

/** The widest level this CPU and OS run, or the limit set below if that is narrower. */
Level level() noexcept;

/** Benchmarks and tests: no wider level from now on, as on a CPU without the wider sets.
    Objects that picked their kernel when built keep it. */
void limit (Level widest) noexcept;

} // namespace k4748dsp::simd
