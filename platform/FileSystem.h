#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// File operations the preset store builds its safe writes on: exclusive
// creation, atomic replacement in one folder, renames that never replace,
// and the read-only attribute as the rest of the program understands it.
namespace platform
{
//==============================================================================
/** An operation's outcome: the system's error number, 0 on success. */
struct FileResult
{
    int error = 0;

    bool ok() const noexcept { return error == 0; }
    juce::String describe() const; // the system's text for the error; empty on success
};

//==============================================================================
// Fault injection, so tests can fail what root would otherwise always manage.

enum class FileOperation
{
    createExclusive,
    write,
    sync,
    replace,         // the atomic rename over a target
    renameNoReplace, // renameat2 with RENAME_NOREPLACE
    link,            // the link-then-unlink fallback of renameNoReplace
    makeTrashFolder, // creating a trash's files or info folder
    trashDevice,     // nonzero: the home trash counts as on another file system
    volumeTrash      // nonzero: no trash can be used on the item's own volume
};

/** Returns an error number to fail the operation with, or 0 to let it run. */
using FileFaultInjector = int (*) (FileOperation operation, const char* path) noexcept;

/** nullptr removes the injector. Process-wide; meant for tests only. */
void setFileFaultInjector (FileFaultInjector injector) noexcept;

/** The installed injector's answer for an operation (0 without one); for the platform's own files. */
int injectedFileFault (FileOperation operation, const char* path) noexcept;

//==============================================================================
/** A file created by this call and by no one else (O_CREAT | O_EXCL): never an
    existing file appended to, never a folder or a link followed into place. */
class ExclusiveFile
{
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();

    ExclusiveFile (ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator= (ExclusiveFile&& other) noexcept;
    ExclusiveFile (const ExclusiveFile&) = delete;
    ExclusiveFile& operator= (const ExclusiveFile&) = delete;

    /** EEXIST in the result when anything already exists at the path. */
    static ExclusiveFile create (const juce::File& file, FileResult& result);

    bool isOpen() const noexcept { return fd >= 0; }

    /** Writes every byte or reports why not (a full disk, a file-size limit). */
    FileResult writeAll (const void* data, std::size_t numBytes);

    /** Flushes the file's data to the device. */
    FileResult syncToDisk();

    /** Permission bits (the low 12 bits of a mode), applied to the open file. */
    FileResult setPermissions (unsigned int permissionBits);

    /** The permissions for a file about to take replaced's place: the bits of
        the regular file there (read with lstat, so never a link's target's),
        else the creation mode (0666 less the umask). Either way the group and
        others get no write bit the replaced file did not give them. */
    FileResult takePermissionsFor (const juce::File& replaced);

    /** Closes the file; a deferred write error shows up here. */
    FileResult close();

private:
    int fd = -1;
    juce::String path;
};

//==============================================================================
/** Moves from onto to only when nothing exists at to (EEXIST otherwise). Where
    the file system refuses RENAME_NOREPLACE, a regular file is linked to the
    new name and then unlinked from the old one, which cannot replace either. */
FileResult renameNoReplace (const juce::File& from, const juce::File& to);

/** Replaces to by from in one atomic rename(2). Both must be in one folder;
    there is never a delete-then-copy fallback. */
FileResult replaceByRename (const juce::File& from, const juce::File& to);

/** Removes a file (not a folder). Removing nothing is not an error. */
FileResult removeFile (const juce::File& file);

/** Flushes a folder's entries, so a rename inside it survives a power cut. */
FileResult syncFolder (const juce::File& folder);

/** Renames a file to a name that differs only in letter case, on a file system
    that folds case: only when to already names the same file (device and inode)
    as from, so nothing else can be replaced. EEXIST when to is another file. */
FileResult renameOverSameFile (const juce::File& from, const juce::File& to);

/** What identifies one version of a file: a rewrite in place changes the size
    or the status-change time (which, unlike the modification time, no program
    can set back), a replacement by rename changes the inode. */
struct FileStamp
{
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator== (const FileStamp&) const = default;
};

FileStamp getFileStamp (const juce::File& file);

/** Reads a whole regular file of 1 to maxBytes bytes. Only a path that names a
    regular file is opened (never a device), without blocking, and the checks
    are made again on the opened file, so a FIFO or folder swapped in never
    blocks or passes: EINVAL for anything but a regular file, ENODATA for an
    empty one, EFBIG above maxBytes, EIO for a short read. */
FileResult readRegularFile (const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& contents);

/** Whether two paths name one file on disk (same device and inode). */
bool isSameFileOnDisk (const juce::File& a, const juce::File& b);

/** The permission bits of the mode, or -1 when the file cannot be read. */
int getPermissionBits (const juce::File& file);

/** The permission bits of the entry itself (lstat), or -1 unless it is a regular file. */
int getRegularFilePermissionBits (const juce::File& file);

/** Read-only means no write bit at all. Clearing it adds the owner's write bit
    only: a file never becomes writable by group or others this way. */
FileResult setReadOnly (const juce::File& file, bool shouldBeReadOnly);

} // namespace platform
