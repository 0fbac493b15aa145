/*
 * Checks how the platform layer finds special folders, reads file attributes and tells the time.
 * The folder tests point HOME and XDG_CONFIG_HOME at temporary folders through ScopedEnv, so the
 * account's own settings do not decide the answers. Environment, folder overrides and clock
 * override are all shared by the process: ScopedEnv restores the first by itself, while the
 * override and clock tests must undo their changes before they end.
 */
#include "platform/Platform.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv
{
public:
    // Copies the old value before changing the variable, since the pointer from getenv may not
    // outlive setenv. A null value means the variable is to be absent, not empty.
    ScopedEnv (const char* name, const char* value) : key (name)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    // Guards on the same variable may be nested: they are destroyed in reverse order, so each puts
    // back what it found.
    ~ScopedEnv()
    {
        if (previous)
            setenv (key.c_str(), previous->c_str(), 1);
        else
            unsetenv (key.c_str());
    }

private:
    std::string key;
    std::optional<std::string> previous;
};

struct TempFolder
{
    // Only supplies a free path, and must come before folder, which is initialised from it.
    juce::TemporaryFile temp;
    juce::File folder = temp.getFile();
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};
} // namespace

TEST (PlatformFolders, DocumentsDefaultsToTheHomeDocumentsFolder)
{
    TempFolder home;
    // The text belongs to a temporary string, which lasts until the constructor returns. That is
    // long enough, because setenv copies it.
    ScopedEnv h ("HOME", home.folder.getFullPathName().toRawUTF8());
    // Without this, a value set on the test machine would lead the lookup to that user's own
    // settings.
    ScopedEnv x ("XDG_CONFIG_HOME", nullptr);

    const auto docs = platform::specialFolder (platform::SpecialFolder::documents);
    ASSERT_TRUE (docs.ok()) << docs.error;
    // The new home contains no Documents folder, and no .config for the check below, so a folder
    // need not exist to be a valid answer.
    EXPECT_EQ (docs.folder, home.folder.getChildFile ("Documents"));

    const auto appData = platform::specialFolder (platform::SpecialFolder::userApplicationData);
    ASSERT_TRUE (appData.ok());
    EXPECT_EQ (appData.folder, home.folder.getChildFile (".config"));
}

TEST (PlatformFolders, DocumentsFollowsTheUserDirsFile)
{
    TempFolder home;
    ScopedEnv h ("HOME", home.folder.getFullPathName().toRawUTF8());
    ScopedEnv x ("XDG_CONFIG_HOME", nullptr);
    auto dirs = home.folder.getChildFile (".config/user-dirs.dirs");
    dirs.getParentDirectory().createDirectory();

    struct Case
    {
        const char* line;
        const char* expectedBelowHome;
    };
    // The second entry shows the forms that are accepted: outer blanks are skipped and ${HOME}
    // works like $HOME, giving Papers/Docs below the home folder.
    const Case cases[] = {
        { "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", "Dokumente" },
        { "  XDG_DOCUMENTS_DIR=\"${HOME}/Papers/Docs\"  ", "Papers/Docs" },
        // A disabled entry points at the home folder itself: the default applies.
        { "XDG_DOCUMENTS_DIR=\"$HOME\"", "Documents" },
        // A relative entry is unusable.
        { "XDG_DOCUMENTS_DIR=\"relative/docs\"", "Documents" },
        { "# nothing here", "Documents" },
    };

    for (const auto& c : cases)
    {
        // The desktop entry comes first, so the lookup has to search past a line of the same form.
        // The file is rewritten in each pass, so an answer remembered from the pass before would
        // fail.
        ASSERT_TRUE (dirs.replaceWithText (juce::String ("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n") + c.line + "\n"));
        const auto docs = platform::specialFolder (platform::SpecialFolder::documents);
        ASSERT_TRUE (docs.ok());
        EXPECT_EQ (docs.folder, home.folder.getChildFile (c.expectedBelowHome)) << c.line;
    }
}

TEST (PlatformFolders, ConfigHomeFromTheEnvironment)
{
    TempFolder home, config;
    ScopedEnv h ("HOME", home.folder.getFullPathName().toRawUTF8());
    // A second guard further down changes the same variable. It is destroyed first and restores
    // this value, and then this one restores the original. Both folders are deleted only after
    // that.
    ScopedEnv x ("XDG_CONFIG_HOME", config.folder.getFullPathName().toRawUTF8());
    EXPECT_EQ (platform::specialFolder (platform::SpecialFolder::userApplicationData).folder, config.folder);

    // A relative value is ignored.
    ScopedEnv relative ("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ (platform::specialFolder (platform::SpecialFolder::userApplicationData).folder, home.folder.getChildFile (".config"));
}

TEST (PlatformFolders, NeverTheFileSystemRoot)
{
    // With HOME unusable the account's own home folder is taken, never "/".
    for (const char* home : { "/", "relative/home", "/no/such/folder" })
    {
        ScopedEnv h ("HOME", home);
        for (auto which : { platform::SpecialFolder::documents, platform::SpecialFolder::userApplicationData })
        {
            const auto result = platform::specialFolder (which);
            // Having no answer is allowed, for instance when the account has no usable home; only
            // a folder that is returned gets checked.
            if (! result.ok())
                continue;
            // Taking HOME="/" literally would give /Documents, whose parent is "/". Taking
            // /no/such/folder literally would give a parent that does not exist, which the next
            // check catches.
            EXPECT_NE (result.folder.getParentDirectory(), juce::File ("/")) << home;
            EXPECT_TRUE (result.folder.getParentDirectory().isDirectory()) << home;
        }
    }
}

TEST (PlatformFolders, OverridesRedirectAndCanMakeAFolderUnavailable)
{
    TempFolder redirected;
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, redirected.folder);
    EXPECT_EQ (platform::specialFolder (platform::SpecialFolder::documents).folder, redirected.folder);

    // An empty File is an override in its own right: it makes the folder unavailable and does not
    // bring back the default.
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, juce::File());
    const auto none = platform::specialFolder (platform::SpecialFolder::documents);
    EXPECT_FALSE (none.ok());
    EXPECT_FALSE (none.error.isEmpty());

    // The rule against the file system root holds for overrides as well.
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, juce::File ("/"));
    EXPECT_FALSE (platform::specialFolder (platform::SpecialFolder::documents).ok());

    // The overrides outlast the test, so they have to be cleared here for the tests that follow.
    platform::clearSpecialFolderOverrides();
    EXPECT_NE (platform::specialFolder (platform::SpecialFolder::documents).folder, redirected.folder);
}

//==============================================================================
TEST (PlatformFiles, AttributesOfFilesFoldersAndOthers)
{
    TempFolder dir;
    const auto file = dir.folder.getChildFile ("a.K4748Preset");
    ASSERT_TRUE (file.replaceWithText ("12345"));

    // A modification time with milliseconds that one-second clocks would lose.
    const timespec times[2] = { { 1700000000, 250000000 }, { 1700000000, 789000000 } };
    // The first entry is the access time and the second the modification time. Their fractions
    // differ, 250 and 789 ms, so reading the wrong one would show: 1700000000 s and 789 ms must
    // give 1700000000789.
    ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);

    auto a = platform::getFileAttributes (file);
    EXPECT_TRUE (a.exists);
    EXPECT_TRUE (a.isRegularFile);
    EXPECT_FALSE (a.isFolder);
    EXPECT_FALSE (a.readOnly);
    EXPECT_EQ (a.size, 5);
    EXPECT_EQ (a.modifiedMs, 1700000000789LL);

    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_TRUE (platform::getFileAttributes (file).readOnly);
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0400), 0);
    EXPECT_TRUE (platform::getFileAttributes (file).readOnly);
    // Here the owner may not write but the group may. One write bit of any kind is enough for the
    // file not to be read-only.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0464), 0);
    EXPECT_FALSE (platform::getFileAttributes (file).readOnly);

    const auto folderAttributes = platform::getFileAttributes (dir.folder);
    EXPECT_TRUE (folderAttributes.exists);
    EXPECT_TRUE (folderAttributes.isFolder);
    EXPECT_FALSE (folderAttributes.isRegularFile);

    // A pipe exists but is neither a regular file nor a folder, so callers cannot infer one flag
    // from the other.
    const auto fifo = dir.folder.getChildFile ("pipe.K4748Preset");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto fifoAttributes = platform::getFileAttributes (fifo);
    EXPECT_TRUE (fifoAttributes.exists);
    EXPECT_FALSE (fifoAttributes.isRegularFile);
    EXPECT_FALSE (fifoAttributes.isFolder);

    const auto link = dir.folder.getChildFile ("link.K4748Preset");
    ASSERT_EQ (symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // The link was made just now, so the old time can only come from the file it points to.
    EXPECT_EQ (platform::getFileAttributes (link).modifiedMs, 1700000000789LL);

    const auto missing = platform::getFileAttributes (dir.folder.getChildFile ("missing"));
    EXPECT_FALSE (missing.exists);
    EXPECT_EQ (missing.modifiedMs, 0);
    EXPECT_FALSE (platform::getFileAttributes (juce::File()).exists);
}

//==============================================================================
namespace
{
// The value has an exact binary form, so it can be compared with EXPECT_EQ without a tolerance.
double fixedClock() noexcept { return 1234.5; }
} // namespace

TEST (PlatformClock, MonotonicAndReplaceable)
{
    // The tests run on their own clock: the real one first.
    platform::setClockOverride (nullptr);
    const double a = platform::highResolutionMillis();
    platform::sleepMillis (5);
    const double b = platform::highResolutionMillis();
    // Leaves one millisecond of slack below the five that were slept.
    EXPECT_GE (b - a, 4.0);

    platform::setClockOverride (fixedClock);
    EXPECT_EQ (platform::highResolutionMillis(), 1234.5);
    platform::setClockOverride (nullptr);
    // The real clock must carry on from where it was: a reading taken later cannot be smaller than
    // b.
    EXPECT_GE (platform::highResolutionMillis(), b);
    // Ends with the test clock installed again, because clearing the override alone would leave
    // later tests on real time.
    testsupport::testclock::install();
}
