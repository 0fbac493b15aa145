/*
 * Puts a preset on disk so that the old file stays in place until a complete new one is ready.
 * writePresetXml writes a temporary file beside the target, syncs and checks it, and only then
 * renames it to the target; the order of those steps is what protects the old preset.
 * editPresetFile builds on it: it reads the document, lets a callback change it, and writes it
 * back if the file has not changed meanwhile. The metadata functions supply such callbacks, so
 * parameters and entries they do not touch stay as they were.
 */
#include "store/SafeWrite.h"

#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "store/FileChecks.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>

namespace k4748p
{
namespace
{
constexpr int maxTemporaryNameDraws = 64;
constexpr int replaceAttempts = 5;
constexpr int replaceRetryMillis = 100;
constexpr int maxEditAttempts = 2;

std::uint32_t drawTemporaryNumber()
{
    // One generator per thread, so saves on different threads share no state and need no lock.
    thread_local juce::Random generator = []
    {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();
    return (std::uint32_t) generator.nextInt();
}

bool fail (WriteReport* report, WriteFailure failure, const platform::FileResult& result = {})
{
    if (report != nullptr)
    {
        report->failure = failure;
        report->systemError = result.describe();
    }
    return false;
}

// Removes the temporary file on every way out but the successful rename.
struct TemporaryCleanup
{
    juce::File file;
    // Stays false until the create call succeeds: before that, file may name something that
    // belongs to another save, which must not be removed.
    bool armed = false;

    ~TemporaryCleanup()
    {
        if (armed)
            platform::removeFile (file);
    }
};
} // namespace

juce::String checkWritable (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    const auto attributes = platform::getFileAttributes (file);
    if (! attributes.exists)
        return {};

    if (attributes.isFolder)
        return "\"" + file.getFileName() + "\" is a folder on disk, not a preset. Move it or remove it, then try again.";

    if (attributes.readOnly)
        return "\"" + file.getFileNameWithoutExtension() + "\" is locked (read-only). Unlock it, then save again.";

    return {};
}

juce::File temporaryFileFor (const juce::File& target, std::uint32_t number)
{
    const auto name = target.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? name.substring (0, dot) : name;
    const auto extension = dot >= 0 ? name.substring (dot) : juce::String();
    // The same folder keeps the rename within one file system. The number is unsigned before it is
    // widened, so it prints as at most 8 digits, the form isTempFileName knows: "Pad" with 31
    // becomes "Pad_temp1f".
    return target.getParentDirectory().getChildFile (stem + "_temp" + juce::String::toHexString ((juce::int64) number) + extension);
}

bool writePresetXml (const juce::File& file,
                     const juce::XmlElement& document,
                     std::int64_t expectedTime,
                     std::int64_t expectedSize,
                     bool createOnly,
                     WriteReport* report)
{
    if (report != nullptr)
        *report = {};

    if (file.getFullPathName().isEmpty() || checkWritable (file).isNotEmpty())
        return fail (report, WriteFailure::notWritable);

    // An early exit that saves the work; moveFileNoReplace looks again at the end, as a file can
    // appear in between.
    const auto before = platform::getFileAttributes (file);
    if (createOnly && before.exists)
        return fail (report, WriteFailure::targetExists);

    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (document, bytes);

    TemporaryCleanup cleanup;
    platform::ExclusiveFile out;
    platform::FileResult result;

    for (int draw = 0; draw < maxTemporaryNameDraws; ++draw)
    {
        cleanup.file = temporaryFileFor (file, drawTemporaryNumber());
        out = platform::ExclusiveFile::create (cleanup.file, result);
        // Only a name already taken is worth another draw. Success and other errors leave the
        // loop, and the open test below tells them apart.
        if (result.error != EEXIST)
            break;
    }

    if (! out.isOpen())
        return fail (report, WriteFailure::temporaryFile, result);

    cleanup.armed = true;

    if (result = out.writeAll (bytes.getData(), bytes.getSize()); ! result.ok())
        return fail (report, WriteFailure::writeFailed, result);

    // The bytes must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (result = out.syncToDisk(); ! result.ok())
        return fail (report, WriteFailure::writeFailed, result);

    // A replaced preset keeps the permissions its owner gave it; a new one is never shared for writing.
    if (result = out.takePermissionsFor (file); ! result.ok())
        return fail (report, WriteFailure::writeFailed, result);

    if (result = out.close(); ! result.ok())
        return fail (report, WriteFailure::writeFailed, result);

    if (platform::getFileAttributes (cleanup.file).size != (std::int64_t) bytes.getSize())
        return fail (report, WriteFailure::sizeMismatch);

    // Checked as late as possible, since another program may have saved while the temporary file
    // was being written. A target that has vanished counts as a conflict too.
    if (expectedTime != 0)
    {
        const auto now = platform::getFileAttributes (file);
        if (! now.exists || now.modifiedMs != expectedTime || now.size != expectedSize)
            return fail (report, WriteFailure::conflict);
    }

    if (createOnly)
    {
        if (! moveFileNoReplace (cleanup.file, file))
            return fail (report, WriteFailure::targetExists);
    }
    else
    {
        // Only a busy or interrupted rename is tried again. Five attempts with four waits of 100
        // ms can hold the calling thread for about 400 ms.
        for (int attempt = 1;; ++attempt)
        {
            result = platform::replaceByRename (cleanup.file, file);
            if (result.ok() || attempt == replaceAttempts || (result.error != EBUSY && result.error != EINTR))
                break;
            platform::sleepMillis (replaceRetryMillis);
        }

        if (! result.ok())
            return fail (report, WriteFailure::replaceFailed, result);
    }

    cleanup.armed = false;

    // Left read-only, the file would be refused by checkWritable at the next save.
    if (platform::getFileAttributes (file).readOnly)
        platform::setReadOnly (file, false);

    // The rename has already happened, so a failure from here on does not change the result.
    platform::syncFolder (file.getParentDirectory());
    return true;
}

bool moveFileNoReplace (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();

    if (fromPath == toPath)
        return true;

    if (fromPath.equalsIgnoreCase (toPath))
    {
        // Pad and PAD are two presets on a case-sensitive file system: only the
        // same file under another spelling may be renamed over.
        if (platform::getFileAttributes (to).exists)
            return platform::renameOverSameFile (from, to).ok();
        return platform::renameNoReplace (from, to).ok();
    }

    if (platform::getFileAttributes (to).exists)
        return false;

    // JUCE counts a path starting with ~ as absolute too, so the slash is asked for as well.
    if (! juce::File::isAbsolutePath (toPath) || ! toPath.startsWithChar ('/'))
        return false;

    const auto parent = platform::getFileAttributes (to.getParentDirectory());
    if (! parent.exists || ! parent.isFolder)
        return false;

    return platform::renameNoReplace (from, to).ok();
}

// The callback can run twice, each time on a freshly read document, so it must give the same
// result when repeated. If it returns false, nothing is written.
bool editPresetFile (const juce::File& file, const std::function<bool (juce::XmlElement&)>& edit)
{
    for (int attempt = 1; attempt <= maxEditAttempts; ++attempt)
    {
        if (! isRegularFile (file))
            return false;

        // Taken before the read, so a change during the read shows up as a different stamp later.
        const auto seen = platform::getFileAttributes (file);
        const auto seenStamp = platform::getFileStamp (file);

        auto document = readPresetXml (file);
        if (document == nullptr)
        {
            if (! isRegularFile (file))
                return false;
            document = readPresetXml (file);
            if (document == nullptr)
                return false;
        }

        if (! edit || ! edit (*document))
            return false;

        // The millisecond time and size are the store's conflict check; the
        // stamp also sees a same-size rewrite within one millisecond.
        if (platform::getFileStamp (file) == seenStamp
            && writePresetXml (file, *document, seen.modifiedMs, seen.size, false))
            return true;

        // A different stamp leads to another round with the new content; after the second round
        // the edit is given up and the other writer's file stays.
        if (platform::getFileStamp (file) == seenStamp)
            return false; // the write failed for another reason than a change
    }

    return false;
}

void setExtraValue (juce::XmlElement& root, const juce::String& id, const juce::String& text)
{
    juce::XmlElement* first = nullptr;

    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        // Fetched first because child may be deleted below.
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase (ids::extraElement) && child->getStringAttribute (ids::idAttribute) == id)
        {
            // The first entry keeps its place and later ones with the same id go. firstExtra takes
            // the first entry and readPresetFile the last, so leaving one makes both agree.
            if (first == nullptr)
                first = child;
            else
                root.removeChildElement (child, true);
        }
        child = next;
    }

    if (first == nullptr)
    {
        first = root.createNewChildElement (ids::extraElement);
        first->setAttribute (ids::idAttribute, id);
    }

    first->setAttribute (ids::valueAttribute, text);
}

void setExtraInt (juce::XmlElement& root, const juce::String& id, int value)
{
    setExtraValue (root, id, juce::String (value));
}

bool rewritePresetMetadata (const juce::File& file, const ValueRecord& record)
{
    return editPresetFile (file, [&record] (juce::XmlElement& root)
                           {
                               if (root.getTagName() != ids::stateType)
                                   return false;
                               setExtraValue (root, ids::presetNameKey, record.name);
                               setExtraValue (root, ids::presetNoteKey, record.note);
                               setExtraValue (root, ids::presetTagsKey, joinTags (record.tags));
                               return true;
                           });
}

bool rewriteNoteAndTags (const juce::File& file, const juce::String& note, const juce::StringArray& tags)
{
    return editPresetFile (file, [&note, &tags] (juce::XmlElement& root)
                           {
                               if (! root.getTagName().equalsIgnoreCase (ids::stateType))
                                   return false;
                               // With add false this only strips role marks: "Saved in MID mode.
                               // Warm" is stored as "Warm".
                               setExtraValue (root, ids::presetNoteKey, normaliseModeLine (note, false, 0));
                               setExtraValue (root, ids::presetTagsKey, joinTags (tags));
                               return true;
                           });
}

} // namespace k4748p
