#pragma once

#include <cstdint>

// The editor's wrapping millisecond clock (open time, help pins, late width restore). Tests
// replace it to drive deadlines and the counter's wrap without waiting. Message thread only.
namespace editorclock
{
std::uint32_t now() noexcept;

/** The signed 32-bit difference a - b, correct across the counter's wrap. */
inline std::int32_t difference (std::uint32_t a, std::uint32_t b) noexcept
{
    return (std::int32_t) (a - b);
}

/** now + ms as a deadline, where 0 means "none": a sum of 0 becomes 1. */
inline std::uint32_t deadlineAfter (std::uint32_t ms) noexcept
{
    const auto deadline = now() + ms;
    return deadline == 0 ? 1u : deadline;
}

/** True once a set deadline (non-zero) has been reached. */
inline bool hasPassed (std::uint32_t deadline) noexcept
{
    return deadline != 0 && difference (now(), deadline) >= 0;
}

using Source = std::uint32_t (*)() noexcept;

/** nullptr restores the platform's counter. */
void setSource (Source source) noexcept;
} // namespace editorclock
