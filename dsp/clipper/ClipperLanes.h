#pragma once

#include "dsp/clipper/Clipper.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace k4748dsp
{

// Helpers for the clipper's channels side by side: D is a vector of doubles with one channel
// per lane (two lanes, or four in code built for AVX2, into which all of this is inlined).
namespace clipperlanes
{
template <typename D> constexpr int lanesOf = static_cast<int> (sizeof (D) / sizeof (double));

template <typename D> using MaskOf = decltype (D{} < D{});

template <typename D> [[gnu::always_inline]] inline D splat (double v) noexcept
{
    if constexpr (lanesOf<D> == 4)
        return D{v, v, v, v};
    else
        return D{v, v};
}

template <typename D> [[gnu::always_inline]] inline D load (const double* p) noexcept
{
    D v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V> [[gnu::always_inline]] inline void store (void* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// One bit per lane, as movemask gives it.
template <typename D> [[gnu::always_inline]] inline int maskBits (MaskOf<D> m) noexcept
{
    __m128d halves[lanesOf<D> / 2];
    std::memcpy (halves, &m, sizeof (m));

    if constexpr (lanesOf<D> == 4)
        return _mm_movemask_pd (halves[0]) | (_mm_movemask_pd (halves[1]) << 2);
    else
        return _mm_movemask_pd (halves[0]);
}

template <typename D> [[gnu::always_inline]] inline D magnitudeOf (D v) noexcept
{
    return std::bit_cast<D> (std::bit_cast<MaskOf<D>> (v) & 0x7fffffffffffffffll);
}

// A square of samples turned over: lane l of row i becomes lane i of row l. Its own inverse.
template <typename D> [[gnu::always_inline]] inline void transpose (D* r) noexcept
{
    if constexpr (lanesOf<D> == 4)
    {
        const D ab0 = __builtin_shufflevector (r[0], r[1], 0, 4, 2, 6), ab1 = __builtin_shufflevector (r[0], r[1], 1, 5, 3, 7);
        const D cd0 = __builtin_shufflevector (r[2], r[3], 0, 4, 2, 6), cd1 = __builtin_shufflevector (r[2], r[3], 1, 5, 3, 7);
        r[0] = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
        r[2] = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
        r[3] = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
    }
    else
    {
        const D a = r[0];
        r[0] = __builtin_shufflevector (a, r[1], 0, 2);
        r[1] = __builtin_shufflevector (a, r[1], 1, 3);
    }
}

// The lanes' samples sample after sample: out[j x lanes + l] = x[l][j], or its magnitude.
template <typename D, bool magnitude>
[[gnu::always_inline]] inline void interleave (const double* const* x, double* out, int n) noexcept
{
    constexpr int L = lanesOf<D>;
    int j = 0;

    for (; j + L <= n; j += L)
    {
        D r[L];

        for (int l = 0; l < L; ++l)
            r[l] = load<D> (x[l] + j);

        transpose (r);

        for (int l = 0; l < L; ++l)
            store (out + (j + l) * L, magnitude ? magnitudeOf (r[l]) : r[l]);
    }

    for (; j < n; ++j)
        for (int l = 0; l < L; ++l)
            out[j * L + l] = magnitude ? std::abs (x[l][j]) : x[l][j];
}

// interleave undone: x[l][j] = in[j x lanes + l].
template <typename D> [[gnu::always_inline]] inline void deinterleave (const double* in, double* const* x, int n) noexcept
{
    constexpr int L = lanesOf<D>;
    int j = 0;

    for (; j + L <= n; j += L)
    {
        D r[L];

        for (int l = 0; l < L; ++l)
            r[l] = load<D> (in + (j + l) * L);

        transpose (r);

        for (int l = 0; l < L; ++l)
            store (x[l] + j, r[l]);
    }

    for (; j < n; ++j)
        for (int l = 0; l < L; ++l)
            x[l][j] = in[j * L + l];
}

// A biquad in every lane over interleaved samples, in place, with the one-channel form's
// operations in its order; state holds x1, x2, y1, y2. With a limit, std::clamp follows.
template <typename D, bool clamped>
[[gnu::always_inline]] inline void filterLanes (const Clipper::Biquad& f, D* state, double* v, int n, double limit) noexcept
{
    constexpr int L = lanesOf<D>;
    const D b0 = splat<D> (f.b0), b1 = splat<D> (f.b1), b2 = splat<D> (f.b2), a1 = splat<D> (f.a1), a2 = splat<D> (f.a2);
    const D low = splat<D> (-limit), high = splat<D> (limit);
    D x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];

    for (int j = 0; j < n; ++j)
    {
        const D x = load<D> (v + j * L);
        const D y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;

        if constexpr (clamped)
            store (v + j * L, y < low ? low : (high < y ? high : y)); // std::clamp (y, low, high)
        else
            store (v + j * L, y);
    }

    state[0] = x1;
    state[1] = x2;
    state[2] = y1;
    state[3] = y2;
}
} // namespace clipperlanes

} // namespace k4748dsp
