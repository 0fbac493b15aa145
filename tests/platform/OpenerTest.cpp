/*
 * Checks what the opener would launch and what it refuses, for web addresses and for files. The
 * fixture swaps the launcher for a recorder that stores the argument list and returns an empty
 * string, which stands for success; other text is passed on as the error. An accepted target must
 * give one launch of xdg-open with one argument, and a refused one must leave the record empty.
 * The override is shared by the process, so TearDown removes it after each test. The last two
 * tests put a failing launcher or the real one in its place.
 */
#include "platform/Opener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
struct TempFolder
{
    // Must stay declared before folder, which is initialised from it. It only picks a free path;
    // the constructor below makes a folder there.
    juce::TemporaryFile temp;
    juce::File folder = temp.getFile();
    TempFolder() { folder.createDirectory(); }
    // Runs before the members are destroyed, so the folder and its contents are gone by the time
    // temp tries to delete its own path.
    ~TempFolder() { folder.deleteRecursively(); }
};

// Records every launch in place of starting anything.
class OpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda holds a pointer to the fixture, so it must not stay installed after the
        // fixture is destroyed; TearDown sees to that.
        platform::setLauncherOverride (
            [this] (const juce::StringArray& argv)
            {
                launches.push_back (argv);
                return juce::String();
            });
    }

    void TearDown() override { platform::setLauncherOverride ({}); }

    void expectOneOpenOf (const juce::String& argument)
    {
        // These two are ASSERTs because the lines below index into the lists, which would be out
        // of range after a failure.
        ASSERT_EQ (launches.size(), 1u);
        ASSERT_EQ (launches[0].size(), 2);
        EXPECT_EQ (launches[0][0], "xdg-open");
        EXPECT_EQ (launches[0][1], argument);
        // Lets a test call this once for each loop pass and still expect exactly one launch.
        launches.clear();
    }

    std::vector<juce::StringArray> launches;
    TempFolder temp;
};
} // namespace

TEST_F (OpenerTest, HttpsAddressesBecomeOneLiteralArgument)
{
    // The text must arrive byte for byte: quotes, backticks and $( ) are neither expanded nor
    // escaped, and an upper-case scheme is accepted without being rewritten.
    for (const char* address : {"https://norvik.example/tidewell",
                                "HTTPS://norvik.example",
                                "https://norvik.example/a?b=$(touch%20x)&c=`id`;d='e'\"f\"",
                                "https://norvik.example:8443/-rf#top"})
    {
        const auto result = platform::openWebAddress (address);
        EXPECT_TRUE (result.ok()) << address << ": " << result.error;
        expectOneOpenOf (address);
    }
}

TEST_F (OpenerTest, FilesAndFoldersWithAwkwardNamesArriveWhole)
{
    // A shell would split, expand or run parts of these names. As one element of an argument list,
    // each stays a single name.
    for (const char* name : {"guide.pdf",
                             "quote\"d 'name'.pdf",
                             "$(touch pwned).pdf",
                             "`id` tick.pdf",
                             "with  two spaces.pdf",
                             "-rf.pdf",
                             "--help",
                             "semi;colon|pipe&amp.txt"})
    {
        const auto file = temp.folder.getChildFile (name);
        ASSERT_TRUE (file.replaceWithText ("x"));

        const auto result = platform::openFileOrFolder (file);
        EXPECT_TRUE (result.ok()) << name << ": " << result.error;
        // The absolute path: a leading dash can never read as an option.
        expectOneOpenOf (temp.folder.getFullPathName() + "/" + name);
    }

    const auto folder = temp.folder.getChildFile ("-my presets $(x)");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_TRUE (platform::openFileOrFolder (folder).ok());
    expectOneOpenOf (temp.folder.getFullPathName() + "/-my presets $(x)");
}

TEST_F (OpenerTest, AnythingElseIsRefusedAndNothingRuns)
{
    // Covers plain paths, other schemes, a character before the scheme, an empty host, and blanks
    // or control characters after a valid host.
    for (const char* address : {"",
                                "/bin/sh",
                                "/usr/bin/xdg-open",
                                "file:///etc/passwd",
                                "javascript:alert(1)",
                                "http://norvik.example",
                                "-https://norvik.example",
                                " https://norvik.example",
                                "https://",
                                "https:///path",
                                "https://norvik.example/a b",
                                "https://norvik.example/\nrm",
                                "https://norvik.example/\t"})
    {
        const auto result = platform::openWebAddress (address);
        EXPECT_FALSE (result.ok()) << address;
        EXPECT_FALSE (result.error.isEmpty());
    }
    EXPECT_TRUE (launches.empty());

    // The name looks like a document but the mode makes it executable, so the extension alone must
    // not decide.
    const auto program = temp.folder.getChildFile ("tool.pdf");
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\necho ran\n"));
    ASSERT_EQ (chmod (program.getFullPathName().toRawUTF8(), 0755), 0);

    // This file is never given an execute bit here, so a check of the mode alone would let it
    // through.
    const auto entry = temp.folder.getChildFile ("Guide.desktop");
    ASSERT_TRUE (entry.replaceWithText ("[Desktop Entry]\nExec=sh\n"));

    const auto fifo = temp.folder.getChildFile ("pipe");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

    const auto missing = temp.folder.getChildFile ("gone.pdf");
    // Each target is paired with a piece of its message, so a refusal for a different cause fails
    // the test too.
    const std::vector<std::pair<juce::File, const char*>> refused{{missing, "does not exist"},
                                                                  {program, "program"},
                                                                  {juce::File ("/bin/sh"), "program"},
                                                                  {entry, "program"},
                                                                  {fifo, "not a file or folder"},
                                                                  {juce::File(), "No file"}};
    for (const auto& [target, reason] : refused)
    {
        const auto result = platform::openFileOrFolder (target);
        EXPECT_FALSE (result.ok()) << target.getFullPathName();
        EXPECT_TRUE (result.error.contains (reason)) << result.error;
    }
    EXPECT_TRUE (launches.empty());
}

TEST_F (OpenerTest, LauncherFailureIsReported)
{
    platform::setLauncherOverride ([] (const juce::StringArray&) { return juce::String ("no handler"); });
    const auto result = platform::openWebAddress ("https://norvik.example");
    EXPECT_FALSE (result.ok());
    EXPECT_EQ (result.error, "no handler");
}

// The real launcher with no xdg-open on the PATH: a clear message and nothing started.
TEST_F (OpenerTest, MissingHandlerOnThePathIsAClearError)
{
    platform::setLauncherOverride ({});

    const char* old = std::getenv ("PATH");
    // Copies the text before setenv, which may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
    // The temporary folder is empty, so a search along this PATH finds no xdg-open on any machine.
    setenv ("PATH", temp.folder.getFullPathName().toRawUTF8(), 1);

    const auto result = platform::openWebAddress ("https://norvik.example");

    // An unset variable is not the same as an empty one, so a missing PATH is put back by
    // unsetting it.
    if (saved)
        setenv ("PATH", saved->c_str(), 1);
    else
        unsetenv ("PATH");

    EXPECT_FALSE (result.ok());
    EXPECT_TRUE (result.error.contains ("xdg-open was not found")) << result.error;
}
