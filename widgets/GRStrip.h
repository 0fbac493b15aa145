#pragma once

// The gain-reduction strip. The processor and the editor exchange its samples;
// the component itself joins with the meter widgets.
class GRStrip
{
public:
    /** Both in dB, 0 or negative; the fast value includes the limiter's held peak. */
    struct GRSample
    {
        float sustained = 0.0f;
        float fast = 0.0f;
    };
};
