/*
 * Checks a web address or path and, if it passes, starts xdg-open with it as the single argument.
 * Both public openers end in launch(), which calls the installed override or else
 * launchDetached(). That one prepares everything that allocates memory, forks twice, and learns
 * from a pipe whether the exec worked. The result tells only whether the handler started, not
 * whether it could show the target.
 */
#include "platform/Opener.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform
{
namespace
{
std::mutex launcherMutex;
Launcher launcherOverride;

// The handler's full path from PATH, found before forking: the child may only make async-signal-safe calls.
juce::String findOnPath (const char* program)
{
    const char* path = std::getenv ("PATH");
    const juce::String searchPath =
        path != nullptr && *path != 0 ? juce::String (path) : juce::String ("/usr/local/bin:/usr/bin:/bin");

    for (const auto& dir : juce::StringArray::fromTokens (searchPath, ":", {}))
    {
        // Relative entries are skipped, and so is an empty one, which by convention means the
        // current directory.
        if (! juce::File::isAbsolutePath (dir))
            continue;

        const auto candidate = juce::File (dir).getChildFile (program).getFullPathName();
        struct stat st
        {
        };
        if (::stat (candidate.toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode) && ::access (candidate.toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The report pipe sits on fd 3 (close-on-exec, so a successful exec closes it); everything above goes.
[[noreturn]] void execInGrandchild (const char* program, char* const* argv) noexcept
{
    // Nothing of the host's signal mask or open files reaches the handler.
    sigset_t none;
    // A signal mask survives exec, so signals blocked in the calling thread would stay blocked in
    // the handler.
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);
#ifdef SYS_close_range
    // One call closes everything from 4 up. Where it is unavailable or fails, the loop below
    // closes 4 to 1023 instead.
    if (syscall (SYS_close_range, 4u, ~0u, 0u) != 0)
#endif
        for (int fd = 4; fd < 1024; ++fd)
            ::close (fd);

    if (const int devNull = ::open ("/dev/null", O_RDONLY); devNull >= 0)
    {
        ::dup2 (devNull, 0);
        // If descriptor 0 was closed, open() may return 0 itself, and closing it here would take
        // standard input away again.
        if (devNull > 2)
            ::close (devNull);
    }
    ::execve (program, argv, environ);
    // Reached only when execve failed. The error number is saved before write() can change errno.
    const int error = errno;
    [[maybe_unused]] const auto written = ::write (3, &error, sizeof (error));
    _exit (127);
}

// Forks twice so the handler belongs to init and leaves no zombie behind; a close-on-exec pipe
// tells whether the exec itself succeeded.
juce::String launchDetached (const juce::StringArray& args)
{
    if (args.isEmpty())
        return "Nothing to start.";

    const auto program = findOnPath (args[0].toRawUTF8());
    if (program.isEmpty())
        return args[0] + " was not found, so nothing can be opened.";

    // The strings are copied before the fork, because allocating in the child could deadlock on a
    // lock another thread held. All are stored before any pointer is taken, since growing the
    // vector would move them.
    std::vector<std::string> storage;
    for (const auto& a : args)
        storage.emplace_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    const std::string programPath = program.toStdString();

    int report[2];
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return juce::String ("Could not start ") + args[0] + ": " + juce::String (std::strerror (errno));

    const pid_t child = ::fork();
    if (child < 0)
    {
        // Saved first, because the close calls may overwrite errno.
        const int error = errno;
        ::close (report[0]);
        ::close (report[1]);
        return juce::String ("Could not start ") + args[0] + ": " + juce::String (std::strerror (error));
    }

    if (child == 0)
    {
        // Only async-signal-safe calls from here on: the host may run other threads.
        ::close (report[0]);
        // dup3 fails when both descriptors are equal, so a pipe end already on 3 is left alone.
        // The flag is passed again because a duplicate does not inherit close-on-exec.
        if (report[1] != 3)
        {
            if (::dup3 (report[1], 3, O_CLOEXEC) < 0)
                _exit (1);
            ::close (report[1]);
        }
        ::setsid(); // out of the host's session and process group
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            execInGrandchild (programPath.c_str(), argv.data());
        // _exit skips the host's exit handlers and stdio buffers, which the fork duplicated.
        _exit (grandchild < 0 ? 1 : 0);
    }

    ::close (report[1]);
    // This wait is short: the first child exits right after the second fork, whatever the handler
    // does. A signal only restarts the wait.
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    // A successful exec closes the last write end, so read() returns 0; a failed one delivers a
    // whole int. The parent had to close its own write end first, or the end of the pipe would
    // never come.
    int execError = 0;
    ssize_t got = 0;
    do
        got = ::read (report[0], &execError, sizeof (execError));
    while (got < 0 && errno == EINTR);
    ::close (report[0]);

    // Covers a failed dup3 or second fork, for which the child exits with 1 and no error number.
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return juce::String ("Could not start ") + args[0] + ".";
    if (got == (ssize_t)sizeof (execError))
        return juce::String ("Could not start ") + args[0] + ": " + juce::String (std::strerror (execError));
    return {};
}

OpenResult launch (const juce::String& argument)
{
    // The launcher is copied under the lock and called outside it, so it may call
    // setLauncherOverride() without deadlocking.
    Launcher launcher;
    {
        const std::scoped_lock lock (launcherMutex);
        launcher = launcherOverride;
    }

    const juce::StringArray argv{"xdg-open", argument};
    return {launcher ? launcher (argv) : launchDetached (argv)};
}

bool hasSpaceOrControl (const juce::String& s)
{
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Besides ASCII, this catches the control range 0x80 to 0x9f and Unicode spaces.
        if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || juce::CharacterFunctions::isWhitespace (c))
            return true;
    }
    return false;
}
} // namespace

OpenResult openWebAddress (const juce::String& address)
{
    static const juce::String scheme ("https://");

    if (! address.startsWithIgnoreCase (scheme))
        return {"Only https:// web addresses are opened."};

    if (hasSpaceOrControl (address))
        return {"The web address contains spaces or control characters."};

    const auto rest = address.substring (scheme.length());
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    if (host.isEmpty())
        return {"The web address names no site."};

    return launch (address);
}

OpenResult openFileOrFolder (const juce::File& target)
{
    const auto path = target.getFullPathName();
    if (path.isEmpty() || ! path.startsWithChar ('/'))
        return {"No file or folder was given."};

    struct stat st
    {
    };
    // stat follows links, so the type and mode bits tested below are those of a link's target.
    if (::stat (path.toRawUTF8(), &st) != 0)
        return {path + " does not exist."};

    // Folders are handled before the execute-bit test, since a folder normally has those bits set
    // to allow entry.
    if (S_ISDIR (st.st_mode))
        return launch (path);

    if (! S_ISREG (st.st_mode))
        return {path + " is not a file or folder."};

    // A handler may run a program or a desktop entry it is given: such files are never handed on.
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || target.hasFileExtension (".desktop"))
        return {path + " is a program, and programs are not opened from here."};

    return launch (path);
}

void setLauncherOverride (Launcher launcher)
{
    const std::scoped_lock lock (launcherMutex);
    launcherOverride = std::move (launcher);
}
} // namespace platform
