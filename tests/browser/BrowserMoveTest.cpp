/*
 * Drives the browser's two move calls, movePreset and moveFolder, and the drop call dropOnCategory
 * on a bank laid out per test, then reads the status line and the disk. Refusal tests run a table
 * of cases: a snapshot is taken, the call is made, and the exact message is checked along with an
 * equal snapshot. The tests of moves that succeed check that references to the old path follow the
 * file: loaded preset, A/B slots, go-back point, stars and list selection. Drops address a
 * category row while the move calls take a folder index, which is two less than the row. The last
 * test does the same with a real mouse drag.
 */
#include "FileOpsRig.h"

#include "platform/FileSystem.h"
#include "store/Favourites.h"
#include "support/DesktopRig.h"

#include <cerrno>

#include <unistd.h>

using fileopstest::Snapshot;

namespace
{
// Compared for equality, so it has to match the browser's own wording to the letter.
const juce::String foreign = "Only presets and folders of this bank can be dropped here. Nothing was changed.";

// Fault injector for the file layer: a non-zero return is the error the operation fails with, and
// 0 lets it go ahead. Only exclusive creation below the private .config folder fails, so saving
// the settings breaks while preset files stay readable and writable.
int failSettingsWrites (platform::FileOperation op, const char* path) noexcept
{
    const bool settings = juce::String (path).startsWith (fileopstest::privateHome().getChildFile (".config").getFullPathName());
    return settings && op == platform::FileOperation::createExclusive ? EACCES : 0;
}

// A folder travels as this prefix plus its full path; a preset is the bare full path. The prefix
// is what lets the drop tell the two apart before it looks at the disk.
juce::String folderDrag (const juce::File& folder)
{
    return "K4748FOLDER:" + folder.getFullPathName();
}
} // namespace

// Covers the rows that are not folders: 0 is Favorites, 1 is Search and -1 means the drop hit no
// row. Row 0 stars a preset without moving it, so its refusals say "not starred" where the folder
// rows say "not moved".
TEST (BrowserMove, DropsOnTheFavoritesSearchAndNoRow)
{
    FILEOPS_RIG (bank, rig);
    const auto plain = bank.preset ("Pads/Plain.K4748Preset");
    const auto starred = bank.preset ("Pads/Starred.K4748Preset");
    rig.star (starred);
    // Only a path, nothing is written there, so the drop meets a name inside the bank with no file
    // behind it.
    const auto gone = bank.file ("Pads/Gone.K4748Preset");

    struct Case
    {
        juce::String description;
        int row;
        juce::String status;
    };
    // The same unstarred preset appears three times: row 0 with the save made to fail, row 1, and
    // no row. Each case has to leave it unstarred, or the successful drop after the loop would be
    // answered with "already a favorite".
    const Case refusals[] = {
        {folderDrag (bank.file ("Pads")), 0, "Folders cannot be favorites. Star the presets inside it instead."},
        {gone.getFullPathName(), 0, "\"Gone\" is gone (deleted or moved outside K4748). It was not starred."},
        {starred.getFullPathName(), 0, "\"Starred\" is already a favorite. Click its star to remove it."},
        {plain.getFullPathName(),
         0,
         "The favorites list could not be saved (the settings file is not writable, or the disk is full). Nothing was changed; "
         "the stars are as they were."},
        {plain.getFullPathName(), 1, "Search is a view, not a place. Drop it on a folder, or on Favorites to star it."},
        {plain.getFullPathName(), -1, "Drop it on a folder. Nothing was moved."},
    };
    for (const auto& c : refusals)
    {
        // Taken anew for each case, so a difference belongs to the drop just made and not to an
        // earlier one.
        const auto before = rig.snapshot();
        // The case that needs the fault is recognised by its message. If that wording changes in
        // the table, this prefix has to change with it; otherwise no fault is installed and the
        // drop really stars the preset.
        const bool failSave = c.status.startsWith ("The favorites list could not be saved");
        if (failSave)
            platform::setFileFaultInjector (&failSettingsWrites);
        rig.browser.dropOnCategory (c.description, c.row);
        // Cleared straight after the drop, so neither the second snapshot nor the next case runs
        // with the fault in place.
        platform::setFileFaultInjector (nullptr);
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_EQ (rig.snapshot(), before);
    }
    // Dropping a starred preset on Favorites is no toggle: the star is still there after the
    // refusal.
    EXPECT_TRUE (k4748p::isFavourite (starred));

    const auto before = rig.snapshot();
    // The preset and row that failed in the loop now succeed, which shows the failed save left
    // nothing behind that blocks another try.
    rig.browser.dropOnCategory (plain.getFullPathName(), 0);
    EXPECT_EQ (rig.status(), "\"Plain\" is now a favorite; the file did not move.");
    EXPECT_TRUE (k4748p::isFavourite (plain));
    // The browser's own list is checked beside the stored one. Its keys are paths relative to the
    // bank root with the extension kept, not full paths.
    EXPECT_TRUE (rig.browser.favourites.contains ("Pads/Plain.K4748Preset"));
    auto after = rig.snapshot();
    // Starring is a wanted change, so the two snapshots are not compared whole; only these parts
    // have to be equal.
    EXPECT_EQ (after.entries, before.entries);
    EXPECT_EQ (after.processorState, before.processorState);
}

// Calls movePreset directly, so the destination is an index into the browser's folders and not a
// category row. Source problems (gone, Default) are tried with a valid destination, and
// destination problems with a valid source, so one case can't pass because of another's fault.
TEST (BrowserMove, EveryRefusalOfAPresetMoveLeavesTheBank)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("A/Warm.K4748Preset");
    bank.preset ("B/Warm.K4748Preset");
    bank.file ("C/Warm.K4748Preset").createDirectory(); // a folder in the way
    const auto defaultFile = bank.preset ("Default.K4748Preset");
    // Loaded and starred on purpose: a refused move that had already repointed the loaded preset
    // or its star would otherwise go unnoticed.
    rig.load (warm);
    rig.star (warm);

    struct Case
    {
        juce::File file;
        juce::String dest;
        int index; // used when dest is empty
        juce::String status;
    };
    // Two kinds of name clash get different lines. A preset file called Warm in "B" is reported as
    // a clash, but the directory with that file name in "C" ends in the general could-not-move
    // line.
    const Case cases[] = {
        {bank.file ("A/Gone.K4748Preset"), "B", 0, "\"Gone\" is gone (deleted or moved outside K4748). Nothing was moved."},
        {defaultFile, "A", 0, "\"Default\" is the startup preset and stays in the bank root. Nothing was moved."},
        {warm, {}, 99, "That folder is no longer in the bank. Nothing was moved."},
        {warm, "A", 0, "\"Warm\" is already in \"A\"."},
        {warm, "B", 0, "\"B\" already has a \"Warm\". Rename one of them first; nothing was moved."},
        {warm,
         "C",
         0,
         "Could not move \"Warm\" to \"C\". Something took that name just now, or the folder refused the write. Nothing was "
         "moved."},
    };
    for (const auto& c : cases)
    {
        const auto before = rig.snapshot();
        // An empty dest means the raw index is used, because folderIndex needs a folder to look
        // up. 99 lies far past the handful of folders made here, as an index would after the list
        // had shrunk.
        const int index = c.dest.isEmpty() ? c.index : rig.folderIndex (c.dest);
        rig.browser.movePreset (c.file.getFullPathName(), index);
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_EQ (rig.snapshot(), before);
    }
}

// The folder counterpart of the preset refusals. The loaded and starred preset sits two levels
// below the top folder, inside the one being moved, so a half-done move would show in its
// references.
TEST (BrowserMove, EveryRefusalOfAFolderMoveLeavesTheBank)
{
    FILEOPS_RIG (bank, rig);
    bank.preset ("Top/Mid/Low/In.K4748Preset");
    bank.preset ("Other/Mid/x.K4748Preset");
    // A file without an extension, not a folder. It takes the name all the same, since Files/Mid
    // can't be both, and gets the same line as a real folder clash.
    bank.plain ("Files/Mid", "a file of that name");
    rig.load (bank.file ("Top/Mid/Low/In.K4748Preset"));
    rig.star (bank.file ("Top/Mid/Low/In.K4748Preset"));
    const auto mid = bank.file ("Top/Mid");

    struct Case
    {
        juce::File folder;
        juce::String dest;
        juce::String status;
    };
    // Own folder, own subfolder and present parent are told apart. Top/Mid into Top/Mid/Low would
    // have to become Top/Mid/Low/Mid, a folder below itself, while Top/Mid into Top would change
    // nothing.
    const Case cases[] = {
        {bank.file ("Top/Gone"),
         "Other",
         "The folder \"Gone\" is gone (renamed, moved or deleted outside K4748). Nothing was moved."},
        {mid, "Top/Mid", "Cannot move \"Mid\" inside itself."},
        {mid, "Top/Mid/Low", "Cannot move \"Mid\" inside itself."},
        {mid, "Top", "\"Mid\" is already in \"Top\"."},
        {mid, "Other", "\"Other\" already has a folder called \"Mid\". Rename one of them first; nothing was moved."},
        {mid, "Files", "\"Files\" already has a folder called \"Mid\". Rename one of them first; nothing was moved."},
    };
    for (const auto& c : cases)
    {
        const auto before = rig.snapshot();
        rig.browser.moveFolder (c.folder.getFullPathName(), rig.folderIndex (c.dest));
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_EQ (rig.snapshot(), before);
    }

    const auto before = rig.snapshot();
    // As a folder index, -1 is answered like any index that is not in the list. The same -1 given
    // to dropOnCategory is a row and gets the "Drop it on a folder" line instead.
    rig.browser.moveFolder (mid.getFullPathName(), -1);
    EXPECT_EQ (rig.status(), "That folder is no longer in the bank. Nothing was moved.");
    EXPECT_EQ (rig.snapshot(), before);
}

// A drop payload is only text, so each one has to prove that it names a preset or folder of this
// bank. Whatever does not gets the foreign line and changes nothing, either in the bank or in the
// folder beside it that the links lead to.
TEST (BrowserMove, OnlyPresetsAndFoldersOfThisBankAreTaken)
{
    FILEOPS_RIG (bank, rig);
    const auto inside = bank.preset ("Src/Real.K4748Preset");
    bank.preset ("Dest/keep.K4748Preset");
    bank.plain ("Src/notes.txt");
    const auto outsideFolder = fileopstest::privateHome().getChildFile ("Elsewhere");
    outsideFolder.createDirectory();
    const auto outside = outsideFolder.getChildFile ("Stray.K4748Preset");
    outside.replaceWithText ("stray");
    const auto link = bank.file ("Src/Link.K4748Preset");
    // Asserted, because without the link the payload would be a path in the bank with nothing
    // there, and that gets the "gone" line and not the foreign one.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto folderLink = bank.file ("FolderLink");
    ASSERT_EQ (::symlink (outsideFolder.getFullPathName().toRawUTF8(), folderLink.getFullPathName().toRawUTF8()), 0);
    // The files and links were made directly on disk, so the browser reads the bank again before
    // the index of Dest is asked for.
    rig.browser.rereadBank();

    // The entries with "/../" and through FolderLink begin with the bank root's own path and still
    // lead out of it, so comparing the start of the text is not enough to accept a payload.
    const juce::String payloads[] = {
        "Src/Real.K4748Preset", // relative: never made into a file
        "./Real.K4748Preset",
        outside.getFullPathName(),                     // a preset outside the bank
        link.getFullPathName(),                        // a link in the bank to one outside
        bank.file ("Src/notes.txt").getFullPathName(), // a file of the bank that is no preset
        bank.root.getFullPathName() + "/../Elsewhere/Stray.K4748Preset",
        folderDrag (outsideFolder),
        folderDrag (folderLink),
        bank.file ("FolderLink/Stray.K4748Preset").getFullPathName(), // through a link in the bank to outside
        folderDrag (bank.root),
        "K4748FOLDER:Src",
        "K4748FOLDER:" + inside.getFullPathName(), // a file given as a folder
    };
    for (const auto& payload : payloads)
    {
        // Folder rows start after Favorites and Search: folder index 0 is row 2, hence the + 2.
        // Each payload is tried both as a star and as a move.
        for (const auto& row : {0, rig.folderIndex ("Dest") + 2})
        {
            const auto before = rig.snapshot();
            rig.browser.dropOnCategory (payload, row);
            SCOPED_TRACE (payload + " on row " + juce::String (row));
            // On Favorites the folder prefix decides first, so even a folder from outside the bank
            // gets this line and not the foreign one.
            if (row == 0 && payload.startsWith ("K4748FOLDER:"))
                EXPECT_EQ (rig.status(), "Folders cannot be favorites. Star the presets inside it instead.");
            else
                EXPECT_EQ (rig.status(), foreign);
            EXPECT_EQ (rig.snapshot(), before);
            // The links make the outside file reachable from the bank, so its text is read back
            // after each drop as well.
            EXPECT_EQ (outside.loadFileAsString(), "stray");
        }
    }

    // Inside the bank with nothing there: the usual gone line.
    rig.browser.dropOnCategory (bank.file ("Src/Vanished.K4748Preset").getFullPathName(), rig.folderIndex ("Dest") + 2);
    // A path inside the bank is judged by whether it exists, not by where it lies, hence "gone"
    // and not the foreign line.
    EXPECT_EQ (rig.status(), "\"Vanished\" is gone (deleted or moved outside K4748). Nothing was moved.");
    rig.browser.dropOnCategory (folderDrag (bank.file ("Vanished")), rig.folderIndex ("Dest") + 2);
    EXPECT_EQ (rig.status(), "The folder \"Vanished\" is gone (renamed, moved or deleted outside K4748). Nothing was moved.");

    // What passes: a real preset of the bank.
    rig.browser.dropOnCategory (inside.getFullPathName(), rig.folderIndex ("Dest") + 2);
    // Without one drop that succeeds, the loop above would also pass if the browser refused
    // everything.
    EXPECT_EQ (rig.status(), "Moved \"Real\" to \"Dest\".");
    EXPECT_TRUE (bank.file ("Dest/Real.K4748Preset").existsAsFile());
}

// Moves the loaded, starred preset from A to B and later back, and checks each place that stores
// its path. The first move covers the current preset and both slots, the second the go-back point
// while another preset is loaded.
TEST (BrowserMove, TheLoadedPresetAndItsReferencesFollowAMove)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("A/Warm.K4748Preset", "note");
    bank.preset ("B/keep.K4748Preset");
    rig.load (warm);
    rig.star (warm);
    const auto timeAtLoad = rig.processor.getCurrentPresetTime();
    // With a time of 0 the later comparison could pass without any time having been kept.
    ASSERT_NE (timeAtLoad, 0);
    ASSERT_TRUE (rig.processor.hasGoBackPoint());
    // Read before the move, as the old path no longer exists afterwards.
    const auto bytes = warm.loadFileAsString();

    rig.browser.movePreset (warm.getFullPathName(), rig.folderIndex ("B"));

    const auto moved = bank.file ("B/Warm.K4748Preset");
    EXPECT_EQ (rig.status(), "Moved \"Warm\" to \"B\".");
    EXPECT_FALSE (warm.exists());
    EXPECT_EQ (moved.loadFileAsString(), bytes);
    EXPECT_EQ (rig.processor.getCurrentPresetPath(), moved.getFullPathName());
    EXPECT_EQ (rig.processor.getCurrentPresetName(), "Warm");
    EXPECT_EQ (rig.processor.getCurrentPresetTime(), timeAtLoad);
    EXPECT_EQ (rig.processor.abSlots.getPresetRef (0).path, moved.getFullPathName());
    EXPECT_EQ (rig.processor.abSlots.getPresetRef (1).path, moved.getFullPathName());
    EXPECT_EQ (rig.processor.getGoBackPoint().hasPoint, true);
    // The whole list is compared, so an old key left beside the new one fails too.
    EXPECT_EQ (k4748p::loadFavourites(), juce::StringArray ("B/Warm.K4748Preset"));
    EXPECT_EQ (rig.browser.selectedFolder, rig.folderIndex ("B"));
    EXPECT_EQ (rig.browser.presets[rig.browser.presetList.getSelectedRow()], moved);
    // The old path is marked as changed by the browser itself. The mark stays until a poll pass
    // begun after the move has finished.
    EXPECT_TRUE (rig.browser.isDirtyPath (warm));

    // The go-back point follows too: load another preset (Warm becomes the point), move Warm back.
    rig.load (bank.file ("B/keep.K4748Preset"));
    // Loading keep pushes Warm into the go-back point, with the path it has after the first move.
    ASSERT_EQ (rig.processor.getGoBackPoint().path, moved.getFullPathName());
    rig.browser.movePreset (moved.getFullPathName(), rig.folderIndex ("A"));
    EXPECT_EQ (rig.processor.getGoBackPoint().path, warm.getFullPathName());
    // Moving a preset that is not the loaded one must leave the current path alone.
    EXPECT_EQ (rig.processor.getCurrentPresetPath(), bank.file ("B/keep.K4748Preset").getFullPathName());
}

// A folder move has to rewrite the front of each stored path below it: Lib/One/Two/Deep becomes
// Dest/Lib/One/Two/Deep. One preset lies deep and one directly in Lib, so both depths are covered.
TEST (BrowserMove, AMovedFolderRepointsTheLoadedPresetDeepInsideAndItsStars)
{
    FILEOPS_RIG (bank, rig);
    const auto deep = bank.preset ("Lib/One/Two/Deep.K4748Preset");
    const auto other = bank.preset ("Lib/Other.K4748Preset");
    bank.preset ("Dest/x.K4748Preset");
    rig.load (deep);
    rig.star (deep);
    rig.star (other);
    const auto timeAtLoad = rig.processor.getCurrentPresetTime();

    rig.browser.moveFolder (bank.file ("Lib").getFullPathName(), rig.folderIndex ("Dest"));

    const auto movedDeep = bank.file ("Dest/Lib/One/Two/Deep.K4748Preset");
    EXPECT_EQ (rig.status(), "Moved folder \"Lib\" to \"Dest\", with everything in it.");
    EXPECT_TRUE (movedDeep.existsAsFile());
    EXPECT_EQ (rig.processor.getCurrentPresetPath(), movedDeep.getFullPathName());
    EXPECT_EQ (rig.processor.getCurrentPresetTime(), timeAtLoad);
    EXPECT_EQ (rig.processor.abSlots.getPresetRef (0).path, movedDeep.getFullPathName());
    auto stars = k4748p::loadFavourites();
    // Sorted, so that the check does not depend on the order in which the stars are stored.
    stars.sort (true);
    EXPECT_EQ (stars, juce::StringArray ("Dest/Lib/One/Two/Deep.K4748Preset", "Dest/Lib/Other.K4748Preset"));
    // The selection goes to the destination, not to the moved folder inside it.
    EXPECT_EQ (rig.browser.folders[rig.browser.selectedFolder], bank.file ("Dest"));

    // Into a folder two levels down the display name has its levels.
    bank.preset ("Deep/Er/y.K4748Preset");
    // Deep/Er was just made on disk, so it has no index until the bank is read again.
    rig.browser.rereadBank();
    rig.browser.moveFolder (bank.file ("Dest/Lib").getFullPathName(), rig.folderIndex ("Deep/Er"));
    // The bytes c2 b7 are the middle dot in UTF-8; fromUTF8 is needed because a plain char literal
    // given to juce::String is meant for ASCII.
    EXPECT_EQ (rig.status(), juce::String::fromUTF8 ("Moved folder \"Lib\" to \"Deep \xc2\xb7 Er\", with everything in it."));
    EXPECT_EQ (rig.processor.getCurrentPresetPath(), bank.file ("Deep/Er/Lib/One/Two/Deep.K4748Preset").getFullPathName());
}

// The move and the star are separate outcomes. A backslash is legal in a folder name here but not
// in a favorites key, so the file moves, the old key stays, and the message has to tell the user
// that the star was left behind.
TEST (BrowserMove, ADestinationThatCannotBeAKeyKeepsTheOldStarsAndSaysHowMany)
{
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("A/Warm.K4748Preset");
    const auto set = bank.preset ("Set/One.K4748Preset");
    const auto set2 = bank.preset ("Set/Two.K4748Preset");
    bank.preset ("Back\\slash/x.K4748Preset");
    for (const auto& f : {warm, set, set2})
        rig.star (f);
    rig.browser.rereadBank();
    const auto starsBefore = k4748p::loadFavourites();

    rig.browser.movePreset (warm.getFullPathName(), rig.folderIndex ("Back\\slash"));
    EXPECT_EQ (rig.status(),
               "Moved \"Warm\" to \"Back\\slash\". ITS STAR DID NOT FOLLOW: that folder's name holds a character the favorites "
               "list cannot store. Rename the folder and star it again.");
    EXPECT_TRUE (bank.file ("Back\\slash/Warm.K4748Preset").existsAsFile());
    // Warm's old key is still listed although its file has moved; nothing is dropped or half
    // rewritten.
    EXPECT_EQ (k4748p::loadFavourites(), starsBefore);

    rig.browser.moveFolder (bank.file ("Set").getFullPathName(), rig.folderIndex ("Back\\slash"));
    // The count covers the stars inside the moved folder, One and Two. Warm's star lies outside
    // Set and is not counted.
    EXPECT_EQ (rig.status(),
               "Moved folder \"Set\" to \"Back\\slash\", with everything in it. 2 star(s) inside DID NOT FOLLOW: the destination "
               "folder's name holds a character the favorites list cannot store. Rename it and star them again.");
    EXPECT_TRUE (bank.file ("Back\\slash/Set/Two.K4748Preset").existsAsFile());
}

// The description is the text dropOnCategory later receives. A void one tells the list box not to
// start a drag at all.
TEST (BrowserMove, OnlyOneSelectedPresetRowIsDragged)
{
    FILEOPS_RIG (bank, rig);
    const auto a = bank.preset ("a.K4748Preset");
    bank.preset ("b.K4748Preset");
    rig.browser.rereadBank();

    juce::SparseSet<int> one, two;
    // juce ranges leave out their end: {1, 2} is row 1 alone, {0, 2} is rows 0 and 1, and {5, 6}
    // below is row 5, past the two presets.
    one.addRange ({1, 2});
    two.addRange ({0, 2});
    EXPECT_EQ (rig.browser.getDragSourceDescription (one).toString(), rig.browser.presets[1].getFullPathName());
    EXPECT_TRUE (rig.browser.getDragSourceDescription (two).isVoid());
    juce::SparseSet<int> beyond;
    beyond.addRange ({5, 6});
    EXPECT_TRUE (rig.browser.getDragSourceDescription (beyond).isVoid());
    juce::ignoreUnused (a);
}

// Takes the whole way from mouse events on a real window to the moved file, where the other tests
// call the browser directly.
TEST (BrowserMoveDesktop, ARealRowDraggedOntoAFolderRowMovesThePreset)
{
    if (! DesktopRig::displayAvailable())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    FILEOPS_RIG (bank, rig);
    const auto warm = bank.preset ("Src/Warm.K4748Preset", "dragged");
    bank.preset ("Dest/keep.K4748Preset");
    rig.browser.setVisible (false);
    DesktopRig desk (rig.browser, {100, 100, 720, 480});
    rig.browser.setOpen (true);
    rig.selectPreset (warm);
    DesktopRig::pump (50);

    auto& b = rig.browser;
    const int row = b.presets.indexOf (warm);
    // getRowPosition with true is relative to the list box, so the list's own position is added to
    // get a point in the browser.
    const auto from = b.presetList.getBounds().getPosition() + b.presetList.getRowPosition (row, true).getCentre();
    const int destRow = rig.folderIndex ("Dest") + 2;
    const auto to = b.categoryList.getBounds().getPosition() + b.categoryList.getRowPosition (destRow, true).getCentre();

    desk.drag (from, to, 16);
    // The drop arrives through window events, so messages are pumped until the file shows up at
    // its destination.
    DesktopRig::pumpUntil ([&] { return bank.file ("Dest/Warm.K4748Preset").existsAsFile(); });

    EXPECT_EQ (rig.status(), "Moved \"Warm\" to \"Dest\".");
    EXPECT_FALSE (warm.exists());
    EXPECT_TRUE (bank.file ("Dest/Warm.K4748Preset").existsAsFile());
    EXPECT_EQ (b.catHighlightRow, -1); // the highlight goes with the drop
    b.setOpen (false);
}
