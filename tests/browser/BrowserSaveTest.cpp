// SAVE, SAVE AS and the startup Default through the browser over a real processor, each test
// with a bank of its own. A refusal must leave every file of the bank as it was.
#include "BrowserTestSupport.h"

#include "processor/Identifiers.h"
#include "store/Favourites.h"
#include "store/SafeWrite.h"

#include <csignal>
#include <map>
#include <sys/resource.h>

using namespace browsertest;

namespace
{
// Holds the dot as well, so file names are built by plain joining. It is 12 bytes long, which
// counts in the name length cases.
const juce::String ext{".K4748Preset"};
// Spelled as its three UTF-8 bytes, so the source file's encoding does not matter. The tests use
// it to build names with a mode suffix.
const juce::String emDash{juce::CharPointer_UTF8 ("\xe2\x80\x94")};

// What must stay the same for a file to count as untouched. The time catches a file that was
// rewritten with equal bytes, and the folder flag a folder that took the place of an empty file.
struct Stamp
{
    juce::MemoryBlock bytes;
    std::int64_t time = 0;
    bool isFolder = false;
    bool operator== (const Stamp& o) const { return bytes == o.bytes && time == o.time && isFolder == o.isFolder; }
};

// Every file and folder below the root, hidden ones too, with its bytes and millisecond time.
std::map<juce::String, Stamp> snapshotOf (const juce::File& root)
{
    // Keyed by full path, so comparing two maps also finds files that were added, removed or
    // renamed. The root has no entry of its own, so its own time is not compared.
    std::map<juce::String, Stamp> all;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        Stamp s;
        s.isFolder = f.isDirectory();
        if (! s.isFolder)
            f.loadFileAsData (s.bytes);
        s.time = platform::getFileAttributes (f).modifiedMs;
        all[f.getFullPathName()] = s;
    }
    return all;
}

// Looks in the whole bank, hidden entries included, for the _temp form a save gives its temporary
// file. The text may stand anywhere in a name, so a test must not keep a file with it in the bank
// when it calls this.
bool anyTemporaryFile (const juce::File& root)
{
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().contains ("_temp"))
            return true;
    return false;
}

// Reads the gain back from the file, not from the processor. -1000 means the file could not be
// read and -999 that it holds no gain; both are far from the gains used here, so a failed
// comparison tells which it was.
float storedGain (const juce::File& f)
{
    k4748p::ValueRecord r;
    if (! k4748p::readPresetFile (f, r))
        return -1000.0f;
    const auto it = r.values.find (ids::gain);
    return it == r.values.end() ? -999.0f : it->second;
}

// Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
struct ScopedFileSizeLimit
{
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;

    // The signal must be ignored before the limit is lowered, because its default action ends the
    // process. Only the soft limit changes; the hard one stays, so the destructor can raise the
    // soft limit again without special rights. Both settings hold for the whole process, so keep
    // the scope short.
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    // Undoes the steps in reverse: the limit goes first, so that at no moment a low limit meets
    // the old signal handler.
    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
};

// A browser over a real processor, with short names for both and a record of the names passed to
// onPresetLoaded. rig must stay the first member, since b and proc refer to objects it owns. Do
// not copy or move it: the callback holds this.
struct SaveRig
{
    BrowserRig rig;
    NVBankBrowser& b;
    PluginProcessor& proc;
    juce::StringArray loadedCalls;

    explicit SaveRig (const TestBank& bank, bool keepDefault = false)
        : rig (bank, keepDefault), b (*rig.browser), proc (*rig.processor)
    {
        b.setVisible (true);
        b.onPresetLoaded = [this] (const juce::String& name) { loadedCalls.add (name); };
        b.rereadBank();
    }

    // Sets the loaded preset in the processor directly, past the browser. So loadedCalls stays
    // empty, and what a test finds there later came from the action under test.
    void load (const juce::File& f) { proc.setCurrentPreset (f, f.getFileNameWithoutExtension()); }

    // Reads the bank again first, because a folder the test has just created has no index before
    // that. The ASSERT leaves only this helper; the test itself goes on.
    void showFolderOf (const juce::File& folder)
    {
        b.rereadBank();
        const int i = b.folderIndexOf (folder);
        ASSERT_GE (i, 0);
        b.showFolder (i);
    }

    // Changes the live parameter, not a file. Finding the value in a file afterwards proves that
    // the save wrote the current sound.
    void setGain (float dB) { testsupport::setPlain (proc, ids::gain, dB); }

    // The click arrives as a message, so the message loop has to run before anything can be
    // checked.
    void confirm()
    {
        b.savePanel.okButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
};

// Expects the rig to be called s where it is used. Take before as the last step ahead of the
// action: what the test itself does to the bank after that would count as a change. The do-while
// makes the macro one statement, also under an if.
#define EXPECT_REFUSED(bankRoot, before, status)                                                                                 \
    do                                                                                                                           \
    {                                                                                                                            \
        EXPECT_EQ (s.b.statusText, status);                                                                                      \
        EXPECT_TRUE (snapshotOf (bankRoot) == (before)) << "every file as it was";                                               \
        EXPECT_FALSE (anyTemporaryFile (bankRoot));                                                                              \
    } while (false)
} // namespace

// Runs each refusal on the same bank and rig. A refused save must write nothing, fire no callback,
// and leave the panel open with the typed text in it.
TEST (BrowserSave, RefusalsLeaveEveryFileAndTheTypedFields)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto pad = bank.preset ("Pad" + ext, "soft pad", {"pad"});
    bank.preset ("Keys/Rhodes" + ext);
    s.load (pad);

    struct Case
    {
        juce::String what;
        bool saveAs;
        juce::String name;           // typed for SAVE AS
        std::function<void()> after; // runs once the panel is open
        juce::String status;
    };
    // One byte over the limit of 230. The longest allowed file name is 230 + 12 = 242 bytes; with
    // _temp and eight hex digits it reaches 255, the usual limit for a file name.
    const juce::String tooLong = juce::String::repeatedString ("n", 231);
    // 243 bytes: the file system holds it, though no save could write its temporary sibling.
    const auto longLoaded = bank.plain (tooLong + ext);
    // Many rows change something after the panel is open, so they test the check made on confirm.
    // Rhodes exists only in Keys, which is shown after opening in the root: being refused proves
    // that SAVE AS uses the folder shown at the confirm. Likewise the long name is loaded after
    // the panel was opened for Pad.
    const Case cases[] = {
        {"SAVE AS onto a name in the folder", true, "Pad", {}, "That IS the loaded preset. Use SAVE."},
        {"SAVE AS onto another preset",
         true,
         "Rhodes",
         [&] { s.showFolderOf (bank.file ("Keys")); },
         "\"Rhodes\" is taken here. Pick another name, or rename the other one first."},
        {"SAVE AS taken ignoring case",
         true,
         "rhodes",
         [&] { s.showFolderOf (bank.file ("Keys")); },
         "\"rhodes\" is taken here. Pick another name, or rename the other one first."},
        {"SAVE AS onto a folder",
         true,
         "Stuff",
         [&] { bank.file ("Stuff" + ext).createDirectory(); },
         "\"Stuff" + ext + "\" is a folder on disk, not a preset. Move it or remove it, then try again."},
        {"SAVE AS too long",
         true,
         tooLong,
         {},
         "That name is too long (the limit is 230 bytes - accented or emoji characters cost 2-4 bytes each)."},
        {"SAVE AS slash", true, "a/b", {}, "Names cannot contain  / \\ : * ? \" < > |"},
        {"SAVE AS leading dot", true, ".hidden", {}, "A leading dot makes a hidden file the browser cannot show."},
        {"SAVE AS trailing dot", true, "end.", {}, "Names cannot end with a dot."},
        {"SAVE AS temp form", true, "Pad_temp1a2b", {}, "Names cannot end with _temp and a hex number (a save uses that form)."},
        {"SAVE AS blank", true, "   ", {}, "The name is empty."},
        {"SAVE after a touch",
         false,
         {},
         [&] { touch (pad, 7); },
         "Changed on disk since you loaded it (another instance, or the file manager). Reload it, or use SAVE AS."},
        {"SAVE over a name longer than 230 bytes", false, {}, [&] { s.load (longLoaded); },
         "That preset's file name is too long to save over (the limit is 230 bytes). Use SAVE AS."},
        {"SAVE read-only",
         false,
         {},
         [&] { pad.setReadOnly (true); },
         "\"Pad\" is locked (read-only). Unlock it, then save again."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        // Brings each row back to the root with Pad loaded. Loading again also takes in Pad's
        // present file time; without that, the row after the touch would be refused for the old
        // change.
        s.b.showFolder (0);
        s.load (pad);
        s.b.openSavePanel (c.saveAs);
        ASSERT_TRUE (s.b.savePanel.isVisible());
        if (c.after)
            c.after();
        // A SAVE has its name fixed, so a name is typed for SAVE AS only.
        if (c.saveAs)
            s.b.savePanel.nameEditor.setText (c.name);
        s.b.savePanel.descriptionEditor.setText ("typed note", true);
        s.b.savePanel.tagsEditor.setText ("x, y", true);
        // Taken after the row's own change, so the touched file or the new folder belongs to the
        // state that must be kept.
        const auto before = snapshotOf (bank.root);

        s.confirm();

        EXPECT_REFUSED (bank.root, before, c.status);
        EXPECT_EQ (s.b.savePanel.getFieldHelp(), c.status);
        EXPECT_TRUE (s.b.savePanel.isVisible());
        EXPECT_EQ (s.b.savePanel.descriptionEditor.getText(), "typed note");
        EXPECT_EQ (s.b.savePanel.tagsEditor.getText(), "x, y");
        if (c.saveAs)
        {
            EXPECT_EQ (s.b.savePanel.nameEditor.getText(), c.name);
        }
        EXPECT_TRUE (s.loadedCalls.isEmpty());

        // Undoes what a row may have left: the lock on Pad and the folder called Stuff. For the
        // other rows these calls change nothing.
        s.b.closeSavePanel();
        pad.setReadOnly (false);
        bank.file ("Stuff" + ext).deleteRecursively();
    }
}

// Three ways a loaded file can disappear while the SAVE panel is open, each with words of its own,
// and then the same refusal when SAVE is opened afresh.
TEST (BrowserSave, SaveRefusalsForAGoneOrMovedLoadedFile)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);

    struct Case
    {
        juce::String what;
        std::function<void (const juce::File&)> change;
        juce::String status;
    };
    const Case cases[] = {
        {"deleted",
         [] (const juce::File& f) { f.deleteFile(); },
         "The loaded preset's file is gone (moved or deleted outside K4748). Use SAVE AS."},
        {"folder renamed",
         [] (const juce::File& f) { f.getParentDirectory().moveFileTo (f.getParentDirectory().getSiblingFile ("Moved")); },
         "The folder that held the loaded preset was renamed, moved or deleted outside K4748. K4748 does not guess which folder "
         "it became. Open the preset again, or use SAVE AS."},
        {"folder in its place",
         [] (const juce::File& f)
         {
             // The path exists again afterwards, but as a folder. A check that only asks whether
             // the path exists would take it for the preset.
             f.deleteFile();
             f.createDirectory();
         },
         "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        // Each change destroys the fixture, so each row starts from an empty bank and writes the
        // preset anew.
        bank.empty();
        const auto f = bank.preset ("Sub/Lead" + ext, "note");
        s.b.rereadBank();
        s.load (f);
        s.b.openSavePanel (false);
        ASSERT_TRUE (s.b.savePanel.isVisible());
        s.b.savePanel.descriptionEditor.setText ("changed", true);
        // Must come after opening, because SAVE does not open for a missing file, as the end of
        // the loop shows. The snapshot follows it, so the change itself is not counted.
        c.change (f);
        const auto before = snapshotOf (bank.root);
        s.confirm();
        EXPECT_REFUSED (bank.root, before, c.status);
        EXPECT_TRUE (s.b.savePanel.isVisible());
        EXPECT_EQ (s.b.savePanel.descriptionEditor.getText(), "changed");
        s.b.closeSavePanel();

        // Opening SAVE now refuses with the same words and shows no panel.
        s.b.openSavePanel (false);
        EXPECT_FALSE (s.b.savePanel.isVisible());
        EXPECT_EQ (s.b.statusText, c.status);
    }
}

// Refusals that come before the panel opens, and one on confirm that closes it. In order: nothing
// loaded, SAVE AS from a view, and a loaded preset lost while the panel is open.
TEST (BrowserSave, OpeningRefusalsNothingLoadedAViewAndAHostRestore)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    auto& sp = s.b.savePanel;
    const auto pad = bank.preset ("Pad" + ext, "the note");

    s.b.openSavePanel (false);
    EXPECT_FALSE (sp.isVisible());
    EXPECT_EQ (s.b.statusText, "Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");

    // In a view SAVE AS refuses before touching the panel.
    sp.nameEditor.setText ("kept");
    s.b.showFavourites();
    s.b.openSavePanel (true);
    EXPECT_EQ (s.b.statusText,
               "Pick a folder on the left to save into; Favorites is a view, not a folder. SAVE (overwrite the loaded preset) "
               "still works from here.");
    EXPECT_FALSE (sp.isVisible());
    EXPECT_EQ (sp.nameEditor.getText(), "kept");
    // Sets the search view directly, without running a search. SAVE AS has no folder to write to
    // there, but SAVE knows its file and opens from the same view a few lines below.
    s.b.listMode = 2;
    s.b.openSavePanel (true);
    EXPECT_TRUE (s.b.statusText.startsWith ("Pick a folder on the left to save into; Search is a view"));

    // SAVE works from a view; the host then restores a state with nothing loaded.
    s.load (pad);
    s.b.openSavePanel (false);
    ASSERT_TRUE (sp.isVisible());
    EXPECT_EQ (sp.nameEditor.getText(), "Pad");
    EXPECT_EQ (sp.descriptionEditor.getText(), "the note");
    // Stands for a host that restores a state with no preset in it. The panel still shows Pad, but
    // its file is no longer the loaded one, so a confirm has nothing to write over.
    s.proc.clearCurrentPreset();
    const auto before = snapshotOf (bank.root);
    s.confirm();
    EXPECT_REFUSED (bank.root,
                    before,
                    "There is nothing loaded to overwrite any more (the host restored this session's state). Use SAVE AS.");
    EXPECT_FALSE (sp.isVisible()) << "this refusal closes the panel";
}

// The plain success case: checks the file, then what must follow it, namely the go-back point,
// remembered path and time, list selection and callback.
TEST (BrowserSave, SaveWritesOverTheLoadedFileAndEverythingFollows)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto pad = bank.preset ("Keys/Pad" + ext, "old note", {"old"});
    s.showFolderOf (bank.file ("Keys"));
    s.load (pad);
    // Set so that its removal can be seen: the go-back point must be gone after the save.
    s.proc.setGoBackPoint();
    ASSERT_TRUE (s.proc.hasGoBackPoint());

    s.b.openSavePanel (false);
    auto& sp = s.b.savePanel;
    EXPECT_TRUE (sp.nameEditor.isReadOnly());
    EXPECT_EQ (sp.nameEditor.getText(), "Pad");
    EXPECT_EQ (sp.descriptionEditor.getText(), "old note");
    EXPECT_EQ (sp.tagsEditor.getText(), "old");
    // The gain changes after the panel has opened, so finding -3.5 in the file shows that the
    // values are taken on confirm, not on opening.
    s.setGain (-3.5f);
    sp.descriptionEditor.setText ("new note", true);
    // The blank piece between the commas and the empty one at the end are dropped, leaving warm
    // and wide.
    sp.tagsEditor.setText ("warm, ,wide,", true);
    s.confirm();

    EXPECT_EQ (s.b.statusText, "Saved Pad");
    EXPECT_FALSE (sp.isVisible());
    k4748p::ValueRecord r;
    ASSERT_TRUE (k4748p::readPresetFile (pad, r));
    EXPECT_EQ (r.note, "new note");
    EXPECT_EQ (r.tags, juce::StringArray ({"warm", "wide"}));
    EXPECT_NEAR (storedGain (pad), -3.5f, 1e-4);
    EXPECT_FALSE (anyTemporaryFile (bank.root));

    EXPECT_FALSE (s.proc.hasGoBackPoint());
    EXPECT_EQ (s.proc.getCurrentPresetPath(), pad.getFullPathName());
    // The save must remember the new time of the file it wrote. If the old time stayed, the next
    // SAVE would take its own write for a change by someone else, which the second confirm below
    // tests.
    EXPECT_EQ (s.proc.getCurrentPresetTime(), platform::getFileAttributes (pad).modifiedMs);
    EXPECT_EQ (s.b.loadedName, "Pad");
    EXPECT_EQ (s.loadedCalls, juce::StringArray ({"Pad"}));
    EXPECT_EQ (s.b.presets[s.b.presetList.getSelectedRow()], pad);
    EXPECT_TRUE (s.b.isDirtyPath (pad)) << "search leaves it out until the next index";

    // A second SAVE right away is not a conflict with our own write.
    s.b.openSavePanel (false);
    s.confirm();
    EXPECT_EQ (s.b.statusText, "Saved Pad");
}

// Covers the gap between the check on confirm and the write. beforeSaveWrite runs in that gap and
// plays a second program that saves the same file.
TEST (BrowserSave, AnotherWriterBetweenTheCheckAndTheWriteIsKept)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto pad = bank.preset ("Pad" + ext, "mine");

    for (const bool timeKnown : {true, false})
    {
        SCOPED_TRACE (timeKnown ? "time remembered at load" : "time unknown at load");
        if (timeKnown)
            s.load (pad);
        else
            s.proc.setCurrentPresetWithTime (pad, "Pad", 0);
        s.b.openSavePanel (false);
        ASSERT_TRUE (s.b.savePanel.isVisible());

        k4748p::ValueRecord theirs;
        theirs.note = timeKnown ? "theirs" : "theirs again";
        s.b.beforeSaveWrite = [&]
        {
            ASSERT_TRUE (k4748p::writePresetFile (pad, theirs, nullptr, false));
            // Moves the file time as well, so the change can be seen even if the rival's write
            // falls into the same millisecond as the earlier one.
            touch (pad, timeKnown ? 5 : 9);
        };
        s.confirm();
        // The hook refers to theirs, which ends with this round, so it must be cleared before the
        // next one.
        s.b.beforeSaveWrite = nullptr;

        EXPECT_EQ (s.b.statusText,
                   "Changed on disk since you loaded it (another instance, or the file manager). Reload it, or use SAVE AS.");
        k4748p::ValueRecord onDisk;
        ASSERT_TRUE (k4748p::readPresetFile (pad, onDisk));
        EXPECT_EQ (onDisk.note, theirs.note) << "the other writer's save stands";
        EXPECT_FALSE (anyTemporaryFile (bank.root));
        EXPECT_TRUE (s.b.savePanel.isVisible());
        s.b.closeSavePanel();
    }
}

// Saving a preset whose name ends in a mode suffix writes it and renames it to the plain name.
// Whatever pointed at the old path has to move along: the star, both A/B slots, the loaded path
// and the search's list of changed files.
TEST (BrowserSave, ModeSuffixNameIsDroppedAndStarAndSlotsFollow)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto mid = bank.preset ("Warm " + emDash + " MID" + ext, "Saved in MID mode.\nwarm one");
    const auto warm = bank.file ("Warm" + ext);
    juce::String error;
    ASSERT_TRUE (k4748p::toggleFavourite (mid, error));
    s.b.rereadBank();
    s.load (mid);
    s.proc.abSlots.seedBoth ("Warm " + emDash + " MID");
    // Makes sure that the slots really point at the old file; without that, the checks after the
    // save would prove nothing about moving them.
    ASSERT_EQ (s.proc.abSlots.getPresetRef (1).path, mid.getFullPathName());

    s.b.openSavePanel (false);
    EXPECT_EQ (s.b.savePanel.nameEditor.getText(), "Warm") << "shown without the mode suffix";
    EXPECT_EQ (s.b.savePanel.descriptionEditor.getText(), "warm one") << "and without the mode line";
    s.setGain (-6.0f);
    s.confirm();

    EXPECT_EQ (s.b.statusText, "Saved Warm");
    EXPECT_FALSE (mid.exists());
    ASSERT_TRUE (warm.existsAsFile());
    EXPECT_NEAR (storedGain (warm), -6.0f, 1e-4);
    EXPECT_TRUE (k4748p::isFavourite (warm));
    EXPECT_FALSE (k4748p::isFavourite (mid));
    for (int slot : {0, 1})
    {
        EXPECT_EQ (s.proc.abSlots.getPresetRef (slot).path, warm.getFullPathName());
        EXPECT_EQ (s.proc.abSlots.getPresetRef (slot).name, "Warm");
    }
    EXPECT_EQ (s.proc.getCurrentPresetPath(), warm.getFullPathName());
    // Both paths are marked, since the old one is gone from disk and the new one has not been
    // indexed.
    EXPECT_TRUE (s.b.isDirtyPath (mid));
    EXPECT_TRUE (s.b.isDirtyPath (warm));
    EXPECT_EQ (s.loadedCalls, juce::StringArray ({"Warm"}));
}

// When the plain name is taken, the save must be refused before anything is written, not after
// half of the work.
TEST (BrowserSave, ModeSuffixRenameNeverReplacesAnotherFile)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);

    struct Case
    {
        juce::String loaded, other, status;
    };
    const Case cases[] = {
        {"Warm " + emDash + " MID",
         "Warm",
         "Renaming to \"Warm\" would overwrite an existing preset. Rename or delete it first."},
        // On this file system "WARM" and "Warm" are two presets; neither may replace the other.
        {"WARM " + emDash + " SIDE",
         "Warm",
         "Renaming to \"WARM\" would overwrite an existing preset. Rename or delete it first."},
    };
    for (const auto& c : cases)
    {
        bank.empty();
        // For the second row the target is WARM, made from the loaded name without its suffix.
        // Only Warm exists, so the refusal shows that names are compared without regard to case.
        const auto loaded = bank.preset (c.loaded + ext, "loaded");
        bank.preset (c.other + ext, "the other one");
        s.b.rereadBank();
        s.load (loaded);
        s.b.openSavePanel (false);
        // Changes the sound so that a write would change the bytes; an unchanged snapshot then
        // means that no write took place.
        s.setGain (-9.0f);
        const auto before = snapshotOf (bank.root);
        s.confirm();
        EXPECT_REFUSED (bank.root, before, c.status);
        EXPECT_TRUE (s.b.savePanel.isVisible());
        s.b.closeSavePanel();
    }
}

// Save and rename are two steps. If the second fails, the first is not undone: the new contents
// stay under the old name, the browser goes on with that name, and it still counts as one
// successful save.
TEST (BrowserSave, RenameAfterTheWriteFailsTheSaveStandsUnderTheOldName)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto mid = bank.preset ("Warm " + emDash + " MID" + ext);
    const auto warm = bank.file ("Warm" + ext);
    s.load (mid);
    s.b.openSavePanel (false);
    s.setGain (-4.0f);

    // Something takes the new name after the check.
    s.b.beforeSaveWrite = [&] { warm.replaceWithText ("not ours"); };
    s.confirm();

    EXPECT_EQ (
        s.b.statusText,
        "Saved, but could not rename the file to \"Warm\" (something took that name, or permissions). The name will follow "
        "on the next save.");
    EXPECT_NEAR (storedGain (mid), -4.0f, 1e-4) << "the new contents under the old name";
    EXPECT_EQ (warm.loadFileAsString(), "not ours");
    EXPECT_EQ (s.proc.getCurrentPresetPath(), mid.getFullPathName());
    EXPECT_EQ (s.b.loadedName, mid.getFileNameWithoutExtension());
    EXPECT_FALSE (s.b.savePanel.isVisible());
    EXPECT_EQ (s.loadedCalls.size(), 1);
    EXPECT_FALSE (anyTemporaryFile (bank.root));
}

// The preset and the favorites list are saved separately, and this makes only the list fail. The
// save must stand, and its status line must own up to the lost star.
TEST (BrowserSave, AStarThatCannotFollowIsNamedInTheSuccessLine)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto mid = bank.file ("Warm " + emDash + " MID" + ext);
    // Written from the processor's real state, so its size is close to that of the file the save
    // will write. The limit is derived from it.
    ASSERT_TRUE (k4748p::writePresetFile (mid, s.proc.capturePreset ("Warm", {}), nullptr, true));
    const auto warm = bank.file ("Warm" + ext);

    // Many stars make the settings file larger than a preset, so a size limit between the two
    // lets the preset be written and refuses the favorites list.
    juce::StringArray keys{"Warm " + emDash + " MID" + ext};
    // Each entry is at least 55 bytes long, so 400 of them make more than 22,000 bytes.
    for (int i = 0; i < 400; ++i)
        keys.add ("Folder " + juce::String (i) + "/A rather long preset name number " + juce::String (i) + ext);
    ASSERT_TRUE (k4748p::saveFavourites (keys));
    s.load (mid);
    s.b.openSavePanel (false);
    // Twice the preset's size leaves room for the save, while the ASSERT below makes sure the list
    // is larger than the limit. If presets ever grow past that, add more entries.
    const auto limitBytes = (rlim_t) mid.getSize() * 2;
    ASSERT_GT (k4748p::loadFavourites().joinIntoString ("\n").getNumBytesAsUTF8(), limitBytes);

    {
        // The limit covers the confirm only and is lifted before the results are checked.
        const ScopedFileSizeLimit limit (limitBytes);
        s.confirm();
    }
    EXPECT_EQ (s.b.statusText, "Saved Warm Its star DID NOT FOLLOW the new name: the favorites list could not be saved.");
    EXPECT_TRUE (warm.existsAsFile());
    EXPECT_FALSE (mid.exists());
    // The failed write must leave the former list whole. It still names the old file, which is
    // gone by now.
    EXPECT_TRUE (k4748p::loadFavourites().contains ("Warm " + emDash + " MID" + ext)) << "the list as it was";
}

// A name like Default 2 in the bank root gets an extra sentence, because it could be mistaken for
// the startup preset. The Default itself gets the plain line, and so does a namesake in a
// subfolder.
TEST (BrowserSave, TheDefaultAndItsNamesakes)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto def = k4748p::getDefaultPresetFile();
    bank.preset ("Default" + ext, "start here");
    const auto two = bank.preset ("Default 2" + ext);
    const auto sub = bank.preset ("Sub/Default 3" + ext);
    s.b.rereadBank();

    s.load (def);
    s.b.openSavePanel (false);
    s.confirm();
    EXPECT_EQ (s.b.statusText, "Saved Default");

    s.load (two);
    s.b.openSavePanel (false);
    s.confirm();
    EXPECT_EQ (s.b.statusText, "Saved Default 2 - your startup Default is kept unchanged");

    s.load (sub);
    s.b.openSavePanel (false);
    s.confirm();
    EXPECT_EQ (s.b.statusText, "Saved Default 3") << "outside the root it is just a name";
}

// SAVE AS writes into the folder on show, not beside the loaded preset: Pad is in the root, the
// new file must land in Mix. The second half repeats the confirm with a rival that takes the name
// in between.
TEST (BrowserSave, SaveAsCreatesInTheFolderAndTheSecondCheckNamesARival)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto pad = bank.preset ("Pad" + ext);
    bank.file ("Mix").createDirectory();
    s.load (pad);
    s.showFolderOf (bank.file ("Mix"));
    s.proc.setGoBackPoint();

    s.b.openSavePanel (true);
    auto& sp = s.b.savePanel;
    EXPECT_FALSE (sp.nameEditor.isReadOnly());
    EXPECT_TRUE (sp.nameEditor.isEmpty());
    // The blanks around the name are trimmed: the file is Glue, and the status line says so too.
    sp.nameEditor.setText ("  Glue  ");
    sp.descriptionEditor.setText ("bus glue", true);
    s.setGain (-2.0f);
    s.confirm();

    const auto glue = bank.file ("Mix/Glue" + ext);
    EXPECT_EQ (s.b.statusText, "Saved Glue");
    ASSERT_TRUE (glue.existsAsFile());
    EXPECT_NEAR (storedGain (glue), -2.0f, 1e-4);
    // The preset that was loaded stays where it is; from here on the new file is the loaded one.
    EXPECT_TRUE (pad.existsAsFile());
    EXPECT_EQ (s.proc.getCurrentPresetPath(), glue.getFullPathName());
    EXPECT_FALSE (s.proc.hasGoBackPoint());
    EXPECT_EQ (s.b.presets[s.b.presetList.getSelectedRow()], glue);
    EXPECT_TRUE (s.b.isDirtyPath (glue));

    // Another program creates the name between the check and the write.
    s.b.openSavePanel (true);
    sp.nameEditor.setText ("Rival");
    const auto rival = bank.file ("Mix/Rival" + ext);
    // Rival is free when the confirm checks it and taken when the write begins. The write must not
    // replace the other file, and the user sees the same words as for a name that was taken from
    // the start.
    s.b.beforeSaveWrite = [&] { rival.replaceWithText ("theirs"); };
    s.confirm();
    EXPECT_EQ (s.b.statusText, "\"Rival\" is taken here. Pick another name, or rename the other one first.");
    EXPECT_EQ (rival.loadFileAsString(), "theirs");
    EXPECT_TRUE (sp.isVisible());
    EXPECT_FALSE (anyTemporaryFile (bank.root));
}

// With no Documents folder there is no bank, and each way of saving must refuse with the same
// explanation. The objects are built by hand, since the usual rig needs a bank.
TEST (BrowserSave, WithoutABankRootEverySaveRefuses)
{
    // Needs a process whose root is not fixed yet: no Documents folder from the start.
    juce::TemporaryFile temp;
    const auto home = temp.getFile();
    home.createDirectory();
    platform::setSpecialFolderOverride (platform::SpecialFolder::documents, juce::File());
    platform::setSpecialFolderOverride (platform::SpecialFolder::userApplicationData, home);
    // The root is settled once per process, so after any test that has a bank this one cannot run
    // and is skipped. The overrides and the folder are cleaned up on this way out too, or later
    // tests would inherit them.
    if (k4748p::hasBankRoot())
    {
        platform::clearSpecialFolderOverrides();
        home.deleteRecursively();
        GTEST_SKIP() << "the bank root was fixed earlier in this run";
    }

    {
        // The inner block ends the browser and the processor before the overrides are cleared and
        // their folder is deleted.
        auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        NVBankBrowser browser (*processor);
        browser.setSize (720, 480);
        browser.setVisible (true);
        const auto elsewhere = home.getChildFile ("Pad" + ext);
        ASSERT_TRUE (k4748p::writePresetFile (elsewhere, {}, nullptr, true));
        // Gives SAVE a loaded preset, so that it cannot refuse merely because nothing is loaded.
        processor->setCurrentPreset (elsewhere, "Pad");
        const auto before = snapshotOf (home);

        browser.savePreset ("Pad", "", "", false);
        EXPECT_EQ (browser.statusText, k4748p::describeMissingBankRoot());
        // Emptied between the calls, so that each refusal must set the text itself and cannot pass
        // on the one before it.
        browser.statusText = {};
        browser.savePreset ("Other", "", "", true);
        EXPECT_EQ (browser.statusText, k4748p::describeMissingBankRoot());
        browser.statusText = {};
        browser.saveAsStartupDefault();
        EXPECT_EQ (browser.statusText, k4748p::describeMissingBankRoot());
        EXPECT_TRUE (snapshotOf (home) == before) << "nothing written anywhere";
    }

    platform::clearSpecialFolderOverrides();
    home.deleteRecursively();
}

//==============================================================================
TEST (BrowserStartupDefault, KeepsItsTextsWritesStepFormatAndTouchesNothingElse)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto def = k4748p::getDefaultPresetFile();
    const auto pad = bank.preset ("Sub/Pad" + ext);
    s.showFolderOf (bank.file ("Sub"));
    s.load (pad);
    // Set by hand, because load() goes past the browser and leaves its own name for the loaded
    // preset unset.
    s.b.loadedName = "Pad";
    s.proc.abSlots.seedBoth ("Pad");
    const auto slotA = s.proc.abSlots.getPresetRef (0);
    juce::String error;
    ASSERT_TRUE (k4748p::toggleFavourite (pad, error));
    const auto stars = k4748p::loadFavourites();
    s.proc.setGoBackPoint();

    struct Case
    {
        juce::String existingNote;
        juce::StringArray existingTags;
        juce::String expectedNote;
    };
    // An existing note is kept; one made up of blanks counts as empty and gets the standard
    // sentence. The tags are kept in both cases.
    const Case cases[] = {
        {"My own start.", {"home", "base"}, "My own start."},
        {"   ", {"x"}, "Loaded on every new instance of K4748."},
    };
    for (const auto& c : cases)
    {
        bank.preset ("Default" + ext, c.existingNote, c.existingTags);
        s.setGain (-1.3f);
        s.b.saveAsStartupDefault();

        EXPECT_EQ (s.b.statusText,
                   "Saved as the startup default (in the bank root); every new insert of K4748 starts here. Save over it again "
                   "to change it.");
        k4748p::ValueRecord r;
        ASSERT_TRUE (k4748p::readPresetFile (def, r));
        EXPECT_EQ (r.note, c.expectedNote);
        EXPECT_EQ (r.tags, c.existingTags);
        EXPECT_NEAR (storedGain (def), -1.3f, 1e-4);
        EXPECT_FALSE (s.proc.hasGoBackPoint());

        EXPECT_EQ (s.b.listMode, 0);
        // The list was showing Sub, so the save has to switch to the root, which is folder 0. That
        // folder sits at row 2 of the category list, after two other rows.
        EXPECT_EQ (s.b.selectedFolder, 0);
        EXPECT_EQ (s.b.categoryList.getSelectedRow(), 2);
        EXPECT_EQ (s.b.presets[s.b.presetList.getSelectedRow()], def);
        EXPECT_EQ (s.b.loadedName, "Pad");
        EXPECT_EQ (s.proc.getCurrentPresetPath(), pad.getFullPathName());
        EXPECT_EQ (k4748p::loadFavourites(), stars);
        EXPECT_TRUE (s.proc.abSlots.getPresetRef (0) == slotA);
        EXPECT_TRUE (s.loadedCalls.isEmpty()) << "no editor hook";
        // The save cleared it, so it is set again; otherwise the next round would find it missing
        // before the save had done anything.
        s.proc.setGoBackPoint();
    }

    // Gain steps by 0.1 dB: its value is written with one decimal, where the generic form of the
    // float nearest -1.3 would need many.
    auto xml = k4748p::readPresetXml (def);
    // Looks at the text in the file, since reading it back as a number would hide its form. The
    // float nearest -1.3 is about -1.29999995, yet the file must say -1.3.
    ASSERT_NE (xml, nullptr);
    juce::String written;
    for (auto* e : xml->getChildIterator())
        if (e->getStringAttribute ("id") == ids::gain)
            written = e->getStringAttribute ("value");
    EXPECT_EQ (written, "-1.3") << xml->toString (juce::XmlElement::TextFormat().singleLine());
}

// A folder in the place of the Default, a locked Default, and a disk that refuses the write. In
// each case the user gets the reason and the bank stays as it was.
TEST (BrowserStartupDefault, FailuresSayWhy)
{
    BROWSER_TEST_BANK (bank);
    SaveRig s (bank);
    const auto def = k4748p::getDefaultPresetFile();

    struct Case
    {
        juce::String what;
        std::function<void()> prepare;
        juce::String status;
    };
    const Case cases[] = {
        {"a folder",
         [&] { def.createDirectory(); },
         "\"Default" + ext + "\" is a folder on disk, not a preset. Move it or remove it, then try again."},
        {"read-only",
         [&]
         {
             bank.preset ("Default" + ext);
             def.setReadOnly (true);
         },
         "\"Default\" is locked (read-only). Unlock it, then save again."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        c.prepare();
        const auto before = snapshotOf (bank.root);
        s.b.saveAsStartupDefault();
        EXPECT_REFUSED (bank.root, before, c.status);
        // Unlocked first and then removed, whether it is a file or a folder, so that the next case
        // can put its own Default in place.
        def.setReadOnly (false);
        def.deleteRecursively();
    }

    bank.preset ("Default" + ext, "kept");
    const auto before = snapshotOf (bank.root);
    {
        // 64 bytes is too small for the preset, so the write fails after it was allowed to begin.
        // The old Default must still be whole and no temporary file may be left.
        const ScopedFileSizeLimit limit (64);
        s.b.saveAsStartupDefault();
    }
    EXPECT_REFUSED (bank.root, before, "Could not write the startup default.");
}
