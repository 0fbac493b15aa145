#pragma once

#include <vector>

namespace k4748dsp
{

/** The input Gain at the base rate: a linear move of fixed length to each new target,
    with the per-sample gains of the current piece. */
struct InputGainRamp
{
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int remaining = 0;
    int length = 1;
    std::vector<float> values; // per-sample gains of the current piece

    void prepare (int rampLength, int maxBlock, float gain)
    {
        length = rampLength < 1 ? 1 : rampLength;
        values.assign ((size_t) (maxBlock < 1 ? 1 : maxBlock), 1.0f);
        jumpTo (gain);
    }

    void jumpTo (float gain) noexcept
    {
        current = target = gain;
        step = 0.0f;
        remaining = 0;
    }

    /** Starts a move when the target changed; true when this piece needs per-sample gains. */
    bool begin (float newTarget, int n) noexcept
    {
        if (newTarget != target)
        {
            target = newTarget;
            step = (newTarget - current) / (float) length;
            remaining = length;
        }

        if (remaining != 0 && n > (int) values.size())
            jumpTo (newTarget);

        if (remaining == 0)
            return false;

        for (int i = 0; i < n; ++i)
        {
            if (remaining > 0)
            {
                current += step;
                if (--remaining == 0)
                    current = target;
            }
            values[(size_t) i] = current;
        }
        return true;
    }
};

} // namespace k4748dsp
