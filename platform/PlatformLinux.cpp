/*
 * Supplies clocks, sleeping, special folders and file attributes from POSIX calls and the XDG
 * settings. Folder requests look at the test overrides first, then find the home folder and derive
 * the configuration or documents path from it. The folder overrides are shared under a mutex and
 * the clock override is an atomic pointer, so tests may set them from another thread. Derived
 * folders are not created or checked for existence here.
 */
#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Relaxed order is enough because only the pointer itself is shared, with no other data published
// through it.
std::atomic<ClockFunction> clockOverride { nullptr };

double monotonicMillis() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    // 2 s and 500000 ns give 2000.5 ms.
    return (double) ts.tv_sec * 1000.0 + (double) ts.tv_nsec * 1.0e-6;
}

std::mutex overrideMutex;
std::map<SpecialFolder, juce::File> folderOverrides;

bool isUsableAbsoluteFolder (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File f (path);
    return f.isDirectory() && f != juce::File ("/");
}

juce::String homeFolderPath()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && isUsableAbsoluteFolder (home))
        return juce::File (home).getFullPathName();

    // HOME was unset or unusable, so the password database decides. Its record lies in static
    // storage that a later lookup may overwrite, hence the immediate copy.
    if (const passwd* pw = getpwuid (getuid()); pw != nullptr && pw->pw_dir != nullptr && isUsableAbsoluteFolder (pw->pw_dir))
        return juce::File (pw->pw_dir).getFullPathName();

    return {};
}

juce::String configHomePath (const juce::String& home)
{
    // A relative value is ignored. The folder need not exist yet.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg).getFullPathName();

    return home + "/.config";
}

// The Documents entry of user-dirs.dirs, with $HOME expanded; empty when absent or unusable.
juce::String xdgDocumentsPath (const juce::String& home)
{
    const juce::File dirsFile (configHomePath (home) + "/user-dirs.dirs");
    if (! dirsFile.existsAsFile())
        return {};

    juce::StringArray lines;
    dirsFile.readLines (lines);

    for (auto line : lines)
    {
        line = line.trim();
        // The first matching line decides: if its value is unusable the search ends with an empty
        // result. A line commented out with # does not match.
        if (! line.startsWith ("XDG_DOCUMENTS_DIR="))
            continue;

        // With home /home/u, the value "$HOME/Papers" in quotes becomes /home/u/Papers.
        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        value = value.replace ("$HOME", home).replace ("${HOME}", home);

        // xdg-user-dirs points a disabled folder at $HOME itself.
        if (! juce::File::isAbsolutePath (value) || juce::File (value) == juce::File (home))
            return {};

        return juce::File (value).getFullPathName();
    }

    return {};
}

std::optional<juce::File> overrideFor (SpecialFolder which)
{
    std::lock_guard<std::mutex> lock (overrideMutex);
    if (auto it = folderOverrides.find (which); it != folderOverrides.end())
        return it->second;
    return std::nullopt;
}
} // namespace

double threadCpuSeconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

double highResolutionMillis() noexcept
{
    // Only this clock follows the override; millisecondCounter() and threadCpuSeconds() keep
    // reading the system.
    if (auto clock = clockOverride.load (std::memory_order_relaxed))
        return clock();
    return monotonicMillis();
}

std::uint32_t millisecondCounter() noexcept
{
    // Converting a double too large for 32 bits directly would be undefined. Going through 64 bits
    // makes it wrap instead: 4294967297 ms becomes 1, and a full round takes about 49.7 days.
    return (std::uint32_t) (std::int64_t) monotonicMillis();
}

void sleepMillis (int milliseconds) noexcept
{
    if (milliseconds <= 0)
    {
        yieldThread();
        return;
    }

    // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time left back into ts, so an
    // interrupted sleep resumes rather than starting over.
    timespec ts { milliseconds / 1000, (long) (milliseconds % 1000) * 1000000L };
    while (nanosleep (&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

void yieldThread() noexcept
{
    sched_yield();
}

void setClockOverride (ClockFunction clock) noexcept
{
    clockOverride.store (clock, std::memory_order_relaxed);
}

FolderResult specialFolder (SpecialFolder which)
{
    if (auto overridden = overrideFor (which))
    {
        // An override is held to the same rule as a real home folder: neither empty nor the root.
        // Whether it exists is not checked.
        if (overridden->getFullPathName().isEmpty() || *overridden == juce::File ("/"))
            return { {}, "No folder is available for this user." };
        return { *overridden, {} };
    }

    // A home folder is required even when XDG_CONFIG_HOME alone would give the answer.
    const auto home = homeFolderPath();
    if (home.isEmpty())
        return { {}, "No home folder could be found for this user." };

    switch (which)
    {
        case SpecialFolder::documents:
        {
            auto path = xdgDocumentsPath (home);
            if (path.isEmpty())
                path = home + "/Documents";
            return { juce::File (path), {} };
        }

        case SpecialFolder::userApplicationData:
            return { juce::File (configHomePath (home)), {} };
    }

    // Reached only by a value outside the enum.
    return { {}, "Unknown folder." };
}

void setSpecialFolderOverride (SpecialFolder which, const juce::File& folder)
{
    std::lock_guard<std::mutex> lock (overrideMutex);
    folderOverrides[which] = folder;
}

void clearSpecialFolderOverrides()
{
    std::lock_guard<std::mutex> lock (overrideMutex);
    folderOverrides.clear();
}

FileAttributes getFileAttributes (const juce::File& file)
{
    FileAttributes attributes;
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return attributes;

    struct stat st {};
    // A dangling link counts as missing, and so does a path that cannot be examined: the defaults
    // are returned.
    if (stat (path.toRawUTF8(), &st) != 0)
        return attributes;

    attributes.exists = true;
    attributes.isFolder = S_ISDIR (st.st_mode);
    attributes.isRegularFile = S_ISREG (st.st_mode);
    // Judged by the mode bits alone; a file writable only by someone else is not read-only here.
    attributes.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    attributes.size = (std::int64_t) st.st_size;
    // Fractions are cut, not rounded: 1 s and 250999999 ns give 1250 ms.
    attributes.modifiedMs = (std::int64_t) st.st_mtim.tv_sec * 1000 + (std::int64_t) (st.st_mtim.tv_nsec / 1000000);
    return attributes;
}

bool canListFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path.isEmpty())
        return false;
    // Opening is the test itself, so missing read permission counts as well as a missing folder.
    auto* handle = opendir (path.toRawUTF8());
    if (handle == nullptr)
        return false;
    closedir (handle);
    return true;
}

} // namespace platform
