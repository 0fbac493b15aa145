#pragma once

#include <cstring>

// out[i] = expression for i in [0, n), the expression reading the input as v: whole values of
// the vector type D, then the rest one double at a time. A macro, so the loop and the math it
// inlines take the instruction set of the function it is written in.
#define TIDEWELL_LANE_LOOP(D, expression)                                                                                        \
    constexpr int lanes = static_cast<int> (sizeof (D) / sizeof (double));                                                       \
    int i = 0;                                                                                                                   \
    for (; i + lanes <= n; i += lanes)                                                                                           \
    {                                                                                                                            \
        D v;                                                                                                                     \
        std::memcpy (&v, in + i, sizeof (v));                                                                                    \
        v = expression;                                                                                                          \
        std::memcpy (out + i, &v, sizeof (v));                                                                                   \
    }                                                                                                                            \
    for (; i < n; ++i)                                                                                                           \
    {                                                                                                                            \
        double v = in[i];                                                                                                        \
        out[i] = expression;                                                                                                     \
    }
