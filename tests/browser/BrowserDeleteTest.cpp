/*
 * Runs deletion from the question to the Trash. onDeleteClicked or confirmDeleteFolder puts the
 * question in the warning panel, a helper clicks OK or Cancel and pumps the message loop, and the
 * result is read from the status line, the bank, the stars, the processor and the Trash. Items in
 * the Trash are found through the record naming their original path. Failing file steps come from
 * an injector that is installed for one case at a time and then removed.
 */
#include "FileOpsRig.h"

#include "platform/FileSystem.h"
#include "platform/TrashInfoReader.h"

#include <cerrno>
#include <unistd.h>

using fileopstest::Snapshot;

namespace
{
// triggerClick only posts the click, so the loop has to run before a caller checks the result. The
// 20 ms bound how long it is pumped.
void click (juce::Button& button)
{
    button.triggerClick(); // delivered through the message loop
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// An ASSERT inside a helper ends only the helper. With no question showing, the button is left
// alone and the calling test carries on to its own checks.
void pressOk (NVBankBrowser& browser)
{
    ASSERT_TRUE (browser.warningPanel.isVisible());
    click (browser.warningPanel.okButton);
}

void pressCancel (NVBankBrowser& browser)
{
    ASSERT_TRUE (browser.warningPanel.isVisible());
    click (browser.warningPanel.cancelButton);
}

// Empty contents mean that a folder is expected; otherwise the text of the trashed file is
// compared. Exactly one record may name the original, so a duplicate fails just as a missing one
// does.
void expectTrashedFrom (const juce::File& original, const juce::String& contents)
{
    // Find the record that points back at the original: that is how a file manager restores it.
    int found = 0;
    for (const auto& info : fileopstest::trashInfo().findChildFiles (juce::File::findFiles, false, "*.trashinfo"))
    {
        const auto record = trashtest::readTrashInfo (info);
        // Every record met on the way must parse, not only the one being looked for.
        ASSERT_TRUE (record.valid) << info.loadFileAsString();
        if (record.path != original.getFullPathName().toStdString())
            continue;
        ++found;
        EXPECT_LE (std::abs ((double) (std::time (nullptr) - record.deletedAt)), 5.0);
        // A record and its item share a name apart from the last extension:
        // Same.K4748Preset.trashinfo belongs to Same.K4748Preset.
        const auto item = fileopstest::trashFiles().getChildFile (info.getFileNameWithoutExtension());
        if (contents.isNotEmpty())
            EXPECT_EQ (item.loadFileAsString(), contents);
        else
            EXPECT_TRUE (item.isDirectory());
    }
    EXPECT_EQ (found, 1) << original.getFullPathName();
}

// The one operation that failTrashStep refuses at the moment. It lives outside the tests because
// the injector lambda captures nothing and sets it before each call.
platform::FileOperation failing{};
// Refuses the chosen operation only where it concerns the Trash, judged by the path or by the two
// operations that are about a volume's Trash. The same operation on a path in the bank returns 0,
// which means no fault.
int failTrashStep (platform::FileOperation op, const char* path) noexcept
{
    const bool trashStep = juce::String (path).contains ("/Trash") || op == platform::FileOperation::trashDevice ||
                           op == platform::FileOperation::volumeTrash;
    return op == failing && trashStep ? EACCES : 0;
}
} // namespace

TEST (BrowserDelete, TheOpenerWorksOutWhatIsMeantOrRefuses)
{
    FILEOPS_RIG (bank, rig);
    const auto inFolder = bank.preset ("Folder/In.K4748Preset");
    bank.preset ("Default.K4748Preset");
    auto& b = rig.browser;

    // A folder clicked last asks about the folder, even with a preset row selected.
    rig.selectPreset (inFolder);
    b.folderClickedLast = true;
    b.onDeleteClicked();
    EXPECT_TRUE (b.warningPanel.isVisible());
    EXPECT_EQ (
        b.warningPanel.message,
        "Move the folder \"Folder\" to the Trash?\n\nIt contains 1 preset, which goes with it. You can put them back from the "
        "Trash.");
    pressCancel (b);
    EXPECT_FALSE (b.warningPanel.isVisible());

    // A preset row with no folder click asks about the preset.
    rig.selectPreset (inFolder);
    // The flag set to true above is not reset by hand, so this also shows that it does not outlast
    // the cancel and the new selection.
    b.onDeleteClicked();
    EXPECT_EQ (b.warningPanel.message, "Delete \"In\"?");
    pressCancel (b);

    // The state has to be set up just before the click, hence a function. The cases share one
    // browser and run in order, so each arranges the view, flag or selection that its refusal
    // depends on.
    struct Case
    {
        std::function<void()> arrange;
        juce::String status;
    };
    const Case refusals[] = {
        {[&]
         {
             b.showFolder (0);
             b.folderClickedLast = true;
         },
         "That is the preset bank itself, not a folder. Select a folder to delete it."},
        {[&]
         {
             b.showFavourites();
             b.folderClickedLast = true;
         },
         "Favorites is a view, not a folder. Click a preset to delete it, or pick a folder on the left."},
        {[&]
         {
             b.showFolder (0);
             b.folderClickedLast = false;
             b.presetList.deselectAllRows();
         },
         "Select a preset to delete, or pick a folder on the left."},
        {[&] { rig.selectPreset (bank.file ("Default.K4748Preset")); },
         "\"Default\" is the startup preset and cannot be deleted here. Save over it to change what a new instance starts "
         "with."},
    };
    for (const auto& c : refusals)
    {
        c.arrange();
        // Taken after arrange, so that only the effect of the delete click is compared.
        const auto before = rig.snapshot();
        b.onDeleteClicked();
        EXPECT_EQ (rig.status(), c.status);
        EXPECT_FALSE (b.warningPanel.isVisible());
        EXPECT_EQ (rig.snapshot(), before);
    }
}

TEST (BrowserDelete, TheFolderQuestionCountsHiddenFilesAndNeverEntersLinks)
{
    FILEOPS_RIG (bank, rig);
    struct Case
    {
        juce::StringArray files;
        juce::String paragraph;
    };
    // Presets in subfolders count, folders themselves do not: the fourth row has three presets and
    // one other file, although deep, er and .hidden are there too. The verb follows the total, so
    // 0 presets and 1 other file "goes" while 0 and 2 "go". The last folder still holds the link
    // made below and must be called empty, so the link is not counted either.
    const Case cases[] = {
        {{"a.K4748Preset"}, "It contains 1 preset, which goes with it. You can put them back from the Trash."},
        {{"x.txt", "sub/y.wav"},
         "It contains 0 presets and 2 other files, which go with it. You can put them back from the Trash."},
        {{".DS_Store"}, "It contains 0 presets and 1 other file, which goes with it. You can put them back from the Trash."},
        {{"a.K4748Preset", "b.K4748Preset", "deep/er/c.K4748Preset", ".hidden/notes"},
         "It contains 3 presets and 1 other file, which go with it. You can put them back from the Trash."},
        {{}, "It is empty."},
    };

    int n = 0;
    for (const auto& c : cases)
    {
        // A new folder for each case, Case1 to Case5, keeps the files of one out of the counts of
        // the next.
        const auto folder = bank.file ("Case" + juce::String (++n));
        folder.createDirectory();
        for (const auto& f : c.files)
            bank.plain (folder.getFileName() + "/" + f);
        // A link back up inside each: followed, the counts would run away.
        ASSERT_EQ (::symlink ("..", folder.getChildFile ("loop").getFullPathName().toRawUTF8()), 0);

        rig.browser.rereadBank();
        rig.browser.confirmDeleteFolder (folder);
        EXPECT_EQ (rig.browser.warningPanel.message,
                   "Move the folder \"" + folder.getFileName() + "\" to the Trash?\n\n" + c.paragraph);
        pressCancel (rig.browser);
    }
}

// Each deletion must leave a record from which the original path can be read back, whatever
// characters the name has, and must take the row and the star away with the file.
TEST (BrowserDelete, OkPutsEachItemInTheTrashWithARecordOfWhereItWas)
{
    FILEOPS_RIG (bank, rig);
    // A record stores its path percent-encoded, so a space, a literal percent sign and UTF-8
    // letters test the encoding. "Same" also exists in another folder, so its second copy needs a
    // different name in the Trash.
    const juce::String names[] = {"With spaces", "100% wet", juce::String::fromUTF8 ("Sch\xc3\xb6n \xe6\x9a\x96"), "Same"};
    juce::Array<juce::File> files;
    for (const auto& name : names)
        files.add (bank.preset ("Lib/" + name + ".K4748Preset", "note of " + name));
    const auto sameElsewhere = bank.preset ("Other/Same.K4748Preset", "the other one");
    // Two of the presets are starred so that the empty favourites after the loop prove something.
    rig.star (files[0]);
    rig.star (files[1]);

    juce::StringArray contentsOf;
    for (const auto& f : files)
    {
        // Read before the delete, since the file is no longer at this path afterwards.
        const auto contents = f.loadFileAsString();
        contentsOf.add (contents);
        rig.selectPreset (f);
        rig.browser.onDeleteClicked();
        pressOk (rig.browser);
        EXPECT_EQ (rig.status(), "Deleted (moved to the Trash).");
        EXPECT_FALSE (f.exists());
        // The test asks for no re-read here; the deletion itself has to drop the row.
        EXPECT_FALSE (rig.browser.presets.contains (f));
        expectTrashedFrom (f, contents);
    }
    EXPECT_TRUE (k4748p::loadFavourites().isEmpty());

    const auto otherContents = sameElsewhere.loadFileAsString();
    rig.selectPreset (sameElsewhere);
    rig.browser.onDeleteClicked();
    pressOk (rig.browser);
    expectTrashedFrom (sameElsewhere, otherContents);
    expectTrashedFrom (files[3], contentsOf[3]); // the first "Same" kept its own trash name
}

TEST (BrowserDelete, AFolderGoesWholeAndTheParentIsShown)
{
    FILEOPS_RIG (bank, rig);
    const auto inner = bank.preset ("Top/Sub/Deep/In.K4748Preset");
    bank.plain ("Top/Sub/.hidden");
    rig.star (inner);
    rig.browser.rereadBank();
    const auto sub = bank.file ("Top/Sub");
    // The folder about to go is the one on view, so the browser has to choose another.
    rig.browser.showFolder (rig.folderIndex ("Top/Sub"));

    rig.browser.confirmDeleteFolder (sub);
    pressOk (rig.browser);

    EXPECT_EQ (rig.status(), "Folder \"Sub\" moved to the Trash.");
    EXPECT_FALSE (sub.exists());
    // Empty contents ask the helper for a directory.
    expectTrashedFrom (sub, {});
    // The inner layout survives below the trashed folder, hidden file included, so putting the
    // folder back restores everything.
    EXPECT_TRUE (fileopstest::trashFiles().getChildFile ("Sub/Deep/In.K4748Preset").existsAsFile());
    EXPECT_TRUE (fileopstest::trashFiles().getChildFile ("Sub/.hidden").existsAsFile());
    // The view moves up to the parent, and the click flag is cleared so that the next delete does
    // not start from a folder that is gone.
    EXPECT_EQ (rig.browser.folders[rig.browser.selectedFolder], bank.file ("Top"));
    EXPECT_FALSE (rig.browser.folderClickedLast);
    EXPECT_TRUE (k4748p::loadFavourites().isEmpty());
}

TEST (BrowserDelete, DeletingTheLoadedPresetOrAFolderAboveItReleasesIt)
{
    // Both routes to the same loss are tried, each with its own bank and browser because the rig
    // is made inside the loop.
    for (const bool viaFolder : {false, true})
    {
        FILEOPS_RIG (bank, rig);
        const auto loaded = bank.preset ("Lib/One/Two/Loaded.K4748Preset");
        rig.load (loaded);
        // Without a go-back point at the start, its absence at the end would prove nothing.
        ASSERT_TRUE (rig.processor.hasGoBackPoint());

        if (viaFolder)
        {
            // The loaded file lies at Lib/One/Two, so a check of its direct parent alone would
            // miss it.
            rig.browser.confirmDeleteFolder (bank.file ("Lib"));
        }
        else
        {
            rig.selectPreset (loaded);
            rig.browser.onDeleteClicked();
        }
        pressOk (rig.browser);

        SCOPED_TRACE (viaFolder ? "folder" : "preset");
        EXPECT_FALSE (loaded.exists());
        // The processor gives up the path and the go-back point but keeps the name on show, and
        // remembers the old path as the fallback.
        EXPECT_EQ (rig.processor.getCurrentPresetPath(), "");
        EXPECT_EQ (rig.processor.getCurrentPresetName(), "Loaded");
        EXPECT_EQ (rig.processor.getFallbackPresetPath(), loaded.getFullPathName());
        EXPECT_FALSE (rig.processor.hasGoBackPoint());
    }
}

// The question can be overtaken by changes on disk, so OK has to look again. A missing item must
// not be reported as trashed, and no record may be written for it.
TEST (BrowserDelete, AnItemGoneBeforeOkIsReportedAndNothingIsTrashed)
{
    FILEOPS_RIG (bank, rig);
    const auto preset = bank.preset ("Lib/Soon.K4748Preset");
    const auto inSub = bank.preset ("Lib/Sub/x.K4748Preset");
    const auto kept = bank.preset ("Kept.K4748Preset");
    rig.star (kept);
    rig.star (inSub);

    rig.selectPreset (preset);
    rig.browser.onDeleteClicked();
    preset.deleteFile(); // meanwhile, outside the program
    // Taken after the file has vanished, so a star dropped by the failed delete would show up as a
    // difference.
    const auto starsBefore = k4748p::loadFavourites();
    pressOk (rig.browser);
    EXPECT_EQ (rig.status(), "\"Soon\" is already gone (deleted or moved outside K4748). It was NOT moved to the Trash.");
    EXPECT_EQ (fileopstest::entriesIn (fileopstest::trashInfo()), 0);
    EXPECT_EQ (k4748p::loadFavourites(), starsBefore);
    // The failed delete leaves the vanished path marked as dirty.
    EXPECT_TRUE (rig.browser.isDirtyPath (preset));

    rig.browser.rereadBank();
    rig.browser.showFolder (rig.folderIndex ("Lib/Sub"));
    rig.browser.confirmDeleteFolder (bank.file ("Lib/Sub"));
    bank.file ("Lib/Sub").deleteRecursively();
    pressOk (rig.browser);
    EXPECT_EQ (
        rig.status(),
        "The folder \"Sub\" is gone (renamed, moved or deleted outside K4748). It was NOT moved to the Trash, and no stars "
        "were changed.");
    // Although nothing was trashed, the view still leaves the missing folder for its parent.
    EXPECT_EQ (rig.browser.folders[rig.browser.selectedFolder], bank.file ("Lib"));
    EXPECT_EQ (fileopstest::entriesIn (fileopstest::trashInfo()), 0);
    EXPECT_TRUE (k4748p::isFavourite (kept));
}

// For each kind of refusal, a preset and then its folder are tried. Nothing may move, so one
// loaded and starred preset serves all six attempts.
TEST (BrowserDelete, ARefusedOrFailedTrashMovesNothingAndChangesNothing)
{
    struct Case
    {
        // All of these are refused together, and only for steps that concern the Trash.
        std::vector<platform::FileOperation> ops;
        juce::String presetLine;
        juce::String folderLine;
    };
    // The last case refuses both volume operations, which adds the sentence saying that the drive
    // has no usable Trash. The first two fail at a later kind of step and must not claim that.
    const Case cases[] = {
        {{platform::FileOperation::createExclusive},
         "Could not move that preset to the Trash (permissions?). It was NOT deleted.",
         "Could not move that folder to the Trash."},
        {{platform::FileOperation::renameNoReplace},
         "Could not move that preset to the Trash (permissions?). It was NOT deleted.",
         "Could not move that folder to the Trash."},
        {{platform::FileOperation::trashDevice, platform::FileOperation::volumeTrash},
         "Could not move that preset to the Trash (permissions?). It was NOT deleted. No Trash can be used on the drive it is "
         "on.",
         "Could not move that folder to the Trash. No Trash can be used on the drive it is on."},
    };

    FILEOPS_RIG (bank, rig);
    const auto loaded = bank.preset ("Lib/Loaded.K4748Preset");
    rig.load (loaded);
    rig.star (loaded);

    // Static, so that the lambda below can read it without a capture.
    static std::vector<platform::FileOperation> failingOps;
    for (const auto& c : cases)
    {
        failingOps = c.ops;
        platform::setFileFaultInjector (
            [] (platform::FileOperation op, const char* path) noexcept -> int
            {
                // failTrashStep compares with a single operation, so each one in the list is made
                // the failing one in turn. With trashDevice and volumeTrash listed, a volumeTrash
                // call passes the first round and is refused in the second.
                for (auto f : failingOps)
                {
                    failing = f;
                    if (failTrashStep (op, path) != 0)
                        return EACCES;
                }
                return 0;
            });

        for (const bool folder : {false, true})
        {
            rig.selectPreset (loaded);
            const auto before = rig.snapshot();
            if (folder)
                rig.browser.confirmDeleteFolder (bank.file ("Lib"));
            else
                rig.browser.onDeleteClicked();
            pressOk (rig.browser);
            EXPECT_EQ (rig.status(), folder ? c.folderLine : c.presetLine);
            EXPECT_EQ (rig.snapshot(), before);
            // Both halves of the Trash must be empty. A record left without its item, or an item
            // without its record, would fail here.
            EXPECT_EQ (fileopstest::entriesIn (fileopstest::trashInfo()), 0);
            EXPECT_EQ (fileopstest::entriesIn (fileopstest::trashFiles()), 0);
            EXPECT_TRUE (rig.browser.presets.contains (loaded));
        }
        // The injector is global, so it is taken out before other code uses the file functions.
        platform::setFileFaultInjector (nullptr);
    }
}

TEST (BrowserDelete, CancelAndEscapeChangeNothing)
{
    FILEOPS_RIG (bank, rig);
    const auto preset = bank.preset ("Lib/Keep.K4748Preset");
    rig.load (preset);
    rig.star (preset);
    // One snapshot covers all three dismissals, so a change made by any of them shows at the end.
    const auto before = rig.snapshot();

    rig.selectPreset (preset);
    rig.browser.onDeleteClicked();
    pressCancel (rig.browser);
    EXPECT_FALSE (rig.browser.warningPanel.isVisible());

    rig.browser.confirmDeleteFolder (bank.file ("Lib"));
    pressCancel (rig.browser);

    // Escape closes the question the same way.
    rig.browser.confirmDeleteFolder (bank.file ("Lib"));
    ASSERT_TRUE (rig.browser.warningPanel.isVisible());
    EXPECT_TRUE (rig.browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (rig.browser.warningPanel.isVisible());

    EXPECT_EQ (rig.snapshot(), before);
    // The folder of records may not exist when nothing has been trashed, so it is counted only if
    // it is there.
    EXPECT_FALSE (fileopstest::trashInfo().exists() && fileopstest::entriesIn (fileopstest::trashInfo()) > 0);
}
