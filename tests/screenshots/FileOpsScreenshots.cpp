// Renders the browser's file operations headless at 720 x 480 and 1440 x 960: RENAME, RENAME
// FOLDER, NEW FOLDER and EDIT DESCRIPTION AND TAGS in their panel, the question before a folder
// goes to the Trash, and a drag held over a folder row. Fails when a file is missing or two
// scenes came out the same.
#include "BrowserShots.h"
#include "browser/NVBankBrowser.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"

#include <iostream>
#include <memory>
#include <vector>

namespace
{
using browsershots::Shots;
using browsershots::writePreset;

// Gives the exit code: 0, or 1 once shots.failed is set. The presets are written once, and each
// width gets a browser of its own over the same processor.
int run (const juce::File& folder)
{
    // Comes before the processor and the first getBankRoot, because the bank root is computed once
    // per process.
    const auto home = browsershots::makeHome ("fileops-shots");

    Shots shots;
    shots.folder = folder;
    {
        // The next AudioProcessor constructed picks up this wrapper type, so it is set just before
        // and put back straight after; a later processor would otherwise be taken for a VST3 too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        const auto root = k4748p::getBankRoot();
        writePreset (root, "Bright Master.K4748Preset", "Open top, gentle hold.", {"bright"});
        writePreset (
            root, "Mastering/Pop Glue.K4748Preset", "Glue for dense mixes. Holds the chorus without pumping.", {"pop", "glue"});
        writePreset (root, "Mastering/Quiet Jazz.K4748Preset", "", {"jazz"});
        writePreset (root, "Mastering/Vocal/Air.K4748Preset", "", {});
        writePreset (root, "Broadcast/EBU R128.K4748Preset", "-23 LUFS programme.", {"broadcast"});
        // Gives the folder whose deletion is asked about below a file that is not a preset.
        root.getChildFile ("Mastering/notes.txt").replaceWithText ("session notes");

        for (const int width : {720, 1440})
        {
            // Multiplying first keeps the integer division exact: 720 * 2 / 3 is 480 and 1440 * 2
            // / 3 is 960, while 2 / 3 on its own would be 0.
            const auto size = juce::String (width) + "x" + juce::String (width * 2 / 3);
            NVBankBrowser browser (*processor);
            browser.setBounds (0, 0, width, width * 2 / 3);
            browser.setVisible (true);
            browser.rereadBank();
            const int mastering = browser.folderIndexOf (root.getChildFile ("Mastering"));
            browser.showFolder (mastering);
            // showFolder takes the folder's index, the list takes a row, and rows are two ahead:
            // folder 0 is row 2.
            browser.categoryList.selectRow (mastering + 2);
            const auto glue = root.getChildFile ("Mastering/Pop Glue.K4748Preset");
            browser.selectPresetRow (glue);

            browser.onRenameClicked();
            // The name is typed but not confirmed, so Pop Glue keeps its file name for the scenes
            // below and for the second width.
            browser.savePanel.nameEditor.setText ("Pop Glue Wide");
            shots.take ("fileops-rename-" + size, browser);

            // Replaces the preset's rename directly; the later scenes close the panel first.
            browser.openRenameFolder (root.getChildFile ("Mastering"));
            shots.take ("fileops-rename-folder-" + size, browser);

            browser.closeSavePanel();
            browser.openNewFolder();
            browser.savePanel.nameEditor.setText ("Stems");
            shots.take ("fileops-new-folder-" + size, browser);

            browser.closeSavePanel();
            browser.selectPresetRow (glue);
            browser.openEditDescription();
            browser.savePanel.tagsEditor.setText ("pop, glue, chorus", true);
            browser.savePanel.updateTagsCounter(); // the editor's change message is asynchronous
            shots.take ("fileops-edit-description-" + size, browser);

            browser.closeSavePanel();
            browser.confirmDeleteFolder (root.getChildFile ("Mastering"));
            shots.take ("fileops-folder-question-" + size, browser);
            // The question is put away unanswered, so Mastering is still on disk for the 1440
            // pass.
            browser.warningPanel.setVisible (false);

            // A drag over a folder row lights it, as the category list's drag hook does.
            const int broadcast = browser.folderIndexOf (root.getChildFile ("Broadcast"));
            // Takes the list row, hence the same shift by two. An unset hook is skipped.
            if (auto hook = browser.categoryList.onDragOverRow)
                hook (broadcast + 2);
            shots.take ("fileops-drag-over-folder-" + size, browser);
            // No row has index -1, so this ends the drag over Broadcast.
            if (auto hook = browser.categoryList.onDragOverRow)
                hook (-1);
            browser.setVisible (false);
        }
    }

    // The inner block has ended, so the processor and both browsers are gone before their files
    // are.
    home.deleteRecursively();
    return shots.failed ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tidewell_fileops_screenshots <output folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    return run (folder);
}
