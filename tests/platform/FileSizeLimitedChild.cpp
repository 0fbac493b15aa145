/*
 * Re-executes the running test binary with a single gtest filter under a lowered file-size limit
 * and hands back the child's exit status.
 */
#include "FileSizeLimitedChild.h"

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport
{
int runTestInFileSizeLimitedChild (const char* gtestFilter, long limitBytes, const char* name, const juce::String& value)
{
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    const std::string filterArgument = std::string ("--gtest_filter=") + gtestFilter;
    const std::string variable = std::string (name) + "=" + value.toStdString();

    // The entries borrow their storage from environ and from variable, so neither may change
    // before execve has read them.
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back (*e);
    environment.push_back (const_cast<char*> (variable.c_str()));
    environment.push_back (nullptr);

    char program[] = "/proc/self/exe";
    char* const arguments[] = { program, const_cast<char*> (filterArgument.c_str()), nullptr };
    const rlimit limit { (rlim_t) limitBytes, (rlim_t) limitBytes };

    const pid_t child = fork();
    if (child < 0)
        return -1;

    if (child == 0)
    {
        // An ignored signal and a resource limit both survive execve, so what is set here still
        // holds in the new program image.
        signal (SIGXFSZ, SIG_IGN);
        setrlimit (RLIMIT_FSIZE, &limit);
        execve (program, arguments, environment.data());
        // Reached only when execve fails. _exit skips the exit handlers and buffered output that
        // fork copied from the parent.
        _exit (127);
    }

    int status = 0;
    if (waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}

} // namespace testsupport
