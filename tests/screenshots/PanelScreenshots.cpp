// Renders the browser with SAVE, SAVE AS (after a refusal) and a question in the warning panel,
// each over the scrim, at 720 x 480 and 1440 x 960, into one PNG per scene. Headless: the
// browser is painted into an image. Fails when a file is missing or two scenes came out the same.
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

// Writes the bank once, then takes three scenes per width with a fresh browser, so the refusal
// shown at 720 is not carried into the 1440 pass. Returns 1 if shots.failed is set, otherwise 0.
int run (const juce::File& folder)
{
    // The home has to be in place before anything asks for the bank root, which stays fixed for
    // the rest of the process.
    const auto home = browsershots::makeHome ("panel-shots");

    Shots shots;
    shots.folder = folder;
    {
        // Read by the AudioProcessor constructor, so it must be set before make_unique and reset
        // after it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        const auto root = k4748p::getBankRoot();
        writePreset (root, "Bright Master.K4748Preset", "Open top, gentle hold.", {"bright"});
        writePreset (root, "Loud and Clean.K4748Preset", "", {});
        writePreset (
            root, "Mastering/Pop Glue.K4748Preset", "Glue for dense mixes. Holds the chorus without pumping.", {"pop", "glue"});
        writePreset (root, "Mastering/Quiet Jazz.K4748Preset", "", {"jazz"});
        writePreset (root, "Broadcast/EBU R128.K4748Preset", "-23 LUFS programme.", {"broadcast"});

        for (const int width : {720, 1440})
        {
            const auto size = juce::String (width) + "x" + juce::String (width * 2 / 3);
            NVBankBrowser browser (*processor);
            browser.setBounds (0, 0, width, width * 2 / 3);
            browser.setVisible (true);
            browser.rereadBank();
            const int mastering = browser.folderIndexOf (root.getChildFile ("Mastering"));
            browser.showFolder (mastering);
            browser.categoryList.selectRow (mastering + 2);
            const auto glue = root.getChildFile ("Mastering/Pop Glue.K4748Preset");
            // The processor's current preset and the selected row are the same file, so SAVE and
            // SAVE AS both open with Pop Glue at hand. It is set again for each width because the
            // processor is shared.
            processor->setCurrentPreset (glue, "Pop Glue");
            browser.selectPresetRow (glue);

            // False opens SAVE, true opens SAVE AS.
            browser.openSavePanel (false);
            shots.take ("panel-save-" + size, browser);

            browser.openSavePanel (true);
            // Mastering already holds a Quiet Jazz, written above, and Mastering is the folder
            // shown; the taken name is what brings about the refusal.
            browser.savePanel.nameEditor.setText ("Quiet Jazz");
            browser.savePanel.descriptionEditor.setText ("Brushes and upright bass, nothing squashed.", true);
            browser.savePanel.tagsEditor.setText ("jazz, acoustic", true);
            browser.savePanel.okButton.triggerClick();
            // triggerClick posts the click as a message instead of running it at once. Without
            // this short run of the message loop the picture would show the panel before the
            // refusal.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            shots.take ("panel-save-as-refused-" + size, browser);

            // The action behind the question is empty, so Quiet Jazz stays on disk whatever
            // happens to the panel.
            browser.showWarning (
                "Delete \"Quiet Jazz\"? The file goes to the trash; its star and its place in the A/B slots go with it.", [] {});
            shots.take ("panel-warning-" + size, browser);
            browser.setVisible (false);
        }
    }

    // Runs after the inner block has destroyed the processor that worked in this home.
    home.deleteRecursively();
    return shots.failed ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tidewell_panel_screenshots <output folder>\n";
        return 2;
    }
    // Must outlive run, since the browser's components and the message loop need JUCE's GUI side
    // up.
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    return run (folder);
}
