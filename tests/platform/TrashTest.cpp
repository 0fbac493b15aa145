/*
 * Runs the trash code on real files, inside a home folder made for each test. TrashHome points
 * HOME and XDG_DATA_HOME into that folder, so the user's own trash is left alone, and place() puts
 * the items to be trashed beside it. Results are checked from outside: expectRecordFor reads the
 * record with the separate reader and compares it with the original path, while Fault makes one
 * step fail to show that the item stays and no record is left. The environment and the fault
 * injector are shared by the process and are restored by destructors or by the tests themselves.
 */
#include "platform/Trash.h"
#include "platform/FileSystem.h"
#include "platform/TrashInfoReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A home of its own (HOME and XDG_DATA_HOME inside it) for each test, restored afterwards.
struct TrashHome
{
    TrashHome()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("tidewell-trash-" + juce::Uuid().toString()))
    {
        root.createDirectory();
        // Both old values are saved before either variable is changed, so the destructor can
        // restore what was there.
        saveEnv ("HOME", oldHome);
        saveEnv ("XDG_DATA_HOME", oldData);
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
    }

    ~TrashHome()
    {
        // Removed before the clean-up, and also when a test returned early with its injector still
        // installed.
        platform::setFileFaultInjector (nullptr);
        restoreEnv ("HOME", oldHome);
        restoreEnv ("XDG_DATA_HOME", oldData);
        root.deleteRecursively();
    }

    juce::File dataHome() const { return root.getChildFile ("data"); }
    juce::File trash() const { return dataHome().getChildFile ("Trash"); }
    juce::File files() const { return trash().getChildFile ("files"); }
    juce::File info() const { return trash().getChildFile ("info"); }

    // Items go under bank, outside the data folder but in the same tree, so that moving them to
    // the trash is normally a plain rename.
    juce::File place (const juce::String& relative, const juce::String& text = "bytes") const
    {
        const auto f = root.getChildFile ("bank").getChildFile (relative);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }

    // Also gives 0 when the info folder was never made, so it can be used after a failure at any
    // step.
    int infoCount() const { return info().getNumberOfChildFiles (juce::File::findFiles, "*"); }

    // The slot stays empty when the variable is not set, and restoreEnv then unsets the variable
    // instead of making it empty.
    static void saveEnv (const char* name, std::optional<std::string>& slot)
    {
        if (const char* v = std::getenv (name))
            slot = v;
    }
    static void restoreEnv (const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv (name, slot->c_str(), 1);
        else
            ::unsetenv (name);
    }

    juce::File root;
    std::optional<std::string> oldHome, oldData;
};

// Uses lstat, so a link reports its own mode and not its target's. The -1 for a missing entry
// cannot equal any real mode.
int permissionBits (const juce::File& f)
{
    struct stat st
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
}

// File::exists follows links and would call a dangling one missing; lstat sees the entry itself.
bool existsAsEntry (const juce::File& f)
{
    struct stat st
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0;
}

// Only suits a move that succeeded. Its ASSERTs end this helper but not the calling test, which
// goes on with its own checks.
void expectRecordFor (const platform::TrashResult& r, const juce::File& original)
{
    ASSERT_TRUE (r.moved());
    const auto info = trashtest::readTrashInfo (r.infoFile);
    ASSERT_TRUE (info.valid) << r.infoFile.loadFileAsString();
    EXPECT_EQ (info.path, original.getFullPathName().toStdString());
    // The record holds whole seconds and some time passes before this check, hence the tolerance.
    // A mix-up of local time and UTC would be off by far more wherever the two differ.
    EXPECT_LE (std::abs ((double) (std::time (nullptr) - info.deletedAt)), 5.0);
    // The record's name is the item's name in the trash plus a suffix, not the original name,
    // which may have been taken already.
    EXPECT_EQ (r.infoFile.getFileName(), r.trashedItem.getFileName() + ".trashinfo");
}

// The injector is a plain function, so the operation and the error it should report are handed
// over through these globals.
platform::FileOperation failedOperation{};
int failedError = EACCES;
// A record at data/Trash/info/X matches, while an item under bank does not. The match is
// case-sensitive, so the "tidewell-trash-" in the root folder's name does not count.
int failOne (platform::FileOperation op, const char* path) noexcept
{
    // Only the trash's own steps: the test's fixtures are written normally.
    const bool inTrash = juce::String (path).contains ("/Trash") || op == platform::FileOperation::trashDevice ||
                         op == platform::FileOperation::volumeTrash;
    return op == failedOperation && inTrash ? failedError : 0;
}

// Only one of these can be active at a time: the globals hold a single operation, and the
// destructor clears the injector without bringing back an earlier one.
struct Fault
{
    Fault (platform::FileOperation op, int error = EACCES)
    {
        failedOperation = op;
        failedError = error;
        platform::setFileFaultInjector (&failOne);
    }
    ~Fault() { platform::setFileFaultInjector (nullptr); }
};
} // namespace

TEST (Trash, ItemsGoToFilesWithARecordThatDecodesToTheOriginalPath)
{
    // The last name checks that a literal percent sign is itself encoded. Written as it stands,
    // "%41 not an A" would be read back as "A not an A".
    const char* names[] = {"Warm.K4748Preset",
                           "With spaces and 100% wet.K4748Preset",
                           "Sch\xc3\xb6n \xe2\x80\x94 \xe6\x9a\x96.K4748Preset",
                           "plain",
                           "%41 not an A"};
    for (const auto* raw : names)
    {
        // A new home for each name means the trash folders are created every time, so the mode
        // checks below see newly made ones.
        TrashHome home;
        const auto name = juce::String::fromUTF8 (raw);
        const auto item = home.place ("Folder/" + name, "contents of " + name);

        const auto r = platform::trashItem (item);
        SCOPED_TRACE (name);
        expectRecordFor (r, item);
        EXPECT_FALSE (existsAsEntry (item));
        EXPECT_EQ (r.trashedItem.getParentDirectory(), home.files());
        EXPECT_EQ (r.trashedItem.loadFileAsString(), "contents of " + name);
        EXPECT_EQ (r.infoFile.getParentDirectory(), home.info());
        EXPECT_EQ (permissionBits (home.files()), 0700);
        EXPECT_EQ (permissionBits (home.info()), 0700);
    }
}

TEST (Trash, AFolderGoesWholeAndALinkGoesWithoutItsTarget)
{
    TrashHome home;
    const auto inner = home.place ("Keep/Sub/Deep.K4748Preset", "deep");
    // A hidden file must travel with its folder, although many directory listings leave such names
    // out.
    home.place ("Keep/.hidden", "h");
    // From Deep.K4748Preset the first parent is Sub and the second is Keep, the folder to be
    // trashed.
    const auto folder = inner.getParentDirectory().getParentDirectory();

    const auto r = platform::trashItem (folder);
    expectRecordFor (r, folder);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (r.trashedItem.getChildFile ("Sub/Deep.K4748Preset").loadFileAsString(), "deep");
    EXPECT_TRUE (r.trashedItem.getChildFile (".hidden").existsAsFile());

    const auto target = home.place ("Target.K4748Preset", "target");
    const auto link = home.root.getChildFile ("bank/Link.K4748Preset");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto l = platform::trashItem (link);
    expectRecordFor (l, link);
    EXPECT_FALSE (existsAsEntry (link));
    // The target must still be in place with its text: trashing a link moves the link alone.
    EXPECT_EQ (target.loadFileAsString(), "target");
    EXPECT_TRUE (l.trashedItem.isSymbolicLink());

    // A dangling link is still an item to trash, not a vanished one.
    const auto dangling = home.root.getChildFile ("bank/Dangling");
    ASSERT_EQ (::symlink ("/nonexistent/nowhere", dangling.getFullPathName().toRawUTF8()), 0);
    expectRecordFor (platform::trashItem (dangling), dangling);
}

TEST (Trash, SameNamedItemsGetDistinctNamesAndNothingInTheTrashIsReplaced)
{
    TrashHome home;
    // The same file name in three folders, so that the names collide once the items are in the
    // trash.
    const auto a = home.place ("A/Pad.K4748Preset", "a");
    const auto b = home.place ("B/Pad.K4748Preset", "b");
    const auto c = home.place ("C/Pad.K4748Preset", "c");

    // A stray file in files/ with no record, and a record with no file, both keep their names.
    home.files().createDirectory();
    home.info().createDirectory();
    // This entry blocks a numbered name in files/ and the next one blocks another in info/. A name
    // can be used only when it is free on both sides.
    home.files().getChildFile ("Pad.2.K4748Preset").replaceWithText ("stray");
    home.info().getChildFile ("Pad.3.K4748Preset.trashinfo").replaceWithText ("foreign");

    const auto ra = platform::trashItem (a);
    const auto rb = platform::trashItem (b);
    const auto rc = platform::trashItem (c);
    expectRecordFor (ra, a);
    expectRecordFor (rb, b);
    expectRecordFor (rc, c);

    juce::StringArray names{ra.trashedItem.getFileName(), rb.trashedItem.getFileName(), rc.trashedItem.getFileName()};
    // The false asks for a case-sensitive comparison. Three names left over means that no two were
    // equal.
    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), 3);
    EXPECT_EQ (ra.trashedItem.loadFileAsString(), "a");
    EXPECT_EQ (rb.trashedItem.loadFileAsString(), "b");
    EXPECT_EQ (rc.trashedItem.loadFileAsString(), "c");
    // Entries the trash did not write itself must keep their content as well as their names.
    EXPECT_EQ (home.files().getChildFile ("Pad.2.K4748Preset").loadFileAsString(), "stray");
    EXPECT_EQ (home.info().getChildFile ("Pad.3.K4748Preset.trashinfo").loadFileAsString(), "foreign");
}

TEST (Trash, ALongNameStillGetsALegalRecordName)
{
    TrashHome home;
    // The stem comes to 60 * 2 + 110 = 230 bytes but only 170 characters, so a limit counted in
    // characters would give the wrong answer.
    juce::String stem;
    for (int i = 0; i < 60; ++i)
        stem << juce::String::fromUTF8 ("\xc3\xa9"); // two bytes each
    stem << juce::String::repeatedString ("x", 110);
    // 242 bytes: written directly, as a save through a longer temporary name could not.
    const auto item = home.root.getChildFile ("bank/" + stem + ".K4748Preset");
    item.getParentDirectory().createDirectory();
    {
        // The inner scope closes the stream, so the text is on file before the item is moved.
        juce::FileOutputStream out (item);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("long", false, false, nullptr);
    }
    ASSERT_TRUE (item.existsAsFile());

    const auto r = platform::trashItem (item);
    expectRecordFor (r, item);
    // Linux allows 255 bytes in one name. The item has 242, and ".trashinfo" adds 10, which makes
    // 252 if the name is kept whole.
    EXPECT_LE ((int) r.infoFile.getFileName().getNumBytesAsUTF8(), 255);
    EXPECT_TRUE (r.trashedItem.getFileName().endsWith (".K4748Preset"));
}

TEST (Trash, TheHomeTrashFollowsXdgDataHomeElseHome)
{
    TrashHome home;
    EXPECT_EQ (platform::homeTrashFolder(), home.trash());

    // A relative XDG_DATA_HOME is not a base folder: the default under HOME is used.
    ::setenv ("XDG_DATA_HOME", "relative/data", 1);
    // HOME still points at the test's root folder, so even the default location stays inside the
    // temporary tree.
    EXPECT_EQ (platform::homeTrashFolder(), home.root.getChildFile (".local/share/Trash"));
    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (platform::homeTrashFolder(), home.root.getChildFile (".local/share/Trash"));

    const auto item = home.place ("X.K4748Preset");
    const auto r = platform::trashItem (item);
    expectRecordFor (r, item);
    EXPECT_EQ (r.trashedItem.getParentDirectory(), home.root.getChildFile (".local/share/Trash/files"));
    // This trash folder did not exist before the call, so the mode is the one it was created with.
    EXPECT_EQ (permissionBits (home.root.getChildFile (".local/share/Trash")), 0700);
}

TEST (Trash, AVanishedItemIsGoneNotMoved)
{
    TrashHome home;
    const auto item = home.root.getChildFile ("bank/Never.K4748Preset");
    const auto r = platform::trashItem (item);
    EXPECT_EQ (r.outcome, platform::TrashOutcome::gone);
    // An item missing from the start must not leave a record behind.
    EXPECT_EQ (home.infoCount(), 0);

    // Gone at the rename itself (after the record was reserved): the record goes again.
    const auto soon = home.place ("Soon.K4748Preset");
    // The hook runs just before the real rename, deletes the item and returns 0, so the rename
    // still goes ahead and finds its source gone.
    struct Remover
    {
        static int remove (platform::FileOperation op, const char* path) noexcept
        {
            // Matches only the move into files/, by which time the record has already been
            // written.
            if (op == platform::FileOperation::renameNoReplace && juce::String (path).contains ("/Trash/files/"))
                ::unlink (victim().toRawUTF8());
            return 0;
        }
        // A local class cannot have static data members, so the path is kept in a function's
        // static. It must be set before the hook is installed.
        static juce::String& victim()
        {
            static juce::String v;
            return v;
        }
    };
    Remover::victim() = soon.getFullPathName();
    platform::setFileFaultInjector (&Remover::remove);
    const auto late = platform::trashItem (soon);
    platform::setFileFaultInjector (nullptr);
    EXPECT_EQ (late.outcome, platform::TrashOutcome::gone);
    EXPECT_EQ (home.infoCount(), 0);
}

TEST (Trash, AFailedStepLeavesTheItemAndNoRecord)
{
    struct Case
    {
        platform::FileOperation op;
        int error;
        platform::TrashOutcome expected;
    };
    // The cases follow the order of the work: make the folders, create the record, write it, sync
    // it, move the item. EXDEV at the move must count as a failure, not as a cue to copy the item.
    const Case cases[] = {
        {platform::FileOperation::makeTrashFolder, EACCES, platform::TrashOutcome::failed},
        {platform::FileOperation::createExclusive, EACCES, platform::TrashOutcome::failed},
        {platform::FileOperation::write, ENOSPC, platform::TrashOutcome::failed},
        {platform::FileOperation::sync, EIO, platform::TrashOutcome::failed},
        {platform::FileOperation::renameNoReplace, EXDEV, platform::TrashOutcome::failed},
        {platform::FileOperation::renameNoReplace, EACCES, platform::TrashOutcome::failed},
    };

    for (const auto& c : cases)
    {
        TrashHome home;
        const auto item = home.place ("Stay/Here.K4748Preset", "kept");
        platform::TrashResult r;
        {
            // The fault ends with this block, so the checks below run with normal file operations;
            // r is declared outside so that it lasts.
            Fault fault (c.op, c.error);
            r = platform::trashItem (item);
        }
        SCOPED_TRACE ((int) c.op);
        EXPECT_EQ (r.outcome, c.expected);
        // The injected number has to come back unchanged, which shows that clean-up after the
        // failure did not overwrite it.
        EXPECT_EQ (r.error, c.error);
        EXPECT_EQ (item.loadFileAsString(), "kept");
        EXPECT_EQ (home.infoCount(), 0);
        // Holds as well when the failure came so early that files/ was not created.
        EXPECT_EQ (home.files().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    }
}

TEST (Trash, AnotherFileSystemWithNoUsableTrashIsRefusedAndNothingIsCopied)
{
    TrashHome home;
    const auto item = home.place ("Far/Away.K4748Preset", "far");

    // The home trash counts as elsewhere and the item's volume offers none.
    struct Both
    {
        // Two operations have to fail in the same call, which failOne cannot do because it matches
        // a single one.
        static int fail (platform::FileOperation op, const char*) noexcept
        {
            return op == platform::FileOperation::trashDevice || op == platform::FileOperation::volumeTrash ? 1 : 0;
        }
    };
    platform::setFileFaultInjector (&Both::fail);
    const auto r = platform::trashItem (item);
    platform::setFileFaultInjector (nullptr);

    EXPECT_EQ (r.outcome, platform::TrashOutcome::refused);
    EXPECT_EQ (r.reason, "No Trash can be used on the drive it is on.");
    EXPECT_EQ (item.loadFileAsString(), "far");
    // The refusal has to come before any folder is made, so not even an empty trash is left
    // behind.
    EXPECT_FALSE (home.trash().exists());
}

TEST (Trash, AVolumeTrashIsTheStickySharedFolderOrThePrivateOne)
{
    TrashHome home;
    const auto uid = juce::String ((juce::int64)::getuid());
    juce::String reason;

    // No .Trash: the private .Trash-UID is made, 0700.
    const auto topA = home.root.getChildFile ("volA");
    topA.createDirectory();
    // Ordinary folders serve as volume roots here, so neither a mount nor special rights are
    // needed.
    EXPECT_EQ (platform::volumeTrashFolder (topA, reason), topA.getChildFile (".Trash-" + uid));
    EXPECT_EQ (permissionBits (topA.getChildFile (".Trash-" + uid)), 0700);
    EXPECT_TRUE (topA.getChildFile (".Trash-" + uid + "/files").isDirectory());
    EXPECT_TRUE (topA.getChildFile (".Trash-" + uid + "/info").isDirectory());

    // A sticky shared .Trash: the user's folder inside it.
    const auto topB = home.root.getChildFile ("volB");
    topB.getChildFile (".Trash").createDirectory();
    ::chmod (topB.getChildFile (".Trash").getFullPathName().toRawUTF8(), 01777);
    // In a sticky folder only an entry's owner, the folder's owner or root may remove or rename
    // it, so users can share it without touching each other's trash.
    EXPECT_EQ (platform::volumeTrashFolder (topB, reason), topB.getChildFile (".Trash/" + uid));

    // A shared .Trash without the sticky bit is not used.
    const auto topC = home.root.getChildFile ("volC");
    topC.getChildFile (".Trash").createDirectory();
    ::chmod (topC.getChildFile (".Trash").getFullPathName().toRawUTF8(), 0777);
    // An unsuitable shared folder is no error: the private one is used instead, and nothing is
    // created inside .Trash.
    EXPECT_EQ (platform::volumeTrashFolder (topC, reason), topC.getChildFile (".Trash-" + uid));
    EXPECT_FALSE (topC.getChildFile (".Trash/" + uid).exists());

    // A private trash that is a link (it could lead anywhere) is refused.
    const auto topD = home.root.getChildFile ("volD");
    topD.createDirectory();
    home.root.getChildFile ("elsewhere").createDirectory();
    // The link carries exactly the name of the private trash and leads to a real folder, so a
    // check that followed it would accept it.
    ASSERT_EQ (::symlink (home.root.getChildFile ("elsewhere").getFullPathName().toRawUTF8(),
                          topD.getChildFile (".Trash-" + uid).getFullPathName().toRawUTF8()),
               0);
    EXPECT_EQ (platform::volumeTrashFolder (topD, reason), juce::File());
    EXPECT_EQ (reason, "No Trash can be used on the drive it is on.");
    // Shows that the link was rejected before anything was created through it.
    EXPECT_FALSE (home.root.getChildFile ("elsewhere/files").exists());
}

TEST (Trash, PathEncodingKeepsOnlyTheUnreservedBytes)
{
    // A blank is 0x20 and a percent sign 0x25, hence %20 and %25. Slashes stay, because they
    // separate the parts of the path.
    EXPECT_EQ (platform::encodeTrashPath ("/a b/100%/x_y-z.~"), "/a%20b/100%25/x_y-z.~");
    // Encoding works on UTF-8 bytes, so one accented letter becomes two escapes, %C3 and %A9. The
    // hex digits are upper case.
    EXPECT_EQ (platform::encodeTrashPath (juce::String::fromUTF8 ("/\xc3\xa9#?")), "/%C3%A9%23%3F");
}
