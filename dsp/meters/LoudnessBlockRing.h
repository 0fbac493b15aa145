#pragma once

#include <array>

namespace k4748dsp
{

// Collects per-sample channel power into 100 ms blocks and keeps the last 30 block powers,
// enough for the 400 ms and 3 s windows.
class LoudnessBlockRing
{
public:
    static constexpr int ringLength = 30;
    static constexpr int momentaryBlocks = 4;

    void setBlockLength (int samplesPerBlock) noexcept;
    int getBlockLength() const noexcept { return blockLength; }

    void reset() noexcept;

    /** Adds one sample's power; true when this completed a block, which is then in the ring. */
    bool add (double power) noexcept
    {
        sum += power;
        if (++count < blockLength)
            return false;
        push (sum / static_cast<double> (count));
        sum = 0.0;
        count = 0;
        return true;
    }

    /** Pushes a finished block power directly. */
    void push (double blockPower) noexcept;

    int getFill() const noexcept { return fill; }

    /** True while a block has samples but is not finished. */
    bool hasPartialBlock() const noexcept { return count > 0; }

    /** Mean power of the last min(n, fill) blocks; 0 when empty. */
    double meanOfLast (int n) const noexcept;

private:
    std::array<double, ringLength> ring{};
    int writeIndex = 0;
    int fill = 0;
    int blockLength = 4800;
    int count = 0;
    double sum = 0.0;
};

} // namespace k4748dsp
