#pragma once

// The platform's high-resolution clock as the tests hold it: time moves only when a test moves
// it, so a render's outcome never depends on how fast the machine runs. Installed for the
// whole test run; a test that restores the real clock installs this one again when done.
namespace testsupport::testclock
{
void install() noexcept;

double now() noexcept;
void set (double ms) noexcept;
void advance (double ms) noexcept;

/** Moves the clock on by the duration of a block of samples at a rate. */
void advanceBySamples (int samples, double sampleRate) noexcept;

} // namespace testsupport::testclock
