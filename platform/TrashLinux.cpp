/*
 * Moves an item into a trash on its own file system by a rename, after writing the record that
 * says where it came from. trashItem() examines the item, lets chooseTrash() pick and prepare the
 * home or volume trash, then tries names until one is free. The record is created first because
 * its exclusive creation reserves the name; if the rename then fails, the record is removed again.
 * Errors travel as errno values, and a refusal is kept apart from a failure. Injected faults let
 * tests force the rarer branches.
 */
#include "platform/Trash.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr int maxNameBytes = 255;
constexpr int maxAttempts = 10000;
const juce::String infoExtension{".trashinfo"};
const juce::String noTrashReason{"No Trash can be used on the drive it is on."};

bool isAbsoluteFolder (const char* path)
{
    struct stat st
    {
    };
    return path != nullptr && path[0] == '/' && ::stat (path, &st) == 0 && S_ISDIR (st.st_mode);
}

juce::String homePath()
{
    if (const char* home = std::getenv ("HOME"); isAbsoluteFolder (home))
        return juce::File (home).getFullPathName();
    if (const passwd* pw = ::getpwuid (::getuid()); pw != nullptr && isAbsoluteFolder (pw->pw_dir))
        return juce::File (pw->pw_dir).getFullPathName();
    return {};
}

// Looks at a link itself, where statOf() looks at what it points to. Trashing and ownership checks
// need this one, device lookups the other.
bool lstatOf (const juce::File& f, struct stat& st)
{
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0;
}

bool statOf (const juce::File& f, struct stat& st)
{
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0;
}

// The device of the folder itself, or of its nearest existing ancestor.
dev_t deviceOfNearest (juce::File folder)
{
    struct stat st
    {
    };
    while (! statOf (folder, st))
    {
        const auto parent = folder.getParentDirectory();
        // The root is its own parent, which ends the climb; the value returned stands for no
        // device.
        if (parent == folder)
            return (dev_t) -1;
        folder = parent;
    }
    return st.st_dev;
}

// A folder made with mode 0700 (missing parents too), or an existing folder.
int makePrivateFolder (const juce::File& folder)
{
    struct stat st
    {
    };
    // A link to a folder is accepted here; callers that must exclude links use isOwnRealFolder()
    // as well.
    if (statOf (folder, st))
        return S_ISDIR (st.st_mode) ? 0 : ENOTDIR;

    // Parents come first. If only ~ exists, a request for ~/.local/share/Trash/files makes .local,
    // share, Trash and files in turn, each with mode 0700.
    const auto parent = folder.getParentDirectory();
    if (parent != folder)
        if (const int error = makePrivateFolder (parent))
            return error;

    if (const int fault = injectedFileFault (FileOperation::makeTrashFolder, folder.getFullPathName().toRawUTF8()))
        return fault;
    // Another process may have made the folder since the check above, so EEXIST is no error. The
    // final stat confirms that it really is a folder.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return errno;
    return statOf (folder, st) && S_ISDIR (st.st_mode) ? 0 : ENOTDIR;
}

// A folder that only this user may use: a real folder (not a link), owned by us.
bool isOwnRealFolder (const juce::File& folder)
{
    struct stat st
    {
    };
    return lstatOf (folder, st) && S_ISDIR (st.st_mode) && st.st_uid == ::getuid();
}

int makeFilesAndInfo (const juce::File& trash)
{
    for (const auto* sub : {"files", "info"})
        if (const int error = makePrivateFolder (trash.getChildFile (sub)))
            return error;
    return 0;
}

// The top folder of the mount that holds a path on device.
juce::File mountTopOf (juce::File folder, dev_t device)
{
    struct stat st
    {
    };
    for (;;)
    {
        // The climb stops where the device changes: /media/disk/a on its own volume gives
        // /media/disk, because /media lies on another device.
        const auto parent = folder.getParentDirectory();
        if (parent == folder || ! statOf (parent, st) || st.st_dev != device)
            return folder;
        folder = parent;
    }
}

juce::String localDeletionDate()
{
    const std::time_t now = std::time (nullptr);
    // localtime_r fills this local struct, so other threads using the shared buffer of localtime()
    // cannot disturb it.
    std::tm local{};
    ::localtime_r (&now, &local);
    char text[32]{};
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The first bytes of text that fit in maxBytes, cut at a character boundary.
juce::String leadingBytes (const juce::String& text, int maxBytes)
{
    juce::String kept;
    int used = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const int bytes = (int) juce::CharPointer_UTF8::getBytesRequiredFor (c);
        // With "éé" and 3 bytes allowed, one "é" of 2 bytes is kept; half a character would make
        // the name invalid UTF-8.
        if (used + bytes > maxBytes)
            break;
        kept += c;
        used += bytes;
    }
    return kept;
}

// The attempt'th name for the item in the trash: "Warm.K4748Preset", "Warm.2.K4748Preset", ...;
// short enough that NAME.trashinfo is still a legal file name.
juce::String trashNameFor (const juce::File& item, bool isFolder, int attempt)
{
    // A folder's dots are part of its name: for attempt 2, folder "v1.2" becomes "v1.2.2", while
    // file "v1.txt" becomes "v1.2.txt".
    auto stem = isFolder ? item.getFileName() : item.getFileNameWithoutExtension();
    auto extension = isFolder ? juce::String() : item.getFileExtension();
    // The tail is never shortened, so an extension above 63 bytes is treated as part of the stem,
    // which can be cut.
    if (stem.isEmpty() || (int) extension.getNumBytesAsUTF8() > maxNameBytes / 4)
    {
        stem = item.getFileName();
        extension = {};
    }

    const auto tail = (attempt > 1 ? "." + juce::String (attempt) : juce::String()) + extension;
    // For attempt 12 and ".txt" the tail ".12.txt" takes 7 bytes and ".trashinfo" 10, leaving 238
    // for the stem.
    const int room = maxNameBytes - (int) infoExtension.getNumBytesAsUTF8() - (int) tail.getNumBytesAsUTF8();
    return leadingBytes (stem, room) + tail;
}

juce::String infoTextFor (const juce::File& item)
{
    return "[Trash Info]\nPath=" + encodeTrashPath (item.getFullPathName()) + "\nDeletionDate=" + localDeletionDate() + "\n";
}

// Creates info/NAME.trashinfo exclusively with the record written and flushed.
FileResult writeInfo (const juce::File& infoFile, const juce::String& text)
{
    FileResult result;
    auto info = ExclusiveFile::create (infoFile, result);
    // Returns without cleaning up: when creation fails because the name is taken, the existing
    // record belongs to another item and must stay.
    if (! result.ok())
        return result;

    const auto* bytes = text.toRawUTF8();
    result = info.writeAll (bytes, text.getNumBytesAsUTF8());
    if (result.ok())
        result = info.syncToDisk();
    // The file is closed in every case, but a close error counts only if nothing failed earlier,
    // so the first error is the one reported.
    if (const auto closed = info.close(); result.ok())
        result = closed;
    if (! result.ok())
        removeFile (infoFile);
    return result;
}

TrashResult refusal()
{
    TrashResult result;
    result.outcome = TrashOutcome::refused;
    result.reason = noTrashReason;
    return result;
}

TrashResult failure (int error)
{
    TrashResult result;
    result.outcome = TrashOutcome::failed;
    // A failure must carry a nonzero number, so an unknown error becomes EIO.
    result.error = error != 0 ? error : EIO;
    return result;
}

TrashResult goneResult()
{
    TrashResult result;
    result.outcome = TrashOutcome::gone;
    return result;
}

bool isGoneError (int error) noexcept
{
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist at that path
    // either.
    return error == ENOENT || error == ENOTDIR;
}

// Which trash takes an item on device: the home trash on the same file system, else the volume's.
TrashResult chooseTrash (const juce::File& item, dev_t device, juce::File& trash)
{
    // A result of "moved" means here only that a trash was chosen and is ready; trash may be used
    // only then.
    const auto home = homeTrashFolder();
    // The home trash may not exist yet, so its nearest existing ancestor tells which device it
    // would be on.
    const bool homeOnDevice = home != juce::File() && deviceOfNearest (home) == device &&
                              injectedFileFault (FileOperation::trashDevice, home.getFullPathName().toRawUTF8()) == 0;
    if (homeOnDevice)
    {
        // An error here ends the attempt; the volume's trash is not tried instead.
        if (const int error = makeFilesAndInfo (home))
            return failure (error);
        trash = home;
    }
    else
    {
        const auto top = mountTopOf (item.getParentDirectory(), device);
        if (injectedFileFault (FileOperation::volumeTrash, top.getFullPathName().toRawUTF8()) != 0)
            return refusal();
        juce::String reason;
        trash = volumeTrashFolder (top, reason);
        if (trash == juce::File())
            return refusal();
    }

    // A trash folder mounted from elsewhere would turn the rename into a copy: refused.
    struct stat st
    {
    };
    // The files folder is tested rather than the trash itself, because it is where the rename will
    // put the item.
    if (! statOf (trash.getChildFile ("files"), st) || st.st_dev != device)
        return refusal();

    TrashResult chosen;
    chosen.outcome = TrashOutcome::moved;
    return chosen;
}
} // namespace

juce::String encodeTrashPath (const juce::String& absolutePath)
{
    static const char* hex = "0123456789ABCDEF";
    juce::String encoded;
    for (const char* p = absolutePath.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, because a byte above 127 in a signed char would give a negative index into
        // hex. A space becomes %20 and "é" becomes %C3%A9.
        const auto c = static_cast<unsigned char> (*p);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                           c == '_' || c == '.' || c == '~';
        if (plain)
            encoded += (juce::juce_wchar) c;
        else
            encoded << '%' << hex[c >> 4] << hex[c & 15];
    }
    return encoded;
}

juce::File homeTrashFolder()
{
    if (const char* data = std::getenv ("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return juce::File (data).getChildFile ("Trash");

    const auto home = homePath();
    if (home.isEmpty())
        return {};
    return juce::File (home).getChildFile (".local/share/Trash");
}

juce::File volumeTrashFolder (const juce::File& topFolder, juce::String& reason)
{
    reason.clear();
    const auto uid = juce::String ((juce::int64)::getuid());

    // A shared .Trash counts only as a real folder with the sticky bit, so others cannot swap our folder.
    const auto shared = topFolder.getChildFile (".Trash");
    struct stat st
    {
    };
    if (lstatOf (shared, st) && S_ISDIR (st.st_mode) && (st.st_mode & S_ISVTX) != 0)
    {
        const auto own = shared.getChildFile (uid);
        // lstat also sees a link placed here, so nothing is created through it. The result of
        // makePrivateFolder() can be ignored because the next test decides.
        if (! lstatOf (own, st))
            makePrivateFolder (own);
        if (isOwnRealFolder (own) && makeFilesAndInfo (own) == 0)
            return own;
    }

    // Used when there is no suitable shared .Trash or our folder in it is unusable. User 1000 gets
    // .Trash-1000 under the top folder.
    const auto own = topFolder.getChildFile (".Trash-" + uid);
    if (! lstatOf (own, st))
        makePrivateFolder (own);
    if (isOwnRealFolder (own) && makeFilesAndInfo (own) == 0)
        return own;

    reason = noTrashReason;
    return {};
}

TrashResult trashItem (const juce::File& item)
{
    const auto path = item.getFullPathName();
    struct stat st
    {
    };
    if (path.isEmpty() || ! path.startsWithChar ('/'))
        return failure (EINVAL);
    // lstat lets a link be trashed as itself, even one whose target is missing.
    if (! lstatOf (item, st))
        return isGoneError (errno) ? goneResult() : failure (errno);

    const bool isFolder = S_ISDIR (st.st_mode);
    juce::File trash;
    if (auto chosen = chooseTrash (item, st.st_dev, trash); ! chosen.moved())
        return chosen;

    const auto files = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");
    // Built once, so a retry under another name keeps the same deletion time.
    const auto infoText = infoTextFor (item);

    for (int attempt = 1; attempt <= maxAttempts; ++attempt)
    {
        const auto name = trashNameFor (item, isFolder, attempt);
        const auto infoFile = infoFolder.getChildFile (name + infoExtension);

        if (const auto reserved = writeInfo (infoFile, infoText); ! reserved.ok())
        {
            // The name belongs to another record, so the next number is tried. Other errors would
            // recur under any name and end the loop.
            if (reserved.error == EEXIST)
                continue;
            return failure (reserved.error);
        }

        const auto target = files.getChildFile (name);
        const auto moved = renameNoReplace (item, target);
        if (moved.ok())
        {
            // The rename changed both folders, so both are synced. The item has already moved, so
            // a sync error does not alter the result.
            syncFolder (files);
            syncFolder (item.getParentDirectory());
            TrashResult result;
            result.outcome = TrashOutcome::moved;
            result.trashedItem = target;
            result.infoFile = infoFile;
            return result;
        }

        // Removed before retrying or returning, so no record is left without an item. EEXIST here
        // means files/NAME was occupied although no record had claimed it.
        removeFile (infoFile);
        if (moved.error == EEXIST)
            continue;
        // If the item vanished after the first check, that is reported as gone rather than as a
        // failed rename.
        if (! lstatOf (item, st))
            return goneResult();
        return failure (moved.error);
    }

    // All 10000 names were taken.
    return failure (EEXIST);
}

} // namespace platform
