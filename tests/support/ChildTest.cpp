/*
 * Runs the current executable again with a test filter and an adjusted environment, and reports
 * how that run ended. The parent prepares the arguments and environment, forks, and then polls the
 * child until it ends or the watchdog time passes. The child only redirects its output and calls
 * execve. A failed fork leaves the outcome at its defaults, which do not count as passed.
 */
#include "ChildTest.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
ChildOutcome runTestInChild (const std::string& gtestFilter,
                             const std::vector<std::pair<std::string, std::string>>& variables,
                             int watchdogSeconds,
                             const std::string& stdoutPath,
                             const std::string& stderrPath)
{
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    const std::string filterArgument = "--gtest_filter=" + gtestFilter;

    std::vector<std::string> added;
    for (const auto& [name, value] : variables)
        added.push_back (name + "=" + value);

    // A given variable replaces an inherited one of that name: getenv takes the first it meets.
    const auto isReplaced = [&variables] (const char* entry)
    {
        // The equals sign must follow directly: with FOO given, FOO=1 is replaced but FOOBAR=1 is
        // kept.
        for (const auto& variable : variables)
            if (std::strncmp (entry, variable.first.c_str(), variable.first.size()) == 0 && entry[variable.first.size()] == '=')
                return true;
        return false;
    };
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (! isReplaced (*e))
            environment.push_back (*e);
    // These pointers lead into the strings of added, so that vector must be complete by now and
    // outlive the execve call.
    for (auto& variable : added)
        environment.push_back (variable.data());
    // execve finds the end of the list by this null entry.
    environment.push_back (nullptr);

    char program[] = "/proc/self/exe";
    char* const arguments[] = {program, const_cast<char*> (filterArgument.c_str()), nullptr};

    ChildOutcome outcome;
    const pid_t child = fork();
    if (child < 0)
        return outcome;

    if (child == 0)
    {
        const auto redirect = [] (const std::string& path, int stream)
        {
            if (path.empty())
                return true;
            const int fd = open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return fd >= 0 && dup2 (fd, stream) >= 0 && close (fd) == 0;
        };
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        if (! redirect (stdoutPath, STDOUT_FILENO) || ! redirect (stderrPath, STDERR_FILENO))
            _exit (126);
        execve (program, arguments, environment.data());
        _exit (127);
    }

    // This records only that fork succeeded; a failed redirect or execve shows up later as exit
    // status 126 or 127.
    outcome.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (watchdogSeconds);
    int status = 0;

    for (;;)
    {
        // With WNOHANG the call returns 0 while the child is still running, and the loop goes on
        // to the deadline check.
        const pid_t done = waitpid (child, &status, WNOHANG);
        if (done == child)
            break;

        if (done < 0 && errno != EINTR)
            return outcome;

        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (child, SIGKILL);
            // Waiting without WNOHANG after the kill reaps the child, so no zombie remains. Its
            // status is not examined, so a hang is not also reported as a crash.
            waitpid (child, &status, 0);
            outcome.hung = true;
            return outcome;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // After a signal there is no exit status, and exitStatus stays at -1.
    if (WIFSIGNALED (status))
        outcome.crashed = true;
    else if (WIFEXITED (status))
        outcome.exitStatus = WEXITSTATUS (status);
    return outcome;
}

} // namespace testsupport
