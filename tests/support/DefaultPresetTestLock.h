#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
/** Serialises everything that touches the bank's one Default (writing it, and
    building a processor, which writes it when missing) across the processes a
    parallel test run starts. One object per process: POSIX record locks belong
    to the process, so a second object closing its handle would free the first. */
inline juce::InterProcessLock& defaultPresetTestLock()
{
    static juce::InterProcessLock lock { "K4748TidewellDefaultTests" };
    return lock;
}
} // namespace testsupport
