/*
 * Runs the platform file calls on real files: exclusive creation, three kinds of rename,
 * permission bits, bounded reads and change stamps. Refusals are mostly checked by their errno
 * value, and the files involved are read back to show that they kept their content. Each test
 * works in a Folder of its own, whose destructor removes the whole tree. The fault injector is
 * shared by the process, so NoReplaceRefused holds it for one scope only; that is how the rename
 * test gets the same checks run on both of its routes.
 */
#include "platform/FileSystem.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace
{
struct Folder
{
    // The random part of the name keeps parallel runs and repeated loop passes from meeting in one
    // folder.
    Folder() : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tidewell-fs-" + juce::Uuid().toString()))
    {
        root.createDirectory();
    }
    ~Folder() { root.deleteRecursively(); }

    // A null content only names the path and creates nothing, while an empty string does create a
    // file of zero bytes.
    juce::File file (const char* name, const char* content = nullptr) const
    {
        const auto f = root.getChildFile (name);
        if (content != nullptr)
        {
            EXPECT_TRUE (f.replaceWithText (content));
        }
        return f;
    }

    juce::File root;
};

// The injector is a plain function pointer and cannot carry state, so the operation to refuse
// reaches it through this global.
platform::FileOperation refusedOperation {};
// Zero lets the operation go ahead. EINVAL is what renameat2 gives on a file system that does not
// support the flag, so the refusal looks like a real one.
int refuseOneOperation (platform::FileOperation op, const char*) noexcept
{
    return op == refusedOperation ? EINVAL : 0;
}

struct NoReplaceRefused
{
    NoReplaceRefused()
    {
        // Set before the injector is installed, so that the callback cannot compare against an
        // older value.
        refusedOperation = platform::FileOperation::renameNoReplace;
        platform::setFileFaultInjector (&refuseOneOperation);
    }
    ~NoReplaceRefused() { platform::setFileFaultInjector (nullptr); }
};

void setMode (const juce::File& f, mode_t mode)
{
    // ASSERT_EQ returns from this helper only; the calling test carries on after a failed chmod.
    ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), mode), 0);
}
} // namespace

TEST (PlatformFiles, ExclusiveCreationNeverOpensWhatExists)
{
    Folder folder;
    const auto existing = folder.file ("existing", "keep");
    const auto link = folder.root.getChildFile ("link");
    ASSERT_EQ (::symlink (folder.root.getChildFile ("elsewhere").getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // A file, a dangling link and a folder each count as existing. The link matters most: an open
    // that followed it would create "elsewhere".
    for (const auto& target : { existing, link, folder.root })
    {
        platform::FileResult result;
        auto file = platform::ExclusiveFile::create (target, result);
        EXPECT_FALSE (file.isOpen()) << target.getFileName();
        EXPECT_EQ (result.error, EEXIST) << target.getFileName();
    }

    EXPECT_EQ (existing.loadFileAsString(), "keep");
    EXPECT_FALSE (folder.root.getChildFile ("elsewhere").exists()); // the link was not followed

    platform::FileResult result;
    auto fresh = platform::ExclusiveFile::create (folder.root.getChildFile ("fresh"), result);
    ASSERT_TRUE (fresh.isOpen());
    EXPECT_TRUE (fresh.writeAll ("abc", 3).ok());
    EXPECT_TRUE (fresh.syncToDisk().ok());
    EXPECT_TRUE (fresh.close().ok());
    EXPECT_EQ (folder.root.getChildFile ("fresh").loadFileAsString(), "abc");
}

TEST (PlatformFiles, RenameNoReplaceAndItsFallback)
{
    for (bool fallback : { false, true })
    {
        SCOPED_TRACE (fallback ? "link fallback" : "renameat2");
        Folder folder;
        const auto a = folder.file ("a", "A");
        const auto b = folder.file ("b", "B");
        const auto c = folder.root.getChildFile ("c");

        // The optional delays the constructor, so the fault is present in the second pass only.
        // Being declared after folder, it is removed before the folder is deleted.
        std::optional<NoReplaceRefused> refused;
        if (fallback)
            refused.emplace();

        EXPECT_EQ (platform::renameNoReplace (a, b).error, EEXIST);
        EXPECT_EQ (a.loadFileAsString(), "A");
        EXPECT_EQ (b.loadFileAsString(), "B");

        EXPECT_TRUE (platform::renameNoReplace (a, c).ok());
        EXPECT_FALSE (a.exists());
        EXPECT_EQ (c.loadFileAsString(), "A");

        // Folders have no link fallback: a file system without the call refuses.
        const auto sub = folder.root.getChildFile ("sub");
        ASSERT_TRUE (sub.createDirectory().wasOk());
        // Hard links to folders are not allowed, so the expected result is the opposite of
        // fallback: success in the first pass, refusal in the second.
        EXPECT_EQ (platform::renameNoReplace (sub, folder.root.getChildFile ("sub2")).ok(), ! fallback);
    }
}

TEST (PlatformFiles, ReplaceStaysInOneFolder)
{
    Folder folder;
    const auto from = folder.file ("from", "new");
    const auto to = folder.file ("to", "old");
    ASSERT_TRUE (folder.root.getChildFile ("other").createDirectory().wasOk());

    // Both folders lie in the same temporary tree, so EXDEV here means "another folder" and not
    // "another device". The source must survive, since the next line renames it.
    EXPECT_EQ (platform::replaceByRename (from, folder.root.getChildFile ("other/to")).error, EXDEV);
    EXPECT_TRUE (platform::replaceByRename (from, to).ok());
    EXPECT_EQ (to.loadFileAsString(), "new");
    EXPECT_FALSE (from.exists());
}

TEST (PlatformFiles, RenameOverTheSameFileOnly)
{
    Folder folder;
    // On a case-sensitive file system these are two files. Names that differ only in case
    // therefore prove nothing, and the second file must keep its own text.
    const auto pad = folder.file ("Pad", "pad");
    const auto other = folder.file ("PAD", "other");
    EXPECT_EQ (platform::renameOverSameFile (pad, other).error, EEXIST);
    EXPECT_EQ (other.loadFileAsString(), "other");

    const auto hardLink = folder.root.getChildFile ("pad-link");
    ASSERT_EQ (::link (pad.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (platform::isSameFileOnDisk (pad, hardLink));
    // POSIX rename does nothing and reports success when both names are links to one file, so only
    // the result is checked here, not that pad-link is gone.
    EXPECT_TRUE (platform::renameOverSameFile (hardLink, pad).ok());
}

TEST (PlatformFiles, ReadOnlyMeansNoWriteBitAndUnlockingAddsOnlyTheOwners)
{
    struct Case
    {
        mode_t start;
        bool readOnly;
        mode_t expected;
    };

    // Locking clears all three write bits: 0666 becomes 0444 and 0604 becomes 0404. Unlocking adds
    // 0200 only where no write bit is set: 0440 becomes 0640, while 0020 already has one and stays
    // as it is.
    const Case cases[] = {
        { 0644, true, 0444 }, { 0666, true, 0444 }, { 0444, false, 0644 }, { 0400, false, 0600 },
        { 0440, false, 0640 }, { 0200, false, 0200 }, { 0020, false, 0020 }, { 0604, true, 0404 },
    };

    Folder folder;
    const auto f = folder.file ("f", "x");
    for (const auto& c : cases)
    {
        setMode (f, c.start);
        EXPECT_TRUE (platform::setReadOnly (f, c.readOnly).ok());
        EXPECT_EQ (platform::getPermissionBits (f), (int) c.expected) << std::oct << c.start;
        // Follows the same rule as the table: one write bit for anyone makes the file count as
        // writable, so 0020 is not read-only.
        EXPECT_EQ (platform::getFileAttributes (f).readOnly, (c.expected & 0222) == 0);
    }
}

TEST (PlatformFiles, ReadingOnlyRegularFilesOfBoundedSize)
{
    Folder folder;
    const auto fifo = folder.root.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto empty = folder.file ("empty", "");
    const auto small = folder.file ("small", "12345");

    juce::MemoryBlock data;
    EXPECT_EQ (platform::readRegularFile (fifo, 100, data).error, EINVAL); // and does not wait for a writer
    EXPECT_EQ (platform::readRegularFile (folder.root, 100, data).error, EINVAL);
    // An empty file is an error of its own, so a caller cannot take it for a successful read of
    // nothing.
    EXPECT_EQ (platform::readRegularFile (empty, 100, data).error, ENODATA);
    // The limit is inclusive: five bytes against a limit of 4 give EFBIG, and against a limit of 5
    // they are read.
    EXPECT_EQ (platform::readRegularFile (small, 4, data).error, EFBIG);
    EXPECT_EQ (platform::readRegularFile (folder.root.getChildFile ("missing"), 4, data).error, ENOENT);

    ASSERT_TRUE (platform::readRegularFile (small, 5, data).ok());
    EXPECT_EQ (data.toString(), "12345");

    // A link is judged by what it names: a device is never read, a regular file is.
    const auto toZero = folder.root.getChildFile ("zero");
    const auto toSmall = folder.root.getChildFile ("to-small");
    ASSERT_EQ (::symlink ("/dev/zero", toZero.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (small.getFullPathName().toRawUTF8(), toSmall.getFullPathName().toRawUTF8()), 0);
    // /dev/zero reports a size of 0 and has no end, so the file type has to be checked and not
    // only the size.
    EXPECT_EQ (platform::readRegularFile (toZero, 100, data).error, EINVAL);
    ASSERT_TRUE (platform::readRegularFile (toSmall, 5, data).ok());
    EXPECT_EQ (data.toString(), "12345");
}

TEST (PlatformFiles, StampSeesARewriteThatKeepsTimeAndSize)
{
    Folder folder;
    const auto f = folder.file ("f", "aaaa");
    const auto before = platform::getFileStamp (f);
    ASSERT_TRUE (before.exists);

    // Same size, modification time put back: only the status-change time moves.
    platform::sleepMillis (5);
    {
        // The inner scope closes the stream before the time is put back; a later flush would move
        // the modification time again.
        juce::FileOutputStream out (f);
        // A JUCE output stream opens an existing file at its end. Going back to 0 overwrites the
        // four bytes in place, so the size stays at 4.
        out.setPosition (0);
        out.write ("bbbb", 4);
    }
    // Splits nanoseconds into seconds and remainder: 1700000000250000000 gives 1700000000 and
    // 250000000.
    const timespec times[2] = { { before.modifiedNs / 1000000000, (long) (before.modifiedNs % 1000000000) },
                                { before.modifiedNs / 1000000000, (long) (before.modifiedNs % 1000000000) } };
    ASSERT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, 0), 0);

    const auto after = platform::getFileStamp (f);
    EXPECT_EQ (after.size, before.size);
    EXPECT_EQ (after.modifiedNs, before.modifiedNs);
    // Writing and utimensat both set the status-change time to the present, and no call can set it
    // back, so it still gives the rewrite away.
    EXPECT_FALSE (after == before);
}
