#pragma once

#include <cstdint>

// The browser's wrapping millisecond clock (status line, outside catcher). Tests replace it to
// drive 4000 ms, 400 ms and the counter's wrap without waiting. Message thread only.
namespace browserclock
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

using Source = std::uint32_t (*)() noexcept;

/** nullptr restores the platform's counter. */
void setSource (Source source) noexcept;
} // namespace browserclock
