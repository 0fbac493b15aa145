#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace k4748dsp
{

// Inline, branch-free logarithm and exponential for the per-sample level math.
// They agree with the library functions within a few ulp, and loops over them
// vectorise, which a call into the library never does.
namespace fastmath
{
namespace detail
{
inline constexpr std::uint64_t mantissaMask = 0x000fffffffffffffull;
inline constexpr std::uint64_t oneBits = 0x3ff0000000000000ull;

// 2^52 + 2^51: adding it rounds to an integer held in the low mantissa bits.
inline constexpr double shifter = 6755399441055744.0;
inline constexpr std::uint64_t shifterBits = 0x4338000000000000ull;

// 2^52: an integer below 2^52 or'ed into its mantissa reads back exactly after subtracting it.
inline constexpr double twoPow52 = 4503599627370496.0;
inline constexpr std::uint64_t twoPow52Bits = 0x4330000000000000ull;

// ln 2 in two parts: n x ln2Hi is exact for every exponent n a double has.
inline constexpr double ln2Hi = std::bit_cast<double> (std::bit_cast<std::uint64_t> (std::numbers::ln2) & 0xffffffffffe00000ull);
inline constexpr double ln2Lo = static_cast<double> (std::numbers::ln2_v<long double> - static_cast<long double> (ln2Hi));

// Beyond these the exponential would leave the normal range.
inline constexpr double expLow = -708.0;
inline constexpr double expHigh = 709.0;
} // namespace detail

/** Two doubles in one SSE2 register, which every x86-64 has: arithmetic, comparisons and ?:
    work lane by lane. */
using Double2 = double __attribute__ ((vector_size (16)));
using Bits2 = std::uint64_t __attribute__ ((vector_size (16)));

/** Four doubles in one AVX register: only for code built for AVX2 (see FastMath.cpp). */
using Double4 = double __attribute__ ((vector_size (32)));
using Bits4 = std::uint64_t __attribute__ ((vector_size (32)));

/** Eight doubles in one AVX-512 register: only for code built for AVX-512F, with contraction
    off so that no multiply and add fuse where the narrower forms keep them apart. */
using Double8 = double __attribute__ ((vector_size (64)));
using Bits8 = std::uint64_t __attribute__ ((vector_size (64)));

/** out[i] = 20 log10 (in[i]) for positive normal in[i] (+inf gives a finite level); in and
    out may be the same array. Eight at a time with AVX-512F, four with AVX2, else two: the
    same bits at every width. */
void gainToDbArray (const double* in, double* out, int n) noexcept;

/** out[i] = 10^(in[i] / 20) for finite in[i]; in and out may be the same array. */
void dbToGainArray (const double* in, double* out, int n) noexcept;

/** Two doubles from memory that need not be aligned. */
inline Double2 load2 (const double* p) noexcept
{
    Double2 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store2 (double* p, Double2 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

namespace detail
{
template <typename D>
struct BitsOf
{
    using Type = std::uint64_t;
};

template <>
struct BitsOf<Double2>
{
    using Type = Bits2;
};

template <>
struct BitsOf<Double4>
{
    using Type = Bits4;
};

template <>
struct BitsOf<Double8>
{
    using Type = Bits8;
};

template <typename D>
[[gnu::always_inline]] inline D splat (double v) noexcept
{
    if constexpr (std::is_same_v<D, Double8>)
        return Double8{v, v, v, v, v, v, v, v};
    else if constexpr (std::is_same_v<D, Double4>)
        return Double4{v, v, v, v};
    else if constexpr (std::is_same_v<D, Double2>)
        return Double2{v, v};
    else
        return v;
}
} // namespace detail

/** Natural logarithm of a positive normal number; +inf gives 1024 ln 2. Zero,
    subnormals, negatives and NaN are the caller's to keep out. */
template <typename D>
[[gnu::always_inline]] inline D log (D x) noexcept
{
    using namespace detail;
    using U = typename BitsOf<D>::Type;
    const auto bits = std::bit_cast<U> (x);
    D k = std::bit_cast<D> ((bits >> 52) | twoPow52Bits) - twoPow52 - 1023.0;
    D m = std::bit_cast<D> ((bits & mantissaMask) | oneBits);

    // m in [sqrt 1/2, sqrt 2) keeps the series short.
    const auto high = m > std::numbers::sqrt2;
    m = high ? m * 0.5 : m;
    k = high ? k + 1.0 : k;

    // log m = 2 atanh (s), s = (m - 1) / (m + 1), |s| < 0.172: the series to s^21 is exact to rounding.
    const D f = m - 1.0;
    const D s = f / (2.0 + f);
    const D z = s * s;
    D p = splat<D> (1.0 / 21.0);
    p = p * z + 1.0 / 19.0;
    p = p * z + 1.0 / 17.0;
    p = p * z + 1.0 / 15.0;
    p = p * z + 1.0 / 13.0;
    p = p * z + 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z + 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z + 1.0 / 3.0;
    const D twoS = s + s;
    return k * ln2Hi + (twoS + (twoS * z * p + k * ln2Lo));
}

/** e^x for finite x; beyond the normal range it saturates at e^-708 and e^709. */
template <typename D>
[[gnu::always_inline]] inline D exp (D x) noexcept
{
    using namespace detail;
    using U = typename BitsOf<D>::Type;
    x = x < expLow ? splat<D> (expLow) : (x > expHigh ? splat<D> (expHigh) : x);
    const D t = x * (1.0 / std::numbers::ln2) + shifter;
    const D n = t - shifter;
    const D r = (x - n * ln2Hi) - n * ln2Lo;

    // |r| <= ln 2 / 2: Taylor to r^13 / 13! is exact to rounding.
    D p = splat<D> (1.0 / 6227020800.0);
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;

    const auto scale = std::bit_cast<D> ((std::bit_cast<U> (t) - shifterBits + 1023u) << 52);
    return p * scale;
}

inline constexpr double dbPerNeper = 20.0 / std::numbers::ln10;
inline constexpr double nepersPerDb = std::numbers::ln10 / 20.0;

/** 20 log10 (x) for a positive normal x. */
template <typename D>
[[gnu::always_inline]] inline D gainToDb (D x) noexcept
{
    return fastmath::log (x) * dbPerNeper;
}

/** 10^(db / 20) for finite db. */
template <typename D>
[[gnu::always_inline]] inline D dbToGain (D db) noexcept
{
    return fastmath::exp (db * nepersPerDb);
}

/** tanh (x) for x >= 0 (NaN is the caller's to keep out). */
template <typename D>
[[gnu::always_inline]] inline D tanhPositive (D x) noexcept
{
    // tanh (x) is 1 to rounding beyond 20.
    constexpr double saturation = 20.0;
    const D u = fastmath::exp (-2.0 * (x < saturation ? x : detail::splat<D> (saturation)));
    return (1.0 - u) / (1.0 + u);
}
} // namespace fastmath

} // namespace k4748dsp
