#pragma once

#include "dsp/meters/GatedLoudness.h"
#include "dsp/meters/LoudnessRange.h"

#include <array>

namespace k4748dsp
{

/** Gated loudness of a stream of 100 ms block powers: the integrated loudness of its 400 ms
    blocks (one every 100 ms) and the loudness range of its 3 s short-term values (one every
    second), both gated in the power domain. Push never allocates and never sorts. */
class LoudnessAccumulator
{
public:
    static constexpr int ringLength = 30;     // 3 s of 100 ms blocks
    static constexpr int momentaryBlocks = 4; // 400 ms
    static constexpr int shortTermEvery = 10; // one short-term value per second

    /** Allocates the bins of both measures; they count any length of programme. */
    void prepare();

    void reset() noexcept;

    void push (double blockPower) noexcept;

    float integrated() const noexcept { return integratedLufs; }
    float range() const noexcept { return rangeLu; }

private:
    std::array<double, ringLength> ring{};
    int writeIndex = 0;
    int fill = 0;
    int decimation = 0;
    GatedLoudness gated;
    LoudnessRange shortTerm;
    float integratedLufs = -140.0f;
    float rangeLu = 0.0f;
};

} // namespace k4748dsp
