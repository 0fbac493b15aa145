#pragma once

#include <juce_core/juce_core.h>

// Runs one test of this binary again in a child process whose file-size limit
// (RLIMIT_FSIZE, what `ulimit -f` sets) is small, with SIGXFSZ ignored so that
// writes past the limit fail with EFBIG as on a full disk. The child finds
// its job through the environment variable name=value.
namespace testsupport
{
/** The child's exit status, or -1 when it could not be started or was killed. */
int runTestInFileSizeLimitedChild (const char* gtestFilter, long limitBytes, const char* name, const juce::String& value);

} // namespace testsupport
