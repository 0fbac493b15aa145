#pragma once

#include <string>
#include <utility>
#include <vector>

// Runs one test of this binary again in a fresh child process, so that what a
// process does once (the first processor's start-up steps) happens again, and
// a crash or a hang ends the child rather than the test run.
namespace testsupport
{
struct ChildOutcome
{
    bool started = false;
    bool hung = false;    // still running at the watchdog's time, then killed
    bool crashed = false; // ended by a signal
    int exitStatus = -1;

    bool passed() const noexcept { return started && ! hung && ! crashed && exitStatus == 0; }
};

/** The environment is this process's own plus the given variables. The
    watchdog is generous: it only turns a hang into a failure. A non-empty
    path receives the child's standard output or error in place of ours. */
ChildOutcome runTestInChild (const std::string& gtestFilter,
                             const std::vector<std::pair<std::string, std::string>>& variables,
                             int watchdogSeconds,
                             const std::string& stdoutPath = {},
                             const std::string& stderrPath = {});

} // namespace testsupport
