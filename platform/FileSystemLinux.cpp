/*
 * Carries out file changes and queries through Linux system calls and reports failures as errno
 * values in a FileResult. An ExclusiveFile owns one descriptor from create to close, and its
 * write, sync and permission calls return EBADF without one. The rename functions can then move a
 * finished file to its name, either refusing an existing target or replacing it, and syncFolder
 * flushes the folder that holds the new entry. Several operations first ask a process-wide fault
 * injector, whose error comes back without the system call being made.
 */
#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform
{
namespace
{
std::atomic<FileFaultInjector> faultInjector { nullptr };

constexpr mode_t newFileMode = 0666; // narrowed by the process's umask, as every other program's files are
constexpr mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t sharedWriteBits = S_IWGRP | S_IWOTH;

// Loads the pointer once, so removing the injector between the test and the call cannot lead to a
// call through null.
int injectedFault (FileOperation operation, const char* path) noexcept
{
    if (auto injector = faultInjector.load (std::memory_order_relaxed))
        return injector (operation, path);
    return 0;
}

// Call it straight after the failing call, before anything else can change errno. An errno of 0
// becomes EIO, as 0 would read as success.
FileResult lastError() noexcept
{
    return { errno != 0 ? errno : EIO };
}

// lstat does not follow links, so a link to a regular file counts as not regular.
bool isRegularFileAt (const char* path) noexcept
{
    struct stat st {};
    return lstat (path, &st) == 0 && S_ISREG (st.st_mode);
}
} // namespace

juce::String FileResult::describe() const
{
    if (ok())
        return {};
    return juce::String (std::strerror (error));
}

void setFileFaultInjector (FileFaultInjector injector) noexcept
{
    faultInjector.store (injector, std::memory_order_relaxed);
}

int injectedFileFault (FileOperation operation, const char* path) noexcept
{
    return injectedFault (operation, path);
}

//==============================================================================
ExclusiveFile::~ExclusiveFile()
{
    // The result is lost here, so a caller who needs to know of a deferred write error must call
    // close first.
    close();
}

// other is left with -1, so its destructor cannot close the descriptor this object now owns.
ExclusiveFile::ExclusiveFile (ExclusiveFile&& other) noexcept
    : fd (std::exchange (other.fd, -1)), path (std::move (other.path))
{
}

ExclusiveFile& ExclusiveFile::operator= (ExclusiveFile&& other) noexcept
{
    // Without this test a self-move would close the file it was meant to keep.
    if (this != &other)
    {
        close();
        fd = std::exchange (other.fd, -1);
        path = std::move (other.path);
    }
    return *this;
}

ExclusiveFile ExclusiveFile::create (const juce::File& file, FileResult& result)
{
    ExclusiveFile created;
    const auto fullPath = file.getFullPathName();

    if (fullPath.isEmpty())
    {
        result = { ENOENT };
        return created;
    }

    if (const int fault = injectedFault (FileOperation::createExclusive, fullPath.toRawUTF8()))
    {
        result = { fault };
        return created;
    }

    // O_NOFOLLOW as well: a planted link at the temporary name must not lead elsewhere.
    const int fd = ::open (fullPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
    if (fd < 0)
    {
        result = lastError();
        return created;
    }

    created.fd = fd;
    created.path = fullPath;
    result = {};
    return created;
}

FileResult ExclusiveFile::writeAll (const void* data, std::size_t numBytes)
{
    if (fd < 0)
        return { EBADF };

    if (const int fault = injectedFault (FileOperation::write, path.toRawUTF8()))
        return { fault };

    auto* bytes = static_cast<const char*> (data);
    // write may take only part of the data: of 10000 bytes it may accept 4096, and the loop goes
    // on with the other 5904. After an error, what was already written stays in the file.
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return lastError();
        }

        // Trying again after zero bytes could loop for ever.
        if (written == 0)
            return { EIO };

        bytes += written;
        numBytes -= (std::size_t) written;
    }

    return {};
}

FileResult ExclusiveFile::syncToDisk()
{
    if (fd < 0)
        return { EBADF };

    if (const int fault = injectedFault (FileOperation::sync, path.toRawUTF8()))
        return { fault };

    if (::fsync (fd) != 0)
        return lastError();
    return {};
}

FileResult ExclusiveFile::setPermissions (unsigned int permissionBits)
{
    if (fd < 0)
        return { EBADF };

    if (::fchmod (fd, (mode_t) (permissionBits & 07777u)) != 0)
        return lastError();
    return {};
}

FileResult ExclusiveFile::takePermissionsFor (const juce::File& replaced)
{
    if (fd < 0)
        return { EBADF };

    // A FIFO's or a device's bits say nothing about how a preset should be shared.
    if (const int bits = getRegularFilePermissionBits (replaced); bits >= 0)
        return setPermissions ((unsigned int) bits & 0777u);

    // The kernel has already narrowed the creation mode by the umask.
    struct stat st {};
    if (::fstat (fd, &st) != 0)
        return lastError();
    // A umask of 002 creates the file as 0664, and this makes it 0644. A replaced file's 0664, by
    // contrast, is kept by the branch above. The 0777 masks drop the set-id and sticky bits in
    // both cases.
    return setPermissions ((unsigned int) (st.st_mode & 0777 & ~sharedWriteBits));
}

FileResult ExclusiveFile::close()
{
    if (fd < 0)
        return {};

    // fd is cleared first, so a second close does nothing. Linux frees the descriptor even when
    // close reports EINTR, and trying again could close one that another thread has just opened.
    const int toClose = std::exchange (fd, -1);
    if (::close (toClose) != 0 && errno != EINTR)
        return lastError();
    return {};
}

//==============================================================================
FileResult renameNoReplace (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();
    if (fromPath.isEmpty() || toPath.isEmpty())
        return { ENOENT };

    // An injected EINVAL, ENOSYS or ENOTSUP leads into the link fallback below; any other fault is
    // returned as it is.
    int error = injectedFault (FileOperation::renameNoReplace, toPath.toRawUTF8());
    if (error == 0)
    {
        if (::renameat2 (AT_FDCWD, fromPath.toRawUTF8(), AT_FDCWD, toPath.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return {};
        error = errno;
    }

    // Only a file system that cannot do the no-replace rename gets the fallback.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return { error };

    // A folder cannot be hard-linked, so anything but a regular file gets the rename's own error
    // back.
    if (! isRegularFileAt (fromPath.toRawUTF8()))
        return { error };

    if (const int fault = injectedFault (FileOperation::link, toPath.toRawUTF8()))
        return { fault };

    // link() fails with EEXIST rather than replace anything at the new name.
    if (::link (fromPath.toRawUTF8(), toPath.toRawUTF8()) != 0)
        return lastError();

    if (::unlink (fromPath.toRawUTF8()) != 0)
    {
        // Both names exist at this point. The error is saved before the second unlink can
        // overwrite errno.
        const auto unlinkError = lastError();
        ::unlink (toPath.toRawUTF8()); // back to one name: the move did not happen
        return unlinkError;
    }

    return {};
}

FileResult replaceByRename (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();
    if (fromPath.isEmpty() || toPath.isEmpty())
        return { ENOENT };

    // Compares the folders, not the devices: moving /a/x to /b/x gives EXDEV even on one file
    // system.
    if (from.getParentDirectory() != to.getParentDirectory())
        return { EXDEV };

    if (const int fault = injectedFault (FileOperation::replace, toPath.toRawUTF8()))
        return { fault };

    if (::rename (fromPath.toRawUTF8(), toPath.toRawUTF8()) != 0)
        return lastError();
    return {};
}

FileResult removeFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return {};

    if (::unlink (path.toRawUTF8()) != 0 && errno != ENOENT)
        return lastError();
    return {};
}

FileResult syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();

    // Holds the fsync error from before the close, which may set errno itself.
    FileResult result;
    if (::fsync (fd) != 0)
        result = lastError();
    ::close (fd);
    return result;
}

FileResult renameOverSameFile (const juce::File& from, const juce::File& to)
{
    if (! isSameFileOnDisk (from, to))
        return { EEXIST };

    if (const int fault = injectedFault (FileOperation::replace, to.getFullPathName().toRawUTF8()))
        return { fault };

    if (::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return lastError();
    return {};
}

// Follows links, so the stamp is that of the target. When stat fails the stamp keeps its defaults,
// and two missing files therefore compare equal.
FileStamp getFileStamp (const juce::File& file)
{
    FileStamp stamp;
    struct stat st {};
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return stamp;

    stamp.exists = true;
    stamp.size = (std::int64_t) st.st_size;
    // Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns make 2000000005.
    stamp.modifiedNs = (std::int64_t) st.st_mtim.tv_sec * 1000000000 + (std::int64_t) st.st_mtim.tv_nsec;
    stamp.changedNs = (std::int64_t) st.st_ctim.tv_sec * 1000000000 + (std::int64_t) st.st_ctim.tv_nsec;
    stamp.device = (std::uint64_t) st.st_dev;
    stamp.inode = (std::uint64_t) st.st_ino;
    return stamp;
}

FileResult readRegularFile (const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& contents)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return { ENOENT };

    // Opening a device can have effects of its own: only a regular file is opened at all.
    struct stat named {};
    if (::stat (path.toRawUTF8(), &named) != 0)
        return lastError();
    if (! S_ISREG (named.st_mode))
        return { EINVAL };

    // O_NONBLOCK: a FIFO swapped in after that check must not make the open wait for a writer.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return lastError();

    FileResult result;
    struct stat st {};
    if (::fstat (fd, &st) != 0)
        result = lastError();
    else if (! S_ISREG (st.st_mode))
        result = { EINVAL };
    else if (st.st_size <= 0)
        result = { ENODATA };
    else if ((std::int64_t) st.st_size > maxBytes)
        result = { EFBIG };

    if (result.ok())
    {
        const auto size = (std::size_t) st.st_size;
        contents.setSize (size, false);
        auto* dest = static_cast<char*> (contents.getData());
        std::size_t done = 0;

        // Reads up to the size fstat gave. A file that shrinks meanwhile ends the loop early and
        // becomes EIO; bytes added later are not read.
        while (done < size)
        {
            const auto got = ::read (fd, dest + done, size - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += (std::size_t) got;
        }

        if (done != size)
            result = { EIO };
    }

    ::close (fd);
    // A failure after opening leaves contents empty, never half filled; the returns before that
    // leave it as the caller passed it.
    if (! result.ok())
        contents.reset();
    return result;
}

bool isSameFileOnDisk (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Follows links, unlike getRegularFilePermissionBits. A mode of 0 gives 0, which is a valid answer
// and distinct from -1.
int getPermissionBits (const juce::File& file)
{
    struct stat st {};
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return -1;
    return (int) (st.st_mode & 07777);
}

int getRegularFilePermissionBits (const juce::File& file)
{
    struct stat st {};
    if (file.getFullPathName().isEmpty() || ::lstat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return -1;
    return (int) (st.st_mode & 07777);
}

FileResult setReadOnly (const juce::File& file, bool shouldBeReadOnly)
{
    struct stat st {};
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &st) != 0)
        return lastError();

    const bool isReadOnly = (st.st_mode & anyWriteBit) == 0;
    // Returning here spares a chmod, which would move the status-change time that getFileStamp
    // records.
    if (isReadOnly == shouldBeReadOnly)
        return {};

    const mode_t bits = st.st_mode & 07777;
    // A round trip can lose bits: 0664 becomes 0444 and then 0644, without the group's write bit.
    const mode_t newBits = shouldBeReadOnly ? (mode_t) (bits & ~anyWriteBit) : (mode_t) (bits | S_IWUSR);

    if (::chmod (path.toRawUTF8(), newBits) != 0)
        return lastError();
    return {};
}

} // namespace platform
