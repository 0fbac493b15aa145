#include "TestClock.h"

#include "platform/Platform.h"

#include <atomic>

namespace
{
// Far from 0, so a first block never looks late against an unset expectation.
std::atomic<double> nowMs { 1.0e6 };

double read() noexcept { return nowMs.load (std::memory_order_relaxed); }

// In place before the first test runs.
struct Installer
{
    Installer() noexcept { platform::setClockOverride (read); }
} installer;
} // namespace

namespace testsupport::testclock
{
void install() noexcept { platform::setClockOverride (read); }

double now() noexcept { return read(); }

void set (double ms) noexcept { nowMs.store (ms, std::memory_order_relaxed); }

void advance (double ms) noexcept
{
    auto current = nowMs.load (std::memory_order_relaxed);
    while (! nowMs.compare_exchange_weak (current, current + ms, std::memory_order_relaxed))
    {
    }
}

void advanceBySamples (int samples, double sampleRate) noexcept
{
    if (sampleRate > 0.0)
        advance ((double) samples * 1000.0 / sampleRate);
}

} // namespace testsupport::testclock
