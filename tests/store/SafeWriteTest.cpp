/*
 * Drives preset saving, in-place editing and moving against real files in temporary folders, and
 * checks both the reported result and what is left on disk. Most tests write a known record,
 * disturb the target or the system calls, run one operation, then compare bytes, permissions and
 * folder contents with a snapshot taken before it. Failures come from an injected error number,
 * from a child process with a file size limit, or from another writer simulated inside an edit
 * callback. The injector and the umask belong to the whole process, so tests that change them put
 * them back before they check results.
 */
#include "StoreTestSupport.h"

#include "platform/FileSizeLimitedChild.h"
#include "support/HostileFiles.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "store/PresetFile.h"
#include "store/SafeWrite.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <utime.h>

using namespace k4748p;
using namespace storetest;

namespace
{
// One injected fault at a time, for the whole process while it lives.
struct ScopedFault
{
    // The operation and error are stored before the hook is installed, so the hook cannot run with
    // the values of an earlier fault.
    ScopedFault (platform::FileOperation op, int error)
    {
        operation = op;
        errorNumber = error;
        platform::setFileFaultInjector (&inject);
    }

    // Clears the hook instead of restoring an earlier one, so these objects must not be nested.
    ~ScopedFault() { platform::setFileFaultInjector (nullptr); }

    // The hook is a plain function pointer with no context argument, which is why the state it
    // reads is static. Returning 0 lets an operation go ahead; another value makes it fail with
    // that error number.
    static int inject (platform::FileOperation op, const char*) noexcept { return op == operation ? errorNumber : 0; }

    static inline platform::FileOperation operation {};
    static inline int errorNumber = 0;
};

// Everything but the note is fixed, and the name is left unset. The edit tests rely on this when
// they look for "warm, bass" and an empty preset name in the saved text.
ValueRecord recordNamed (const juce::String& note)
{
    ValueRecord r;
    r.note = note;
    r.tags = { "warm", "bass" };
    r.values["nv_k47_gain_s"] = 1.25f;
    r.values["nv_k48_drive_s"] = 6.0f;
    r.extras["nv_k47_grstrip_maxrange"] = "-6";
    return r;
}

std::unique_ptr<juce::XmlElement> documentFor (const ValueRecord& record)
{
    return buildPresetDocument (record, nullptr, false, nullptr);
}

// Cuts the 8 bytes in front of the XML and the single byte after it: a 100-byte file gives the 91
// characters from offset 8. Anything shorter than 9 bytes cannot hold both, and the early return
// keeps the unsigned subtraction from wrapping.
std::string xmlTextOf (const juce::File& file)
{
    const auto bytes = readBytes (file);
    if (bytes.size() < 9)
        return {};
    return bytes.substr (8, bytes.size() - 9);
}

// Replaces the first occurrence only, so `from` has to be specific enough to hit the intended
// attribute. A missing text fails the test but returns only from this helper, leaving the string
// unchanged.
void replaceAll (std::string& s, const std::string& from, const std::string& to)
{
    const auto at = s.find (from);
    ASSERT_NE (at, std::string::npos) << from;
    s.replace (at, from.size(), to);
}

// Another program rewrites the file in place: same size, one byte different,
// and its modification time set back to what it was.
void rewriteInPlaceUnnoticeably (const juce::File& file, char from, char to)
{
    // Taken before anything is written, since the write below moves the modification time.
    const auto before = platform::getFileAttributes (file);
    auto block = readBytes (file);
    auto* bytes = block.data();
    bool changed = false;
    // Searches from the end and stops at index 8, so the bytes in front of the XML are never
    // altered. Because the last match changes first, repeated calls with 'q' and 'r' turn "qqqq"
    // into "qqqr" and then "qqrr".
    for (size_t i = block.size(); i-- > 8;)
        if (bytes[i] == from)
        {
            bytes[i] = to;
            changed = true;
            break;
        }
    ASSERT_TRUE (changed);

    {
        // The stream opens an existing file at its end, so without the move to position 0 the
        // block would be appended and the size would double. The inner scope closes the stream
        // before the time is set back; a later flush would move it again.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.write (block.data(), block.size());
    }

    // Splits milliseconds into seconds and nanoseconds: 1700000000123 becomes 1700000000 s and
    // 123000000 ns. The first entry is the access time, the second the modification time.
    const timespec times[2] = { { before.modifiedMs / 1000, (long) (before.modifiedMs % 1000) * 1000000L },
                                { before.modifiedMs / 1000, (long) (before.modifiedMs % 1000) * 1000000L } };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);

    // Proves the disguise worked: a comparison of these two attributes cannot tell that the file
    // changed, so an edit that notices must be looking at something else.
    const auto after = platform::getFileAttributes (file);
    ASSERT_EQ (after.modifiedMs, before.modifiedMs);
    ASSERT_EQ (after.size, before.size);
}
} // namespace

//==============================================================================
TEST (SafeWrite, CheckWritableMessages)
{
    TempFolder temp;
    const auto folder = temp.file ("Pad.K4748Preset");
    ASSERT_TRUE (folder.createDirectory());

    const auto locked = temp.file ("Locked Pad.K4748Preset");
    ASSERT_TRUE (writePresetFile (locked, recordNamed ("x"), nullptr, false));
    ASSERT_TRUE (platform::setReadOnly (locked, true).ok());

    const auto writable = temp.file ("Open.K4748Preset");
    ASSERT_TRUE (writePresetFile (writable, recordNamed ("x"), nullptr, false));

    // The folder's message quotes the entry's full name with its extension, while the message for
    // a locked preset drops the extension.
    EXPECT_EQ (checkWritable (folder), "\"Pad.K4748Preset\" is a folder on disk, not a preset. Move it or remove it, then try again.");
    EXPECT_EQ (checkWritable (locked), "\"Locked Pad\" is locked (read-only). Unlock it, then save again.");
    EXPECT_EQ (checkWritable (writable), "");
    EXPECT_EQ (checkWritable (temp.file ("Missing.K4748Preset")), "");
    EXPECT_EQ (checkWritable (juce::File()), "");
}

TEST (SafeWrite, FailedWritesLeaveTheTargetAsItWasAndNoTemporaryFile)
{
    struct Case
    {
        const char* what;
        WriteFailure failure;
        // May be empty. When set, it puts the target into its starting state before the snapshot
        // is taken.
        std::function<void (const juce::File& target)> prepare;
        bool createOnly = false;
        std::int64_t timeShift = 0; // added to the target's real time, when the check is on
        std::int64_t sizeShift = 0;
        bool checkTime = false;
        platform::FileOperation faultAt = platform::FileOperation::write;
        // 0 means no injection, in which case `faultAt` is ignored.
        int fault = 0;
    };

    // Entries are filled by position, so a new field belongs at the end of the struct. In the last
    // case the target is deleted first, so there is no existing file to refuse at the start and
    // the refusal comes from the rename, as if another program had created the file in between.
    // EEXIST on createExclusive makes each temporary name tried look taken, so the writer has to
    // give up.
    const Case cases[] = {
        { "locked target", WriteFailure::notWritable, [] (const juce::File& f) { platform::setReadOnly (f, true); } },
        { "create-only onto an existing file", WriteFailure::targetExists, {}, true },
        { "changed time", WriteFailure::conflict, {}, false, -1000, 0, true },
        { "changed size", WriteFailure::conflict, {}, false, 0, 1, true },
        { "full disk", WriteFailure::writeFailed, {}, false, 0, 0, false, platform::FileOperation::write, ENOSPC },
        { "flush fails", WriteFailure::writeFailed, {}, false, 0, 0, false, platform::FileOperation::sync, EIO },
        { "rename fails", WriteFailure::replaceFailed, {}, false, 0, 0, false, platform::FileOperation::replace, EPERM },
        { "no temporary name free", WriteFailure::temporaryFile, {}, false, 0, 0, false, platform::FileOperation::createExclusive, EEXIST },
        { "create-only rename refused", WriteFailure::targetExists, [] (const juce::File& f) { f.deleteFile(); }, true, 0, 0, false,
          platform::FileOperation::renameNoReplace, EEXIST },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto target = temp.file ("Target.K4748Preset");
        ASSERT_TRUE (writePresetFile (target, recordNamed ("the original"), nullptr, false));
        if (c.prepare)
            c.prepare (target);

        // The snapshot follows `prepare`, so a locked mode or a deleted target counts as the state
        // to preserve.
        const auto bytesBefore = readBytes (target);
        const int modeBefore = platform::getPermissionBits (target);
        const auto seen = platform::getFileAttributes (target);

        // Installed only now, so the write that created the original is not hit by the fault.
        std::optional<ScopedFault> fault;
        if (c.fault != 0)
            fault.emplace (c.faultAt, c.fault);

        WriteReport report;
        const auto document = documentFor (recordNamed ("a replacement that must not land"));
        // Without `checkTime` the call passes time 0 and size -1, which expect nothing of the
        // target. With it, one of the two is off: "changed size" passes the true time and the true
        // size plus 1.
        EXPECT_FALSE (writePresetXml (target, *document, c.checkTime ? seen.modifiedMs + c.timeShift : 0,
                                      c.checkTime ? seen.size + c.sizeShift : -1, c.createOnly, &report));
        // Removed before the checks, so their own file access cannot run into the fault.
        fault.reset();

        EXPECT_EQ (report.failure, c.failure);
        // A no-replace rename that meets EEXIST is reported as an existing target, and its system
        // error text is left unchecked here.
        if (c.fault != 0 && c.faultAt != platform::FileOperation::renameNoReplace)
        {
            EXPECT_EQ (report.systemError, juce::String (std::strerror (c.fault)));
        }

        EXPECT_EQ (readBytes (target), bytesBefore);
        EXPECT_EQ (platform::getPermissionBits (target), modeBefore);
        // In the case that deletes the target, the folder has to end up empty: neither a preset
        // nor a temporary file may appear.
        const juce::StringArray expectedNames = target.exists() ? juce::StringArray { target.getFileName() } : juce::StringArray();
        EXPECT_EQ (temp.namesOtherThan (expectedNames), juce::StringArray());
    }
}

TEST (SafeWrite, AFolderAtTheTargetIsNeverReplaced)
{
    TempFolder temp;
    const auto target = temp.file ("Pad.K4748Preset");
    // Creating the inner file also creates its parent, which makes the target a folder with
    // content. That file's survival shows the folder was not removed to make room.
    ASSERT_TRUE (target.getChildFile ("inside.txt").create().wasOk());

    WriteReport report;
    EXPECT_FALSE (writePresetXml (target, *documentFor (recordNamed ("x")), 0, -1, false, &report));
    EXPECT_EQ (report.failure, WriteFailure::notWritable);
    EXPECT_TRUE (target.getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (temp.namesOtherThan ({ "Pad.K4748Preset" }), juce::StringArray());
}

// The limit applies to a whole process, so a child takes it and the other tests can still write
// files of any size. The child checks how the failure is reported; this side checks that the old
// preset is intact and no temporary file remains.
TEST (SafeWrite, AFullFileSystemFailsTheWriteInAChildProcess)
{
    TempFolder temp;
    const auto target = temp.file ("Small.K4748Preset");
    ASSERT_TRUE (writePresetFile (target, recordNamed ("small"), nullptr, false));
    const auto bytesBefore = readBytes (target);

    constexpr long limitBytes = 4096; // the new file is far larger
    // The test name and the variable name are plain strings that must match the child test below,
    // which finds its target through the variable.
    const int status = testsupport::runTestInFileSizeLimitedChild ("SafeWriteChild.WriteBeyondTheFileSizeLimit", limitBytes,
                                                                   "TIDEWELL_FSIZE_TARGET", target.getFullPathName());
    EXPECT_EQ (status, 0) << "the child's own checks failed or it did not run";

    EXPECT_EQ (readBytes (target), bytesBefore);
    EXPECT_EQ (temp.namesOtherThan ({ target.getFileName() }), juce::StringArray());
}

// Runs only inside the child started above.
TEST (SafeWriteChild, WriteBeyondTheFileSizeLimit)
{
    // In an ordinary run the variable is not set and the test skips, since without the limit the
    // write would succeed and the checks would fail.
    const char* path = std::getenv ("TIDEWELL_FSIZE_TARGET");
    if (path == nullptr)
        GTEST_SKIP() << "runs in the file-size-limited child only";

    ValueRecord big = recordNamed ("big");
    // Pads the index to four digits, as in "nv_param_0007". The 400 identifiers of 13 characters
    // alone come to 5200, already past the limit of 4096 bytes.
    for (int i = 0; i < 400; ++i)
        big.values["nv_param_" + juce::String (i).paddedLeft ('0', 4)] = (float) i * 0.37f;

    WriteReport report;
    EXPECT_FALSE (writePresetXml (juce::File (juce::String::fromUTF8 (path)), *documentFor (big), 0, -1, false, &report));
    EXPECT_EQ (report.failure, WriteFailure::writeFailed);
    // EFBIG is the system's own error for a write beyond the limit, so this covers the error path
    // without the injector.
    EXPECT_EQ (report.systemError, juce::String (std::strerror (EFBIG)));
}

TEST (SafeWrite, ASuccessfulSaveKeepsTheTargetsPermissions)
{
    TempFolder temp;
    const auto target = temp.file ("Mode.K4748Preset");

    // Each mode keeps the owner's write bit, because a read-only target would be refused. 0660 is
    // the telling one: a newly created preset does not get group write, so that mode can only come
    // from the replaced file.
    for (int mode : { 0640, 0600, 0644, 0660 })
    {
        ASSERT_TRUE (writePresetFile (target, recordNamed ("first"), nullptr, false));
        // Set with chmod, which the umask does not trim, so the file has exactly the listed mode
        // before the second save.
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), (mode_t) mode), 0);

        ASSERT_TRUE (writePresetFile (target, recordNamed ("second"), nullptr, false));
        EXPECT_EQ (platform::getPermissionBits (target), mode);
        EXPECT_FALSE (platform::getFileAttributes (target).readOnly);

        ValueRecord back;
        ASSERT_TRUE (readPresetFile (target, back));
        EXPECT_EQ (back.note, "second");
    }

    EXPECT_EQ (temp.namesOtherThan ({ target.getFileName() }), juce::StringArray());
}

TEST (SafeWrite, CreateOnlyWritesANewFile)
{
    TempFolder temp;
    const auto target = temp.file ("New.K4748Preset");
    WriteReport report;
    // Create-only has to succeed when nothing is at the target; the refusals are covered by the
    // failure cases above.
    ASSERT_TRUE (writePresetXml (target, *documentFor (recordNamed ("new")), 0, -1, true, &report));
    EXPECT_EQ (report.failure, WriteFailure::none);
    checkPresetFile (target);
}

TEST (SafeWrite, TemporaryFileNames)
{
    const juce::File target ("/bank/Warm Pad.K4748Preset");
    // The number goes in front of the extension as lowercase hex without padding, so the temporary
    // file keeps the preset's extension. With no extension it goes at the end.
    EXPECT_EQ (temporaryFileFor (target, 0x1a2bu).getFileName(), "Warm Pad_temp1a2b.K4748Preset");
    EXPECT_EQ (temporaryFileFor (target, 0xffffffffu).getFileName(), "Warm Pad_tempffffffff.K4748Preset");
    EXPECT_EQ (temporaryFileFor (juce::File ("/bank/NoDot"), 1u).getFileName(), "NoDot_temp1");
}

//==============================================================================
TEST (PresetEdit, EditsChangeOnlyWhatTheyName)
{
    TempFolder temp;
    const auto file = temp.file ("Edited.K4748Preset");
    ASSERT_TRUE (writePresetFile (file, recordNamed ("old note"), nullptr, false));
    // Each edit is mirrored on this copy of the saved text and the whole text is compared, so a
    // reordered, reformatted or lost element fails the test too.
    auto expected = xmlTextOf (file);

    // Three clean-ups happen at once: the "Saved in MID mode. " start is dropped, the ampersand is
    // escaped in the XML, and the tags are trimmed with blank ones left out, so " x ", "" and "y"
    // become "x, y".
    ASSERT_TRUE (rewriteNoteAndTags (file, "Saved in MID mode. new & improved", { " x ", "", "y" }));
    replaceAll (expected, "value=\"old note\"", "value=\"new &amp; improved\"");
    replaceAll (expected, "value=\"warm, bass\"", "value=\"x, y\"");
    EXPECT_EQ (xmlTextOf (file), expected);
    checkPresetFile (file);

    ValueRecord metadata;
    metadata.name = "Renamed";
    // The same kind of opening goes through unchanged here, unlike in rewriteNoteAndTags.
    metadata.note = "Saved in L mode. kept as given";
    metadata.tags = { "z" };
    ASSERT_TRUE (rewritePresetMetadata (file, metadata));
    replaceAll (expected, "id=\"nv_k4748_presetname\" value=\"\"", "id=\"nv_k4748_presetname\" value=\"Renamed\"");
    replaceAll (expected, "value=\"new &amp; improved\"", "value=\"Saved in L mode. kept as given\"");
    replaceAll (expected, "value=\"x, y\"", "value=\"z\"");
    EXPECT_EQ (xmlTextOf (file), expected);
}

TEST (PresetEdit, WrongRootWritesNothing)
{
    TempFolder temp;
    const auto other = temp.file ("Other.K4748Preset");
    writeFramed (other, xmlDeclaration + "<Other fmt=\"1\"><EXTRA id=\"nv_k4748_presetnote\" value=\"n\"/></Other>");
    const auto lowerRoot = temp.file ("Lower.K4748Preset");
    // Differs from the real root only in letter case, which separates the two editing functions:
    // one accepts it, the other refuses.
    writeFramed (lowerRoot, xmlDeclaration + "<k4748tidewell fmt=\"1\"><EXTRA id=\"nv_k4748_presetnote\" value=\"n\"/></k4748tidewell>");

    const auto otherBefore = readBytes (other);
    const auto lowerBefore = readBytes (lowerRoot);

    ValueRecord metadata;
    metadata.name = "x";
    EXPECT_FALSE (rewriteNoteAndTags (other, "n2", {}));
    EXPECT_FALSE (rewritePresetMetadata (other, metadata));
    EXPECT_FALSE (rewritePresetMetadata (lowerRoot, metadata)); // this one wants the exact root
    // A missing file fails even though the callback agrees to the edit, and in the next line a
    // callback that returns false calls off the write.
    EXPECT_FALSE (editPresetFile (temp.file ("Missing.K4748Preset"), [] (juce::XmlElement&) { return true; }));
    EXPECT_FALSE (editPresetFile (other, [] (juce::XmlElement&) { return false; }));

    EXPECT_EQ (readBytes (other), otherBefore);
    EXPECT_EQ (readBytes (lowerRoot), lowerBefore);

    // Has to follow the byte comparisons, because this call really changes the file.
    EXPECT_TRUE (rewriteNoteAndTags (lowerRoot, "n2", {})); // and this one accepts any letter case
    EXPECT_NE (readBytes (lowerRoot), lowerBefore);
}

TEST (PresetEdit, AnUnnoticeableChangeByAnotherWriterIsAppliedAgain)
{
    TempFolder temp;
    const auto file = temp.file ("Shared.K4748Preset");
    ASSERT_TRUE (writePresetFile (file, recordNamed ("note Q"), nullptr, false));

    int calls = 0;
    juce::StringArray notesSeen;
    // The callback works on a document already read from disk, so a rewrite made inside it leaves
    // that document out of date. The edit then has to start over from a fresh read, which is why
    // the callback must be able to run more than once.
    const bool written = editPresetFile (file, [&] (juce::XmlElement& root)
                                         {
                                             ++calls;
                                             for (auto* e : root.getChildWithTagNameIterator ("EXTRA"))
                                                 if (e->getStringAttribute ("id") == "nv_k4748_presetnote")
                                                     notesSeen.add (e->getStringAttribute ("value"));
                                             // Interferes in the first round only, so the second
                                             // finds a quiet file and can be written.
                                             if (calls == 1)
                                                 rewriteInPlaceUnnoticeably (file, 'Q', 'R');
                                             setExtraValue (root, "nv_k4748_presettags", "edited");
                                             return true;
                                         });

    EXPECT_TRUE (written);
    EXPECT_EQ (calls, 2);
    // The second round saw "note R", so it worked on newly read content and not on the first
    // document.
    EXPECT_EQ (notesSeen, juce::StringArray ("note Q", "note R"));

    ValueRecord back;
    ASSERT_TRUE (readPresetFile (file, back));
    EXPECT_EQ (back.note, "note R");                    // the other writer's change survives
    EXPECT_EQ (back.tags, juce::StringArray ("edited")); // and the edit is on top of it
}

TEST (PresetEdit, AFileThatKeepsChangingIsLeftToTheOtherWriter)
{
    TempFolder temp;
    const auto file = temp.file ("Busy.K4748Preset");
    // Two rounds each use up one 'q', so the note needs at least two of them; otherwise the
    // helper's own check would fail.
    ASSERT_TRUE (writePresetFile (file, recordNamed ("qqqq"), nullptr, false));

    int calls = 0;
    const bool written = editPresetFile (file, [&] (juce::XmlElement& root)
                                         {
                                             ++calls;
                                             // Unlike in the test above, the file changes in each
                                             // round, so neither attempt can be written.
                                             rewriteInPlaceUnnoticeably (file, 'q', 'r');
                                             setExtraValue (root, "nv_k4748_presettags", "mine");
                                             return true;
                                         });

    EXPECT_FALSE (written);
    // The edit is tried twice and then given up, so a busy file cannot keep it looping.
    EXPECT_EQ (calls, 2);
    ValueRecord back;
    ASSERT_TRUE (readPresetFile (file, back));
    // Both outside changes are there, "qqqq" to "qqqr" to "qqrr", while the tags below are still
    // the original ones, so nothing of the edit reached the disk.
    EXPECT_EQ (back.note, "qqrr");
    EXPECT_EQ (back.tags, juce::StringArray ("warm", "bass"));
    EXPECT_EQ (temp.namesOtherThan ({ file.getFileName() }), juce::StringArray());
}

TEST (PresetEdit, SetExtraValueKeepsTheFirstEntryInItsPlace)
{
    // Holds "a" three times, once under a lowercase tag and once without a value, plus a "b" that
    // lacks a value and a PARAM that has to stay untouched.
    auto root = juce::parseXML (R"(<K4748Tidewell><EXTRA id="a" value="1"/><PARAM id="p" value="0"/><extra id="a" value="2"/><EXTRA id="b"/><EXTRA id="a"/></K4748Tidewell>)");
    ASSERT_NE (root, nullptr);

    setExtraValue (*root, "a", "new");
    setExtraValue (*root, "b", "bee");
    setExtraInt (*root, "c", -42);

    // The first "a" keeps its place and takes the new value, and both later ones go, the lowercase
    // one included. "b" gains a value where it stands, and the unknown "c" is appended at the end.
    EXPECT_EQ (root->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               R"(<K4748Tidewell><EXTRA id="a" value="new"/><PARAM id="p" value="0"/><EXTRA id="b" value="bee"/><EXTRA id="c" value="-42"/></K4748Tidewell>)");
}

//==============================================================================
TEST (MoveNoReplace, NeverReplacesAnything)
{
    TempFolder temp;
    auto make = [&] (const char* name, const char* content)
    {
        const auto f = temp.file (name);
        EXPECT_TRUE (f.replaceWithText (content));
        return f;
    };

    const auto pad = make ("Pad.K4748Preset", "pad");
    // Needs a file system that tells letter case apart; elsewhere this would overwrite "Pad"
    // instead of making a second file.
    const auto upper = make ("PAD.K4748Preset", "PAD");
    const auto other = make ("Other.K4748Preset", "other");

    // Moving a file onto itself counts as success and leaves it in place, as the content check
    // below confirms.
    EXPECT_TRUE (moveFileNoReplace (pad, pad));
    EXPECT_FALSE (moveFileNoReplace (pad, upper)); // case-only, but a different preset
    EXPECT_FALSE (moveFileNoReplace (pad, other));
    // A missing destination folder is not created for the move.
    EXPECT_FALSE (moveFileNoReplace (pad, juce::File (temp.folder.getFullPathName() + "/missing/x.K4748Preset")));
    EXPECT_EQ (pad.loadFileAsString(), "pad");
    EXPECT_EQ (upper.loadFileAsString(), "PAD");
    EXPECT_EQ (other.loadFileAsString(), "other");

    // A case-only rename onto nothing renames.
    const auto lower = temp.file ("pad.K4748Preset");
    EXPECT_TRUE (moveFileNoReplace (pad, lower));
    EXPECT_EQ (lower.loadFileAsString(), "pad");
    EXPECT_FALSE (pad.exists());

    // Folders move too.
    const auto folder = temp.file ("Drums");
    ASSERT_TRUE (folder.getChildFile ("Kick.K4748Preset").create().wasOk());
    EXPECT_TRUE (moveFileNoReplace (folder, temp.file ("Percussion")));
    EXPECT_TRUE (temp.file ("Percussion").getChildFile ("Kick.K4748Preset").existsAsFile());
}

// What sits at the target before a save, and what the saved preset's mode must be.
TEST (SafeWrite, OnlyAReplacedRegularFileGivesItsModeAndNoLinkIsWrittenThrough)
{
    using Make = void (*) (const std::string& target, const std::string& aside);
    struct Entry
    {
        const char* what;
        Make make;
        int carried; // the replaced file's mode, or -1 for the creation mode
    };
    const Entry entries[] = {
        { "nothing", [] (const std::string&, const std::string&) {}, -1 },
        { "FIFO 0666",
          [] (const std::string& t, const std::string&)
          {
              // The umask trims the mode given to mkfifo, for example 0666 to 0644 under 022. The
              // chmod restores 0666, so a mode wrongly copied from the FIFO would show in the
              // saved preset.
              ASSERT_EQ (::mkfifo (t.c_str(), 0666), 0);
              ASSERT_EQ (::chmod (t.c_str(), 0666), 0);
          },
          -1 },
        { "link to a device", [] (const std::string& t, const std::string&) { ASSERT_EQ (::symlink ("/dev/zero", t.c_str()), 0); }, -1 },
        { "dangling link", [] (const std::string& t, const std::string& a) { ASSERT_EQ (::symlink (a.c_str(), t.c_str()), 0); }, -1 },
        { "link to a regular 0666 file",
          [] (const std::string& t, const std::string& a)
          {
              // The file behind the link gets 0666, a mode no new preset receives, so following
              // the link to read permissions would be noticed.
              testsupport::writeRaw (juce::File (a), "the link's target");
              ASSERT_EQ (::chmod (a.c_str(), 0666), 0);
              ASSERT_EQ (::symlink (a.c_str(), t.c_str()), 0);
          },
          -1 },
        { "regular 0644", [] (const std::string& t, const std::string&) { testsupport::writeRaw (juce::File (t), "old"); ::chmod (t.c_str(), 0644); }, 0644 },
        { "regular 0600", [] (const std::string& t, const std::string&) { testsupport::writeRaw (juce::File (t), "old"); ::chmod (t.c_str(), 0600); }, 0600 },
        { "regular 0666", [] (const std::string& t, const std::string&) { testsupport::writeRaw (juce::File (t), "old"); ::chmod (t.c_str(), 0666); }, 0666 },
    };

    struct Mask
    {
        mode_t umask;
        int creationMode; // 0666 less the umask, and never writable by group or others
    };
    // With umask 0, 0666 loses the write bits of group and others and gives 0644; 002 leaves 0664,
    // which ends as 0644 too. 027 gives 0640 and 077 gives 0600.
    const Mask masks[] = { { 022, 0644 }, { 0, 0644 }, { 002, 0644 }, { 027, 0640 }, { 077, 0600 } };

    // A save that followed the link could change the device itself. A chmod moves the ctime even
    // when the mode stays the same, so the end of the test compares both.
    struct stat zeroBefore {};
    ASSERT_EQ (::stat ("/dev/zero", &zeroBefore), 0);

    for (const auto& mask : masks)
    {
        for (const auto& entry : entries)
        {
            SCOPED_TRACE (juce::String (entry.what) + juce::String::formatted (", umask 0%o", (unsigned int) mask.umask));
            TempFolder temp;
            const auto target = temp.file ("Mode.K4748Preset");
            const auto aside = temp.file ("aside");
            entry.make (target.getFullPathName().toStdString(), aside.getFullPathName().toStdString());
            // Taken after `make`, which may have created this entry, and before the save that must
            // not touch it.
            const auto asideBefore = testsupport::snapshotEntry (aside);

            // Held only around the save and restored before the assertion, because a failing
            // ASSERT leaves the test at once and would pass this umask on to later tests.
            const auto previous = ::umask (mask.umask);
            const bool written = writePresetFile (target, recordNamed ("new"), nullptr, false);
            ::umask (previous);
            ASSERT_TRUE (written);

            struct stat st {};
            // lstat describes the entry itself. stat would follow a link left in place and report
            // the file behind it as regular.
            ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &st), 0);
            EXPECT_TRUE (S_ISREG (st.st_mode)) << "the entry itself is replaced by a regular file";
            // The mask 07777 takes in the setuid, setgid and sticky bits, so a stray one of those
            // fails the comparison as well.
            EXPECT_EQ ((int) (st.st_mode & 07777), entry.carried >= 0 ? entry.carried : mask.creationMode)
                << std::oct << (st.st_mode & 07777);

            ValueRecord back;
            ASSERT_TRUE (readPresetFile (target, back));
            EXPECT_EQ (back.note, "new");

            EXPECT_TRUE (testsupport::snapshotEntry (aside) == asideBefore) << "a link's target is never written";
            EXPECT_EQ (temp.namesOtherThan ({ target.getFileName(), aside.getFileName() }), juce::StringArray());
        }
    }

    struct stat zeroAfter {};
    ASSERT_EQ (::stat ("/dev/zero", &zeroAfter), 0);
    EXPECT_EQ (zeroAfter.st_mode, zeroBefore.st_mode);
    EXPECT_EQ (zeroAfter.st_ctim.tv_sec, zeroBefore.st_ctim.tv_sec);
    EXPECT_EQ (zeroAfter.st_ctim.tv_nsec, zeroBefore.st_ctim.tv_nsec);
}
