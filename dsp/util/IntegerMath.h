#pragma once

#include <cmath>
#include <type_traits>

namespace k4748dsp
{
/** a / b rounded towards minus infinity (b != 0). */
template <typename A, typename B> constexpr std::common_type_t<A, B> floorDiv (A a, B b) noexcept
{
    static_assert (std::is_integral_v<A> && std::is_integral_v<B>);
    using T = std::common_type_t<A, B>;
    const T q = (T)a / (T)b;
    return ((T)a % (T)b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

/** a / b rounded towards plus infinity (b != 0). */
template <typename A, typename B> constexpr std::common_type_t<A, B> ceilDiv (A a, B b) noexcept
{
    return -floorDiv (-a, b);
}

/** a modulo m in [0, m) for m > 0, also for negative a. */
template <typename A, typename B> constexpr std::common_type_t<A, B> floorMod (A a, B m) noexcept
{
    static_assert (std::is_integral_v<A> && std::is_integral_v<B>);
    using T = std::common_type_t<A, B>;
    return (((T)a % (T)m) + (T)m) % (T)m;
}

/** Rounds to the nearest whole number, halves to the even one, whatever the FPU rounding mode.
    Non-finite values come back unchanged. */
inline double roundHalfToEven (double x) noexcept
{
    const double down = std::floor (x);
    const double fraction = x - down; // exact for every finite double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (down, 2.0) != 0.0))
        return down + 1.0;
    return down;
}
} // namespace k4748dsp
