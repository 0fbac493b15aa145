#include "ChildTest.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
ChildOutcome runTestInChild (const std::string& gtestFilter,
                             const std::vector<std::pair<std::string, std::string>>& variables,
                             int watchdogSeconds)
{
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    const std::string filterArgument = "--gtest_filter=" + gtestFilter;

    std::vector<std::string> added;
    for (const auto& [name, value] : variables)
        added.push_back (name + "=" + value);

    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back (*e);
    for (auto& variable : added)
        environment.push_back (variable.data());
    environment.push_back (nullptr);

    char program[] = "/proc/self/exe";
    char* const arguments[] = { program, const_cast<char*> (filterArgument.c_str()), nullptr };

    ChildOutcome outcome;
    const pid_t child = fork();
    if (child < 0)
        return outcome;

    if (child == 0)
    {
        execve (program, arguments, environment.data());
        _exit (127);
    }

    outcome.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (watchdogSeconds);
    int status = 0;

    for (;;)
    {
        const pid_t done = waitpid (child, &status, WNOHANG);
        if (done == child)
            break;

        if (done < 0 && errno != EINTR)
            return outcome;

        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            outcome.hung = true;
            return outcome;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    if (WIFSIGNALED (status))
        outcome.crashed = true;
    else if (WIFEXITED (status))
        outcome.exitStatus = WEXITSTATUS (status);
    return outcome;
}

} // namespace testsupport
